// Sound sources: defaults and setters, taking and letting go of buffers
// (streaming ones one source at a time), playback positions and stopping.

#include <gtest/gtest.h>

#include <cstdlib>

#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-sound/source.hpp"
#include "kelvane-sound/tests/sound_files.hpp"

namespace kelvane_sound::source {
namespace {

using namespace kelvane_sound::testing;
using namespace std::chrono_literals;
using buffer::DataSource;
using buffer::GenericBuffer;
using buffer::SoundBuffer;
using buffer::StreamingBuffer;

SoundBufferResource embedded(SoundBuffer buffer) {
    return SoundBufferResource::new_embedded(std::make_unique<SoundBuffer>(std::move(buffer)));
}

SoundBufferResource generic_of(const Bytes& bytes) {
    return embedded(SoundBuffer(*GenericBuffer::create(DataSource::from_memory(bytes))));
}

SoundBufferResource streaming_of(const Bytes& bytes) {
    return embedded(SoundBuffer(*StreamingBuffer::create(DataSource::from_memory(bytes))));
}

std::size_t use_count(const SoundBufferResource& resource) {
    auto guard = resource.untyped.lock();
    return dynamic_cast<SoundBuffer*>(guard->state.data())->streaming()->use_count;
}

TEST(SoundSource, DefaultsAndSetters) {
    SoundSource source;
    EXPECT_EQ(source.bus(), "Master");
    EXPECT_EQ(source.gain(), 1);
    EXPECT_EQ(source.pitch(), 1);
    EXPECT_EQ(source.spatial_blend(), 1);
    EXPECT_EQ(source.radius(), 1);
    EXPECT_EQ(source.rolloff_factor(), 1);
    EXPECT_EQ(source.reverb_send(), 1);
    EXPECT_EQ(source.lowpass_cutoff_hz(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(source.max_distance(), 3.4028235e38f);
    EXPECT_EQ(source.status(), Status::Stopped);
    EXPECT_FALSE(source.buffer().has_value());
    EXPECT_EQ(source.lpf_l, dsp::Biquad::pass_through());
    EXPECT_TRUE(std::isnan(source.lpf_tuned_cutoff_hz));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        void (SoundSource::*set)(float);
        float (SoundSource::*get)() const;
        float given;
        float stored;
    } cases[] = {
        {"panning 5", &SoundSource::set_panning, &SoundSource::panning, 5, 1},
        {"panning -7", &SoundSource::set_panning, &SoundSource::panning, -7, -1},
        {"panning NaN", &SoundSource::set_panning, &SoundSource::panning, nan, 0},
        {"send 1.5", &SoundSource::set_reverb_send, &SoundSource::reverb_send, 1.5f, 1},
        {"send NaN", &SoundSource::set_reverb_send, &SoundSource::reverb_send, nan, 0},
        {"blend -1", &SoundSource::set_spatial_blend, &SoundSource::spatial_blend, -1, 0},
        {"cutoff -100", &SoundSource::set_lowpass_cutoff_hz, &SoundSource::lowpass_cutoff_hz, -100, 0},
        {"cutoff NaN", &SoundSource::set_lowpass_cutoff_hz, &SoundSource::lowpass_cutoff_hz, nan, 0},
        {"cutoff 800", &SoundSource::set_lowpass_cutoff_hz, &SoundSource::lowpass_cutoff_hz, 800, 800},
    };
    for (const auto& c : cases) {
        SoundSource s;
        (s.*c.set)(c.given);
        EXPECT_EQ((s.*c.get)(), c.stored) << c.name;
    }
    source.set_pitch(-2);
    EXPECT_EQ(source.pitch(), 2);
    source.play();
    EXPECT_EQ(source.status(), Status::Playing);
    source.pause();
    EXPECT_EQ(source.status(), Status::Paused);
}

// The text form of a saved source with each pair of `edits` written over.
std::string saved_with(SoundSource source, const std::vector<std::pair<std::string, std::string>>& edits) {
    kelvane_core::visitor::Visitor writer;
    EXPECT_TRUE(source.visit("Source", writer).has_value());
    std::string text = *writer.save_ascii_to_string();
    for (const auto& [from, to] : edits) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from << " in " << text;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// Reads a saved source into a new one: "success" or the error's text.
std::string read_into(const std::string& text, SoundSource& into) {
    auto reader = kelvane_core::visitor::Visitor::load_from_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!reader) return "unreadable: " + reader.error().to_string();
    auto result = into.visit("Source", *reader);
    return result ? std::string("success") : result.error().to_string();
}

TEST(SoundSource, OlderAndDamagedSavedSources) {
    SoundSource horn;
    horn.set_bus("Effects");
    horn.set_reverb_send(0.25f);
    horn.set_lowpass_cutoff_hz(800);
    horn.set_gain(0.5f);
    horn.play();

    // Saved before buses, sends and the low-pass existed: their defaults.
    SoundSource old;
    ASSERT_EQ(read_into(saved_with(horn, {{"Bus<", "Bux<"},
                                          {"ReverbSend<", "ReverbSenx<"},
                                          {"LowpassCutoffHz<", "LowpassCutoffHx<"}}),
                        old),
              "success");
    EXPECT_EQ(old.bus(), "Master");
    EXPECT_EQ(old.reverb_send(), 1);
    EXPECT_EQ(old.lowpass_cutoff_hz(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(old.gain(), 0.5f);
    EXPECT_EQ(old.status(), Status::Playing);

    SoundSource whole;
    ASSERT_EQ(read_into(saved_with(horn, {}), whole), "success");
    EXPECT_EQ(whole.bus(), "Effects");
    EXPECT_EQ(whole.reverb_send(), 0.25f);
    EXPECT_EQ(whole.lowpass_cutoff_hz(), 800);

    SoundSource damaged;
    EXPECT_EQ(read_into(saved_with(horn, {{"Status[Id<u32:1>", "Status[Id<u32:3>"}}), damaged),
              "user defined error: Unknown ID for type `Status`: `3`");
}

TEST(SoundSource, BuffersThatCannotBeTaken) {
    SoundSource source;
    const auto first = generic_of(wav16(std::vector<short>(100, 1), 1));
    ASSERT_TRUE(source.set_buffer(first).has_value());

    const auto pending =
        SoundBufferResource(kelvane_resource::UntypedResource::new_pending(kelvane_resource::Uuid::new_v4(),
                                                                           kelvane_resource::ResourceKind::External));
    auto refused = source.set_buffer(pending);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), "a buffer failed to load");
    EXPECT_EQ(source.buffer(), first);  // kept

    // A buffer of no duration (rate 0) would divide by zero downstream.
    GenericBuffer silent;
    silent.channel_count = 1;
    silent.samples.data = {0.0f};
    silent.channel_duration_in_samples = 1;
    auto zero = source.set_buffer(embedded(SoundBuffer(silent)));
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().kind(), SoundError::Kind::MathError);
    EXPECT_TRUE(zero.error().payload().starts_with("Zero duration buffer: Generic(GenericBuffer {"))
        << zero.error().payload();
}

TEST(SoundSource, AStreamingBufferServesOneSourceAtATime) {
    const auto bytes = ogg(10'000, 2);
    const auto stream = streaming_of(bytes);
    const auto other = generic_of(bytes);
    auto first = std::make_unique<SoundSource>();
    SoundSource second;
    ASSERT_TRUE(first->set_buffer(stream).has_value());
    EXPECT_EQ(use_count(stream), 1u);
    ASSERT_TRUE(second.set_buffer(other).has_value());
    auto refused = second.set_buffer(stream);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), "streaming buffer in already in use");
    EXPECT_EQ(second.buffer(), other);

    // A copy shares the buffer without raising the count.
    const SoundSource copy = *first;
    EXPECT_EQ(copy.buffer(), stream);
    EXPECT_EQ(use_count(stream), 1u);

    first.reset();  // dropping lets go
    EXPECT_EQ(use_count(stream), 0u);
    auto taken = second.set_buffer(stream);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, other);
    EXPECT_EQ(use_count(stream), 1u);
    auto previous = second.set_buffer(std::nullopt);
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(*previous, stream);
    EXPECT_EQ(use_count(stream), 0u);
}

TEST(SoundSource, SpeechAt22050HzResamplesByHalf) {
    const auto path = scratch_path("speech.wav");
    const std::string command = "espeak-ng -w '" + path.string() + "' 'Lap record. Well driven.' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto speech = generic_of(read_bytes(path));
    std::filesystem::remove(path);
    SoundSource source;
    ASSERT_TRUE(source.set_buffer(speech).has_value());
    EXPECT_EQ(speech.data_ref()->sample_rate(), 22'050u);
    EXPECT_GT(speech.data_ref()->channel_duration_in_samples(), 11'025u);
    EXPECT_EQ(source.resampling_multiplier(), 0.5);
}

TEST(SoundSource, PlaybackTimeOnAGenericBuffer) {
    SoundSource source;
    source.set_playback_time(1s);  // no buffer: nothing
    EXPECT_EQ(source.playback_pos(), 0);
    ASSERT_TRUE(source.set_buffer(generic_of(wav16(std::vector<short>(2 * 44'100), 2))).has_value());
    source.set_playback_time(250ms);
    EXPECT_EQ(source.playback_pos(), 11'025);
    EXPECT_EQ(source.buf_read_pos(), 11'025);
    EXPECT_EQ(source.playback_time(), 250ms);
    for (const auto late : {1000ms, 5000ms}) {
        source.set_playback_time(late);
        EXPECT_EQ(source.playback_pos(), 44'099);
        EXPECT_EQ(source.buf_read_pos(), 44'099);
    }
}

TEST(SoundSource, PlaybackTimeOnAStreamStartsAtItsBlock) {
    const auto bytes = ogg(44'100, 2);
    const auto whole = *GenericBuffer::create(DataSource::from_memory(bytes));
    const auto stream = streaming_of(bytes);
    SoundSource source;
    ASSERT_TRUE(source.set_buffer(stream).has_value());
    source.play();
    source.set_playback_time(500ms);
    EXPECT_EQ(source.playback_pos(), 22'050);
    EXPECT_EQ(source.buf_read_pos(), 1'570);
    {
        const auto data = stream.data_ref();
        const auto& block = data->samples();
        ASSERT_EQ(block.size(), 4096u * 2);
        for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], whole.samples.data[20'480 * 2 + i]) << i;
    }
    // Past the end: the last frame, in the last (short) block.
    source.set_playback_time(2s);
    EXPECT_EQ(source.playback_pos(), 44'099);
    EXPECT_EQ(source.buf_read_pos(), 44'099 - 40'960);
    EXPECT_EQ(stream.data_ref()->samples().size(), (44'100u - 40'960) * 2);

    // Stopping rewinds the stream to its first block.
    ASSERT_TRUE(source.stop().has_value());
    EXPECT_EQ(source.status(), Status::Stopped);
    EXPECT_EQ(source.playback_pos(), 0);
    const auto data = stream.data_ref();
    ASSERT_EQ(data->samples().size(), 4096u * 2);
    EXPECT_TRUE(std::equal(data->samples().begin(), data->samples().end(), whole.samples.data.begin()));
}

TEST(SoundSource, ShortBlocksClampTheReadPosition) {
    // A stream whose library count says more frames than it gives.
    const auto bytes = wav16(std::vector<short>(5000, 3), 1);
    auto streaming = *StreamingBuffer::create(DataSource::from_memory(bytes));
    streaming.generic.channel_duration_in_samples = 20'000;
    const auto stream = embedded(SoundBuffer(std::move(streaming)));
    SoundSource source;
    ASSERT_TRUE(source.set_buffer(stream).has_value());
    source.set_playback_time(std::chrono::nanoseconds(136'054'422));  // frame 6,000
    EXPECT_EQ(source.playback_pos(), 6'000);
    EXPECT_EQ(source.buf_read_pos(), 5000 - 4096 - 1);  // the block's last frame
    source.set_playback_time(300ms);                    // frame 13,230: past every frame there is
    EXPECT_EQ(source.playback_pos(), 13'230);
    EXPECT_EQ(source.buf_read_pos(), 0);
}

}  // namespace
}  // namespace kelvane_sound::source
