#pragma once
// The one error type of the sound data: the decoder, the buffers, raw sample
// streams and sound sources report through it, and the scene's sound nodes
// log it or put it in their stop message.

#include <string>
#include <utility>

namespace kelvane_sound {

// An error of the decoding libraries (libvorbisfile, libsndfile), with their
// own text.
struct DecoderError {
    std::string facility_error;

    // "FacilityError(\"<the library's text>\")"
    std::string debug() const;
};

class SoundError {
public:
    enum class Kind {
        Io,
        NoBackend,
        FailedToInitializeDevice,
        InvalidHeader,
        UnsupportedFormat,
        PoisonedMutex,
        MathError,
        StreamingBufferAlreadyInUse,
        DecoderError,
        BufferFailedToLoad,
        BufferIsNotLoaded,
    };

    static SoundError io(std::string io_error) { return {Kind::Io, std::move(io_error)}; }
    static SoundError failed_to_initialize_device(std::string reason) {
        return {Kind::FailedToInitializeDevice, std::move(reason)};
    }
    static SoundError math_error(std::string reason) { return {Kind::MathError, std::move(reason)}; }
    static SoundError decoder(std::string facility_error) {
        return {Kind::DecoderError, std::move(facility_error)};
    }
    static SoundError of(Kind kind) { return {kind, {}}; }

    Kind kind() const { return kind_; }
    // The payload's text (the I/O error, the reason, the library's error);
    // empty for kinds without one.
    const std::string& payload() const { return payload_; }

    // The display text, e.g. "streaming buffer in already in use".
    std::string to_string() const;
    // The kind's name, then the payload's debug form in parentheses.
    std::string debug() const;

    friend bool operator==(const SoundError&, const SoundError&) = default;

private:
    SoundError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    std::string payload_;
};

// A text in its quoted debug form: quotes, with quotes, backslashes and
// control characters escaped.
std::string quoted(std::string_view text);

}  // namespace kelvane_sound
