// Decoding 60 s of stereo sound into a generic buffer, against the bare
// library loop over the same bytes in memory (the decoder's own cost is the
// difference): WAV through libsndfile, Ogg Vorbis through libvorbisfile.

#include <benchmark/benchmark.h>

#include <cstring>

#include <vorbis/vorbisfile.h>

#include "kelvane-sound/buffer/buffer.hpp"
#include "kelvane-sound/tests/sound_files.hpp"

namespace {

using kelvane_sound::testing::Bytes;

const Bytes& wav_bytes() {
    static const Bytes bytes = kelvane_sound::testing::write_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44'100,
                                                                   kelvane_sound::testing::sine(60 * 44'100, 2));
    return bytes;
}

const Bytes& ogg_bytes() {
    static const Bytes bytes = kelvane_sound::testing::ogg(60 * 44'100, 2);
    return bytes;
}

struct Memory {
    const Bytes* bytes;
    std::size_t position = 0;
};

sf_count_t mem_length(void* user) {
    return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes->size());
}
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
    auto& m = *static_cast<Memory*>(user);
    const auto base = whence == SEEK_SET ? 0 : whence == SEEK_END ? static_cast<sf_count_t>(m.bytes->size())
                                                                  : static_cast<sf_count_t>(m.position);
    m.position = static_cast<std::size_t>(base + offset);
    return static_cast<sf_count_t>(m.position);
}
sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
    auto& m = *static_cast<Memory*>(user);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), m.bytes->size() - std::min(m.position, m.bytes->size()));
    std::memcpy(ptr, m.bytes->data() + m.position, n);
    m.position += n;
    return static_cast<sf_count_t>(n);
}
sf_count_t mem_write(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t mem_tell(void* user) {
    return static_cast<sf_count_t>(static_cast<Memory*>(user)->position);
}
std::size_t ov_mem_read(void* ptr, std::size_t size, std::size_t count, void* user) {
    return static_cast<std::size_t>(mem_read(ptr, static_cast<sf_count_t>(size * count), user)) / size;
}
int ov_mem_seek(void* user, ogg_int64_t offset, int whence) {
    mem_seek(offset, whence, user);
    return 0;
}
long ov_mem_tell(void* user) {
    return static_cast<long>(mem_tell(user));
}

void generic(benchmark::State& state, const Bytes& bytes) {
    for (auto _ : state) {
        auto buffer = kelvane_sound::buffer::GenericBuffer::create(kelvane_sound::buffer::DataSource::from_memory(bytes));
        if (!buffer) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(buffer);
    }
}

void BM_GenericBufferWav(benchmark::State& state) {
    generic(state, wav_bytes());
}
void BM_GenericBufferOgg(benchmark::State& state) {
    generic(state, ogg_bytes());
}

void BM_BareSndfileWav(benchmark::State& state) {
    for (auto _ : state) {
        Memory memory{&wav_bytes()};
        SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
        SF_INFO info{};
        SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
        std::vector<float> out;
        std::vector<float> packet(1024 * 2);
        for (;;) {
            const sf_count_t got = sf_readf_float(file, packet.data(), 1024);
            if (got <= 0) break;
            out.insert(out.end(), packet.begin(), packet.begin() + got * 2);
        }
        sf_close(file);
        benchmark::DoNotOptimize(out);
    }
}

void BM_BareVorbisfileOgg(benchmark::State& state) {
    for (auto _ : state) {
        Memory memory{&ogg_bytes()};
        OggVorbis_File file;
        ov_open_callbacks(&memory, &file, nullptr, 0, ov_callbacks{ov_mem_read, ov_mem_seek, nullptr, ov_mem_tell});
        std::vector<float> out;
        for (;;) {
            float** pcm = nullptr;
            int link = 0;
            const long got = ov_read_float(&file, &pcm, 1024, &link);
            if (got <= 0) break;
            for (long f = 0; f < got; ++f) {
                out.push_back(pcm[0][f]);
                out.push_back(pcm[1][f]);
            }
        }
        ov_clear(&file);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(BM_GenericBufferWav)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSndfileWav)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenericBufferOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareVorbisfileOgg)->Unit(benchmark::kMillisecond);

}  // namespace
