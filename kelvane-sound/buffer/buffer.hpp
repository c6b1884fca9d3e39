#pragma once
// Sound buffers: the resource data of one sound file. A generic buffer holds
// the whole decoded sound and may be read anywhere by any number of sources;
// a streaming buffer holds only the block now playing (4,096 frames) and
// decodes the next one on request, for one source at a time. Samples are
// interleaved 32-bit floats (mono L L ..., stereo L R L R ...).
//
// Nothing of the sound is saved: a saved buffer is only its kind, and its
// content always comes from its file. Nor is it copied through reflection:
// an editor's copy of a decoded sound would be a second copy of megabytes
// of samples that belong to one resource.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-resource/state.hpp"
#include "kelvane-sound/buffer/data_source.hpp"
#include "kelvane-sound/decoder.hpp"

namespace kelvane_sound::buffer {

// Frames in one streaming block.
inline constexpr std::size_t streaming_block_frames = 4096;
// The most samples a generic buffer keeps: decoded sound is far larger than
// its file (Ogg silence expands hundreds of times), so a longer sound must
// stream.
inline constexpr std::size_t max_generic_samples = std::size_t{1} << 27;

struct Samples {
    std::vector<float> data;
    friend bool operator==(const Samples&, const Samples&) = default;
};

KELVANE_REFLECT(Samples, "kelvane_sound::buffer::generic::Samples", "kelvane-sound",
                type_doc(" Samples container."), no_clone, KELVANE_FIELD_AS(data, "0"))

// Why a buffer could not be made; the loader shows every one of them as
// "Invalid data source.".
struct SoundBufferResourceLoadError {
    enum class Kind {
        UnsupportedFormat,  // a generic sound with neither 1 nor 2 channels
        TooLong,            // more samples than a generic buffer keeps
        DataSource,         // the decoder's error
    };
    Kind kind;
    std::optional<SoundError> error;
    std::string debug() const;
};

struct GenericBuffer {
    Samples samples;
    std::size_t channel_count = 0;
    std::size_t sample_rate = 0;
    std::size_t channel_duration_in_samples = 0;

    // Decodes the whole sound (mono or stereo only, at most `sample_cap`
    // samples). Its length is the frames decoded.
    static std::expected<GenericBuffer, SoundBufferResourceLoadError> create(
        DataSource source, std::size_t sample_cap = max_generic_samples);

    std::chrono::nanoseconds duration() const;
    friend bool operator==(const GenericBuffer&, const GenericBuffer&) = default;
};

KELVANE_REFLECT(
    GenericBuffer, "kelvane_sound::buffer::generic::GenericBuffer", "kelvane-sound",
    type_doc(" Generic sound buffer that contains decoded samples and allows random access."), no_clone,
    KELVANE_FIELD(samples,
                  doc(" Interleaved decoded samples (mono sounds: L..., stereo sounds: LR...) For streaming "
                      "buffers it contains only small part of decoded data (usually something around 1 sec).")),
    KELVANE_FIELD(channel_count), KELVANE_FIELD(sample_rate), KELVANE_FIELD(channel_duration_in_samples))

// Where a streaming buffer's blocks come from: nothing, or a decoder.
struct StreamingSource {
    std::optional<Decoder> decoder;

    // Empties `out` (keeping its storage) and appends the next block: 4,096
    // frames, fewer at the end of the stream, none from a null source.
    void read_next_samples_block_into(std::vector<float>& out);
};

struct StreamingBuffer {
    GenericBuffer generic;
    // Sources using the buffer: 0 or 1, since a stream has no random access.
    std::size_t use_count = 0;
    StreamingSource streaming_source;

    // Prepares a decoder and decodes the first block.
    static std::expected<StreamingBuffer, SoundBufferResourceLoadError> create(DataSource source);

    // Moves the stream to the time (at most the duration); the next block
    // starts there. A failure is logged as a warning and the stream stays
    // where the library left it.
    void seek_to_time(std::chrono::nanoseconds time);
    // The next block into `generic.samples`.
    void read_next_block() { streaming_source.read_next_samples_block_into(generic.samples.data); }

    // Streams are compared by what they show: the block and the count.
    friend bool operator==(const StreamingBuffer& a, const StreamingBuffer& b) {
        return a.generic == b.generic && a.use_count == b.use_count;
    }
};

KELVANE_REFLECT(StreamingBuffer, "kelvane_sound::buffer::streaming::StreamingBuffer", "kelvane-sound",
                type_doc(" Streaming buffer for long sounds. Does not support random access."),
                KELVANE_FIELD(generic),
                KELVANE_FIELD(use_count,
                              doc(" Count of sources that share this buffer, it is important to keep only one "
                                  "user of streaming buffer, because streaming buffer does not allow random "
                                  "access.")))

namespace buffer_case {
struct Generic {
    GenericBuffer value;
    friend bool operator==(const Generic&, const Generic&) = default;
};
struct Streaming {
    StreamingBuffer value;
    friend bool operator==(const Streaming&, const Streaming&) = default;
};
}  // namespace buffer_case

// The resource data of a sound file: `Generic` (saved id 0) or `Streaming` (1).
struct SoundBuffer : std::variant<buffer_case::Generic, buffer_case::Streaming>, kelvane_resource::ResourceData {
    using variant::variant;
    SoundBuffer() = default;
    explicit SoundBuffer(GenericBuffer generic) : variant(buffer_case::Generic{std::move(generic)}) {}
    explicit SoundBuffer(StreamingBuffer streaming) : variant(buffer_case::Streaming{std::move(streaming)}) {}

    static constexpr std::string_view type_path = "kelvane_sound::buffer::SoundBuffer";
    static kelvane_resource::Uuid data_type_uuid();

    bool is_streaming() const { return index() == 1; }
    StreamingBuffer* streaming() {
        auto* s = std::get_if<buffer_case::Streaming>(this);
        return s != nullptr ? &s->value : nullptr;
    }
    // The generic buffer, or the streaming buffer's current block.
    const GenericBuffer& generic() const;
    GenericBuffer& generic_mut();
    std::size_t channel_count() const { return generic().channel_count; }
    std::size_t sample_rate() const { return generic().sample_rate; }
    const std::vector<float>& samples() const { return generic().samples.data; }
    std::size_t channel_duration_in_samples() const { return generic().channel_duration_in_samples; }
    std::chrono::nanoseconds duration() const { return generic().duration(); }

    std::string debug() const override;
    kelvane_resource::Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return "kelvane_sound::buffer::SoundBuffer"; }
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor) override;
    bool can_be_saved() const override { return false; }
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override { return nullptr; }

    friend bool operator==(const SoundBuffer& a, const SoundBuffer& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

KELVANE_REFLECT_ENUM(SoundBuffer, "kelvane_sound::buffer::SoundBuffer", "kelvane-sound",
                     type_doc(" Sound buffer is a data source for sound sources. See module documentation for "
                              "more info."),
                     no_clone, KELVANE_CASE(Generic, buffer_case::Generic, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(Streaming, buffer_case::Streaming, KELVANE_FIELD_AS(value, "0")))

std::string debug_text(const GenericBuffer& buffer);
std::string debug_text(const StreamingBuffer& buffer);
inline std::string debug_text(const SoundBuffer& buffer) {
    return buffer.debug();
}

}  // namespace kelvane_sound::buffer
