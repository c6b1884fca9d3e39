// Decoding sound files into generic and streaming buffers: formats, exact
// PCM values, stream blocks, lengths, seeks and damaged or hostile files.

#include <gtest/gtest.h>

#include <cstring>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-sound/buffer/buffer.hpp"
#include "kelvane-sound/buffer/loader.hpp"
#include "kelvane-sound/tests/sound_files.hpp"

namespace kelvane_sound::buffer {
namespace {

using namespace kelvane_sound::testing;
using namespace std::chrono_literals;

std::expected<GenericBuffer, SoundBufferResourceLoadError> decode(const Bytes& bytes,
                                                                  std::size_t cap = max_generic_samples) {
    return GenericBuffer::create(DataSource::from_memory(bytes), cap);
}

std::expected<StreamingBuffer, SoundBufferResourceLoadError> stream(const Bytes& bytes) {
    return StreamingBuffer::create(DataSource::from_memory(bytes));
}

TEST(Decoding, FormatsDecodeToInterleavedFloats) {
    const struct {
        const char* name;
        int format;
        float tolerance;      // the largest difference from the source
        std::size_t frames_slack;  // codecs that write whole blocks or frames
    } cases[] = {
        {"PCM 16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f / 32768, 0},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0},
        {"IMA ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 0.2f, 2048},
        {"MS ADPCM", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 0.2f, 2048},
        {"u-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 0.02f, 0},
        {"A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 0.02f, 0},
        {"Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05f, 0},
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0f / 32768, 0},
        {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.1f, 4096},
    };
    for (const auto& c : cases) {
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " channels " + std::to_string(channels));
            const auto source = sine(44'100, channels);
            const auto bytes = write_sound(c.format, channels, 44'100, source);
            ASSERT_FALSE(bytes.empty());
            auto buffer = decode(bytes);
            ASSERT_TRUE(buffer.has_value()) << buffer.error().debug();
            EXPECT_EQ(buffer->channel_count, static_cast<std::size_t>(channels));
            EXPECT_EQ(buffer->sample_rate, 44'100u);
            const std::size_t frames = buffer->samples.data.size() / static_cast<std::size_t>(channels);
            EXPECT_EQ(buffer->channel_duration_in_samples, frames);
            if (c.frames_slack == 0) {
                EXPECT_EQ(frames, 44'100u);
            } else {
                EXPECT_GE(frames, 44'100u - c.frames_slack);
                EXPECT_LE(frames, 44'100u + c.frames_slack);
            }
            if (c.format == (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)) {
                // MP3 delays its output by its encoder's padding: compare
                // the signal's strength, not sample by sample.
                double energy = 0;
                for (const float s : buffer->samples.data) energy += static_cast<double>(s) * s;
                EXPECT_NEAR(energy / static_cast<double>(buffer->samples.data.size()), 0.125, 0.02);
                continue;
            }
            float worst = 0;
            double squares = 0;
            const std::size_t compared = std::min(source.size(), buffer->samples.data.size());
            for (std::size_t i = 0; i < compared; ++i) {
                const float difference = std::abs(buffer->samples.data[i] - source[i]);
                worst = std::max(worst, difference);
                squares += static_cast<double>(difference) * difference;
            }
            EXPECT_LE(worst, c.tolerance);
            // ADPCM starts each block from a guess; on the whole it follows.
            EXPECT_LE(std::sqrt(squares / static_cast<double>(compared)), 0.01);
        }
    }
}

TEST(Decoding, PcmValuesAreExact) {
    // 16-bit: the value over 32,768, interleaved L R.
    std::vector<short> stereo;
    for (int i = 0; i < 44'100; ++i) {
        stereo.push_back(static_cast<short>(i % 2 == 0 ? -32768 : 32767));
        stereo.push_back(static_cast<short>(i % 1000 - 500));
    }
    auto buffer = decode(wav16(stereo, 2));
    ASSERT_TRUE(buffer.has_value());
    ASSERT_EQ(buffer->samples.data.size(), 88'200u);
    EXPECT_EQ(buffer->samples.data[0], -1.0f);
    EXPECT_EQ(buffer->samples.data[2], 32767.0f / 32768.0f);
    for (std::size_t i = 0; i < stereo.size(); ++i) {
        ASSERT_EQ(buffer->samples.data[i], static_cast<float>(stereo[i]) / 32768.0f) << i;
    }

    // Unsigned 8-bit: 128 is silence, 0 the lowest value.
    auto bytes = write_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 44'100, std::vector<short>{0, -32768, 256});
    ASSERT_FALSE(bytes.empty());
    auto u8 = decode(bytes);
    ASSERT_TRUE(u8.has_value());
    ASSERT_EQ(u8->samples.data.size(), 3u);
    EXPECT_EQ(u8->samples.data[0], 0.0f);
    EXPECT_EQ(u8->samples.data[1], -1.0f);
    EXPECT_EQ(u8->samples.data[2], 1.0f / 128);
}

// A FLAC stream whose header claims `total` frames, whatever it holds: the
// 36-bit count at the end of the stream information's rate, channels and
// sample size (bytes 18 to 22 of the file).
Bytes claim_total_frames(Bytes flac, std::uint64_t total) {
    flac[21] = static_cast<std::uint8_t>((flac[21] & 0xF0) | ((total >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        flac[22 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(total >> (24 - 8 * i));
    return flac;
}

TEST(Decoding, GenericBuffersPeakNearTheirSize) {
    // Five seconds of a ramp that FLAC cannot predict away; its 16-bit values
    // come back exactly as value / 32768.
    std::vector<short> values;
    for (std::int64_t i = 0; i < 5 * 44'100 * 2; ++i)
        values.push_back(static_cast<short>((i * 7919) % 65'536 - 32'768));
    const auto flac = write_sound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44'100, values);
    ASSERT_FALSE(flac.empty());
    const struct {
        const char* name;
        Bytes bytes;
        std::size_t samples;  // the first of `values` it holds
        double peak_ratio;    // the most held while decoding, over what the buffer keeps
    } cases[] = {
        {"FLAC", flac, values.size(), 1.25},
        // A length of 0 is unknown: the frames are counted before decoding.
        {"FLAC of unstated length", claim_total_frames(flac, 0), values.size(), 1.25},
        {"WAV", wav16(values, 2), values.size(), 1.25},
        {"mono WAV", wav16(std::vector<short>(values.begin(), values.begin() + 100'001), 1), 100'001, 1.25},
        // A header that claims far more than the file holds is not believed:
        // the buffer grows with what decodes, never to the claim (2^27
        // samples, the cap, would be 512 MiB).
        {"FLAC claiming 2^36 - 1 frames", claim_total_frames(flac, (std::uint64_t{1} << 36) - 1),
         values.size(), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = DataSource::from_memory(c.bytes);
        common::testing::MemoryWatch watch;
        auto buffer = GenericBuffer::create(std::move(source));
        const std::size_t peak = watch.peak();
        ASSERT_TRUE(buffer.has_value()) << buffer.error().debug();
        const auto& samples = buffer->samples.data;
        const std::size_t held = samples.capacity() * sizeof(float);
        EXPECT_LE(static_cast<double>(peak), c.peak_ratio * static_cast<double>(held))
            << "peak " << peak << " bytes for " << held << " held";
        EXPECT_LE(samples.capacity() - samples.size(), samples.size() / 8);
        ASSERT_EQ(samples.size(), c.samples);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(samples[i], static_cast<float>(values[i]) / 32768.0f) << i;
        }
    }
}

TEST(Decoding, StreamsComeInBlocksOf4096Frames) {
    std::vector<short> samples(20'000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i);
    auto buffer = stream(wav16(samples, 2));
    ASSERT_TRUE(buffer.has_value());
    EXPECT_EQ(buffer->generic.channel_duration_in_samples, 10'000u);
    std::vector<std::size_t> blocks{buffer->generic.samples.data.size()};
    std::vector<float> all = buffer->generic.samples.data;
    for (int i = 0; i < 3; ++i) {
        buffer->read_next_block();
        blocks.push_back(buffer->generic.samples.data.size());
        all.insert(all.end(), buffer->generic.samples.data.begin(), buffer->generic.samples.data.end());
    }
    EXPECT_EQ(blocks, (std::vector<std::size_t>{8192, 8192, 3616, 0}));
    ASSERT_EQ(all.size(), samples.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<float>(samples[i]) / 32768.0f) << i;
}

TEST(Decoding, SixChannelsStreamButAreNoGenericBuffer) {
    const auto bytes =
        write_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44'100, std::vector<short>(6 * 10'000, 7));
    auto generic = decode(bytes);
    ASSERT_FALSE(generic.has_value());
    EXPECT_EQ(generic.error().kind, SoundBufferResourceLoadError::Kind::UnsupportedFormat);
    auto streaming = stream(bytes);
    ASSERT_TRUE(streaming.has_value());
    EXPECT_EQ(streaming->generic.samples.data.size(), 24'576u);
    EXPECT_EQ(streaming->generic.channel_count, 6u);
}

TEST(Decoding, LengthsAreTheFramesHeld) {
    auto one = decode(wav16({1234}, 1));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->channel_duration_in_samples, 1u);

    const auto short_ogg = ogg(1000, 1);
    auto generic = decode(short_ogg);
    ASSERT_TRUE(generic.has_value());
    EXPECT_EQ(generic->channel_duration_in_samples, 1000u);
    auto streaming = stream(short_ogg);
    ASSERT_TRUE(streaming.has_value());
    EXPECT_EQ(streaming->generic.channel_duration_in_samples, 1000u);
    EXPECT_EQ(streaming->generic.samples.data.size(), 1000u);

    // A chained file: 1 s of mono, then a stereo stream. Only the first counts.
    auto chained = ogg(44'100, 1);
    const auto second = ogg(22'050, 2);
    chained.insert(chained.end(), second.begin(), second.end());
    auto first_only = decode(chained);
    ASSERT_TRUE(first_only.has_value()) << first_only.error().debug();
    EXPECT_EQ(first_only->channel_count, 1u);
    EXPECT_EQ(first_only->samples.data.size(), 44'100u);
    auto streamed = stream(chained);
    ASSERT_TRUE(streamed.has_value());
    EXPECT_EQ(streamed->generic.channel_duration_in_samples, 44'100u);
    std::size_t total = streamed->generic.samples.data.size();
    for (int i = 0; i < 20; ++i) {
        streamed->read_next_block();
        total += streamed->generic.samples.data.size();
    }
    EXPECT_EQ(total, 44'100u);
}

TEST(Decoding, StreamSeeksAreSampleExact) {
    const auto bytes = ogg(44'100, 2);
    auto whole = decode(bytes);
    ASSERT_TRUE(whole.has_value());
    auto streaming = stream(bytes);
    ASSERT_TRUE(streaming.has_value());
    for (const std::chrono::nanoseconds time : {500ms, 0ms, 999ms, 5000ms}) {
        SCOPED_TRACE(time.count());
        streaming->seek_to_time(time);
        streaming->read_next_block();
        const std::size_t frame = std::min<std::size_t>(time_to_frames(time, 44'100), 44'100);
        const auto& block = streaming->generic.samples.data;
        const std::size_t expected = std::min<std::size_t>(4096, 44'100 - frame) * 2;
        ASSERT_EQ(block.size(), expected);
        for (std::size_t i = 0; i < block.size(); ++i) {
            ASSERT_EQ(block[i], whole->samples.data[frame * 2 + i]) << i;
        }
    }
}

TEST(Decoding, TimesRoundToTheNearestFrame) {
    EXPECT_EQ(time_to_frames(500ms, 44'100), 22'050u);
    EXPECT_EQ(time_to_frames(std::chrono::nanoseconds(11'337), 44'100), 0u);  // 0.49996 frames
    EXPECT_EQ(time_to_frames(std::chrono::nanoseconds(11'338), 44'100), 1u);  // 0.50001 frames
    EXPECT_EQ(time_to_frames(-1s, 44'100), 0u);
    EXPECT_EQ(time_to_frames(std::chrono::nanoseconds::max(), 44'100), 406'750'706'825'296u);
}

Bytes riff_header(std::uint16_t channels, std::uint32_t riff_size, std::uint32_t data_size) {
    Bytes b;
    auto put32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&b](std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(riff_size);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);  // PCM
    put16(channels);
    put32(44'100);
    put32(44'100u * channels * 2);
    put16(static_cast<std::uint16_t>(channels * 2));
    put16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(data_size);
    return b;
}

TEST(Decoding, HostileFiles) {
    const auto good_ogg = ogg(44'100, 1);
    const auto pages = ogg_pages(good_ogg);
    ASSERT_GE(pages.size(), 3u);  // identification, comment and setup, then sound

    auto huge_sizes = riff_header(1, 0xFFFF'FFFF, 0xFFFF'FFFF);
    huge_sizes.resize(huge_sizes.size() + 88'200, 0x11);

    auto many_channels = riff_header(1025, 36 + 1025 * 2 * 10, 1025 * 2 * 10);
    many_channels.resize(many_channels.size() + 1025 * 2 * 10);

    const std::string text = "Just some notes about the horn sound, not a sound at all.\n";
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<std::size_t> frames;  // none: refused
    } cases[] = {
        {"text", Bytes(text.begin(), text.end()), std::nullopt},
        {"empty", {}, std::nullopt},
        {"no frames", wav16({}, 1), std::nullopt},
        {"1,025 channels", many_channels, std::nullopt},
        {"Ogg cut in its headers",
         Bytes(good_ogg.begin(), good_ogg.begin() + static_cast<std::ptrdiff_t>(pages[1] + 10)),
         std::nullopt},
        {"sizes of 0xFFFFFFFF", huge_sizes, 44'100},
    };
    // Whatever a file claims, reading it holds at most 64 MiB at once (what
    // the codec libraries take through malloc themselves is not counted).
    constexpr std::size_t memory_cap = std::size_t{64} << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        common::testing::MemoryWatch watch(memory_cap);
        auto buffer = decode(c.bytes);
        auto streaming = stream(c.bytes);
        ASSERT_EQ(buffer.has_value(), c.frames.has_value());
        if (c.frames) {
            EXPECT_EQ(buffer->channel_duration_in_samples, *c.frames);
            EXPECT_EQ(buffer->samples.data.size(), *c.frames);
        }
        auto loaded = load_sound_buffer(DataSource::from_memory(c.bytes), {});
        ASSERT_EQ(loaded.has_value(), c.frames.has_value());
        if (!loaded) {
            EXPECT_EQ(loaded.error().display(), "Invalid data source.");
        }
        EXPECT_EQ(streaming.has_value(), c.frames.has_value());
        EXPECT_FALSE(watch.refused());
        EXPECT_LT(watch.peak(), memory_cap);
    }
}

TEST(Decoding, DamagedOggPagesEndTheSoundAtThatPage) {
    const auto good = ogg(44'100 * 10, 2);
    const auto pages = ogg_pages(good);
    ASSERT_GE(pages.size(), 6u);
    for (const std::size_t page : {std::size_t{3}, pages.size() / 2, pages.size() - 1}) {
        SCOPED_TRACE(page);
        const auto start = static_cast<std::ptrdiff_t>(pages[page]);
        const Bytes cut_at_start(good.begin(), good.begin() + start);
        auto expected = decode(cut_at_start);
        ASSERT_TRUE(expected.has_value());

        const std::ptrdiff_t inside =
            start +
            (static_cast<std::ptrdiff_t>(page + 1 < pages.size() ? pages[page + 1] : good.size()) - start) /
                2;
        const Bytes cut_inside(good.begin(), good.begin() + inside);
        Bytes flipped = good;
        flipped[static_cast<std::size_t>(inside)] ^= 0x20;
        for (const auto& damaged : {cut_inside, flipped}) {
            auto got = decode(damaged);
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->samples.data.size(), expected->samples.data.size());
            EXPECT_EQ(got->samples.data, expected->samples.data);
        }
    }
}

TEST(Decoding, GenericBuffersAreCapped) {
    const auto bytes = wav16(std::vector<short>(2000, 5), 2);
    EXPECT_TRUE(decode(bytes, 2000).has_value());
    auto over = decode(bytes, 1999);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, SoundBufferResourceLoadError::Kind::TooLong);
    auto loaded = load_sound_buffer(DataSource::from_memory(bytes), {}, 1999);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().display(), "Invalid data source.");
}

TEST(DataSource, MemoryReadsAndSeeks) {
    auto source = DataSource::from_memory(Bytes(10, 1));
    std::uint8_t chunk[4];
    std::vector<std::size_t> reads;
    for (int i = 0; i < 4; ++i) reads.push_back(*source.read(chunk));
    EXPECT_EQ(reads, (std::vector<std::size_t>{4, 4, 2, 0}));
    EXPECT_FALSE(source.seek(DataSource::SeekFrom::Current, -20).has_value());
    EXPECT_EQ(*source.position(), 10u);
    EXPECT_FALSE(source.seek(DataSource::SeekFrom::Start, -10).has_value());
    EXPECT_EQ(*source.seek(DataSource::SeekFrom::End, 10), 20u);
    EXPECT_EQ(*source.read(chunk), 0u);
    EXPECT_FALSE(
        source.seek(DataSource::SeekFrom::Current, std::numeric_limits<std::int64_t>::max()).has_value());
    EXPECT_EQ(*source.seek(DataSource::SeekFrom::End, -3), 7u);
    EXPECT_EQ(*source.byte_len(), 10u);
}

TEST(SoundErrors, Texts) {
    using Kind = SoundError::Kind;
    const struct {
        SoundError error;
        const char* text;
    } cases[] = {
        {SoundError::io("file not found"), "io error: file not found"},
        {SoundError::of(Kind::NoBackend), "no backend implemented for current platform"},
        {SoundError::failed_to_initialize_device("busy"), "failed to initialize device. reason: busy"},
        {SoundError::of(Kind::InvalidHeader), "invalid header of sound file"},
        {SoundError::of(Kind::UnsupportedFormat), "unsupported format of sound file"},
        {SoundError::of(Kind::PoisonedMutex), "attempt to use poisoned mutex"},
        {SoundError::math_error("zero"), "math error has occurred. reason: zero"},
        {SoundError::of(Kind::StreamingBufferAlreadyInUse), "streaming buffer in already in use"},
        {SoundError::decoder("bad \"x\""), "internal decoder error: FacilityError(\"bad \\\"x\\\"\")"},
        {SoundError::of(Kind::BufferFailedToLoad), "a buffer failed to load"},
        {SoundError::of(Kind::BufferIsNotLoaded), "a buffer is not loaded yet"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(SoundError::math_error("a").debug(), "MathError(\"a\")");
    EXPECT_EQ(SoundError::of(Kind::InvalidHeader).debug(), "InvalidHeader");

    auto text = decode(Bytes{'h', 'e', 'l', 'l', 'o'});
    ASSERT_FALSE(text.has_value());
    ASSERT_TRUE(text.error().error.has_value());
    EXPECT_TRUE(text.error().error->to_string().starts_with("internal decoder error: FacilityError("))
        << text.error().error->to_string();
}

}  // namespace
}  // namespace kelvane_sound::buffer
