#include "kelvane-sound/buffer/buffer.hpp"

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_sound::buffer {

namespace kv = kelvane_core::visitor;

std::string SoundBufferResourceLoadError::debug() const {
    switch (kind) {
        case Kind::UnsupportedFormat: return "UnsupportedFormat";
        case Kind::TooLong: return "TooLong";
        case Kind::DataSource: return "DataSource(" + (error ? error->debug() : std::string("None")) + ")";
    }
    return "Unknown";
}

namespace {

std::size_t saturating_product(std::size_t a, std::size_t b) {
    constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();
    if (b != 0 && a > largest / b) return largest;
    return a * b;
}

std::chrono::nanoseconds frames_to_time(std::size_t frames, std::size_t rate) {
    if (rate == 0) return std::chrono::nanoseconds(0);
    const std::uint64_t seconds = frames / rate;
    const std::uint64_t rest = frames % rate;
    constexpr std::uint64_t largest_seconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    if (seconds > largest_seconds) return std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max());
    // rest < rate < 2^64, and rest × 10^9 may not fit: divide in two steps.
    const auto nanos = static_cast<std::uint64_t>(static_cast<long double>(rest) * 1e9L / static_cast<long double>(rate));
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1'000'000'000 + nanos));
}

}  // namespace

std::chrono::nanoseconds GenericBuffer::duration() const {
    return frames_to_time(channel_duration_in_samples, sample_rate);
}

std::expected<GenericBuffer, SoundBufferResourceLoadError> GenericBuffer::create(DataSource source,
                                                                                 std::size_t sample_cap) {
    using Kind = SoundBufferResourceLoadError::Kind;
    auto decoder = Decoder::create(std::move(source));
    if (!decoder) return std::unexpected(SoundBufferResourceLoadError{Kind::DataSource, std::move(decoder.error())});
    const std::size_t channels = decoder->channel_count();
    if (channels != 1 && channels != 2) {
        return std::unexpected(SoundBufferResourceLoadError{Kind::UnsupportedFormat, std::nullopt});
    }
    GenericBuffer buffer;
    buffer.channel_count = channels;
    buffer.sample_rate = decoder->sample_rate();
    auto& samples = buffer.samples.data;
    const std::size_t packet = packet_frames * channels;
    // Growing by doubling and trimming at the end held up to three times the
    // sound at once (a 529 MB sound peaked at 1.09 GB). The stated length
    // sizes the array instead, one packet spare, but a header is taken at its
    // word only once a sixteenth of what it claims has really decoded: a
    // small file claiming hours costs no more than it holds.
    const std::size_t stated = saturating_product(decoder->channel_duration_in_samples(), channels);
    const std::size_t expected = std::min(stated, sample_cap) + packet;
    bool sized = false;
    // Packet by packet until the stream ends; one sample past the cap tells
    // a sound that is too long from one that just fits.
    for (;;) {
        if (!sized && samples.size() >= expected / 16) {
            samples.reserve(expected);
            sized = true;
        }
        const std::size_t room = sample_cap - samples.size();
        const std::size_t want = std::min<std::size_t>(room + 1, packet);
        const std::size_t got = decoder->take_samples(samples, want);
        if (samples.size() > sample_cap) {
            return std::unexpected(SoundBufferResourceLoadError{Kind::TooLong, std::nullopt});
        }
        if (got < want) break;
    }
    // A trim copies the whole sound: only worth it when much is unused
    // (a header that claimed more than the stream held).
    if (samples.capacity() - samples.size() > samples.size() / 8) samples.shrink_to_fit();
    buffer.channel_duration_in_samples = samples.size() / channels;
    return buffer;
}

void StreamingSource::read_next_samples_block_into(std::vector<float>& out) {
    out.clear();
    if (!decoder) return;
    const std::size_t channels = decoder->channel_count();
    if (channels == 0) return;
    decoder->take_samples(out, streaming_block_frames * channels);
}

std::expected<StreamingBuffer, SoundBufferResourceLoadError> StreamingBuffer::create(DataSource source) {
    auto decoder = Decoder::create(std::move(source));
    if (!decoder) {
        return std::unexpected(
            SoundBufferResourceLoadError{SoundBufferResourceLoadError::Kind::DataSource, std::move(decoder.error())});
    }
    StreamingBuffer buffer;
    buffer.generic.channel_count = decoder->channel_count();
    buffer.generic.sample_rate = decoder->sample_rate();
    buffer.generic.channel_duration_in_samples = decoder->channel_duration_in_samples();
    buffer.streaming_source.decoder = std::move(*decoder);
    buffer.read_next_block();
    return buffer;
}

void StreamingBuffer::seek_to_time(std::chrono::nanoseconds time) {
    if (!streaming_source.decoder) return;
    const auto limit = generic.duration();
    if (time > limit) time = limit;
    std::uint64_t frame = time_to_frames(time, generic.sample_rate);
    frame = std::min<std::uint64_t>(frame, generic.channel_duration_in_samples);
    if (auto moved = streaming_source.decoder->seek_to_frame(frame); !moved) {
        kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Warning,
                                        "error while setting decoder position");
    }
}

kelvane_resource::Uuid SoundBuffer::data_type_uuid() {
    static const kelvane_resource::Uuid uuid = *kelvane_resource::Uuid::parse("f6a077b7-c8ff-4473-a95b-0289441ea9d8");
    return uuid;
}

const GenericBuffer& SoundBuffer::generic() const {
    if (const auto* s = std::get_if<buffer_case::Streaming>(this)) return s->value.generic;
    return std::get<buffer_case::Generic>(*this).value;
}

GenericBuffer& SoundBuffer::generic_mut() {
    if (auto* s = std::get_if<buffer_case::Streaming>(this)) return s->value.generic;
    return std::get<buffer_case::Generic>(*this).value;
}

std::string debug_text(const GenericBuffer& buffer) {
    return fmt::format(
        "GenericBuffer {{ samples: Samples([{} samples]), channel_count: {}, sample_rate: {}, "
        "channel_duration_in_samples: {} }}",
        buffer.samples.data.size(), buffer.channel_count, buffer.sample_rate, buffer.channel_duration_in_samples);
}

std::string debug_text(const StreamingBuffer& buffer) {
    const auto& decoder = buffer.streaming_source.decoder;
    return fmt::format("StreamingBuffer {{ generic: {}, use_count: {}, streaming_source: {} }}",
                       debug_text(buffer.generic), buffer.use_count,
                       decoder ? "Decoder(" + decoder->debug() + ")" : std::string("Null"));
}

std::string SoundBuffer::debug() const {
    if (const auto* s = std::get_if<buffer_case::Streaming>(this)) return "Streaming(" + debug_text(s->value) + ")";
    return "Generic(" + debug_text(std::get<buffer_case::Generic>(*this).value) + ")";
}

kv::VisitResult SoundBuffer::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(index());
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (visitor.is_reading() && id != index()) {
        // Another kind: an empty buffer of it; the sound comes from the file.
        if (id == 0) {
            static_cast<variant&>(*this) = buffer_case::Generic{};
        } else if (id == 1) {
            static_cast<variant&>(*this) = buffer_case::Streaming{};
        } else {
            return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `SoundBuffer`: `{}`", id)));
        }
    }
    auto content = visitor.enter_region("0");
    if (!content) return kv::fail(std::move(content.error()));
    if (is_streaming()) {
        auto generic_region = visitor.enter_region("Generic");
        if (!generic_region) return kv::fail(std::move(generic_region.error()));
    }
    return {};
}

std::expected<void, std::string> SoundBuffer::save(const std::filesystem::path&) {
    return std::unexpected(std::string("Saving is not supported!"));
}

}  // namespace kelvane_sound::buffer
