// Hostile sound files: seeded mutations and cuts of small good files of
// every format decode, stream and seek into a buffer or an error, within the
// memory cap, never a crash. Saved buffers the same way.

#include <gtest/gtest.h>

#include "common/tests/support/mutation.hpp"
#include "kelvane-sound/buffer/buffer.hpp"
#include "kelvane-sound/tests/sound_files.hpp"

namespace kelvane_sound::buffer {
namespace {

using namespace kelvane_sound::testing;
using namespace std::chrono_literals;

std::vector<Bytes> seeds() {
    const auto stereo = sine(5000, 2);
    return {
        write_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44'100, stereo),
        write_sound(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 44'100, stereo),
        write_sound(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 22'050, sine(5000, 1)),
        write_sound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44'100, stereo),
        write_sound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44'100, stereo),
        write_sound(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44'100, stereo),
    };
}

// A test-sized cap: hostile files must not grow a buffer beyond it.
constexpr std::size_t fuzz_sample_cap = std::size_t{1} << 20;

bool read(const Bytes& bytes) {
    auto generic = GenericBuffer::create(DataSource::from_memory(bytes), fuzz_sample_cap);
    if (generic) {
        EXPECT_EQ(generic->samples.data.size(), generic->channel_duration_in_samples * generic->channel_count);
        EXPECT_LE(generic->samples.data.size(), fuzz_sample_cap);
    }
    auto streaming = StreamingBuffer::create(DataSource::from_memory(bytes));
    if (streaming) {
        const std::size_t block = streaming_block_frames * streaming->generic.channel_count;
        for (const auto time : {0ms, 30ms, 9000ms, 10ms}) {
            streaming->seek_to_time(time);
            for (int i = 0; i < 3; ++i) {
                streaming->read_next_block();
                EXPECT_LE(streaming->generic.samples.data.size(), block);
            }
        }
    }
    return generic.has_value() || streaming.has_value();
}

TEST(SoundFuzz, MutatedFilesGiveABufferOrAnError) {
    common::testing::FuzzOptions options;
    options.tokens = {"RIFF", "WAVE", "fmt ", "data", "OggS", "\x01vorbis", "fLaC", std::string("\xff\xfb", 2),
                      std::string("\xff\xff\xff\xff", 4), std::string("\x00\x00\x00\x00", 4)};
    const auto report = common::testing::fuzz_reader("sound files", seeds(), 600, 20261217, read, options);
    EXPECT_GT(report.accepted, 6u);
}

TEST(SoundFuzz, CutFilesGiveABufferOrAnError) {
    for (const Bytes& seed : seeds()) {
        // Every cut of the first 400 bytes (headers), then every 97th.
        for (std::size_t size = 0; size < seed.size(); size += size < 400 ? 1 : 97) {
            const Bytes cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(size));
            (void)read(cut);
        }
    }
}

}  // namespace
}  // namespace kelvane_sound::buffer
