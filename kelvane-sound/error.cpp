#include "kelvane-sound/error.hpp"

#include <fmt/format.h>

namespace kelvane_sound {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string DecoderError::debug() const {
    return "FacilityError(" + kelvane_sound::quoted(facility_error) + ")";
}

std::string SoundError::to_string() const {
    switch (kind_) {
        case Kind::Io: return "io error: " + payload_;
        case Kind::NoBackend: return "no backend implemented for current platform";
        case Kind::FailedToInitializeDevice: return "failed to initialize device. reason: " + payload_;
        case Kind::InvalidHeader: return "invalid header of sound file";
        case Kind::UnsupportedFormat: return "unsupported format of sound file";
        case Kind::PoisonedMutex: return "attempt to use poisoned mutex";
        case Kind::MathError: return "math error has occurred. reason: " + payload_;
        case Kind::StreamingBufferAlreadyInUse: return "streaming buffer in already in use";
        case Kind::DecoderError: return "internal decoder error: " + DecoderError{payload_}.debug();
        case Kind::BufferFailedToLoad: return "a buffer failed to load";
        case Kind::BufferIsNotLoaded: return "a buffer is not loaded yet";
    }
    return "unknown sound error";
}

std::string SoundError::debug() const {
    switch (kind_) {
        case Kind::Io:
            return "Io(" + kelvane_sound::quoted(payload_) + ")";
        case Kind::NoBackend: return "NoBackend";
        case Kind::FailedToInitializeDevice:
            return "FailedToInitializeDevice(" + kelvane_sound::quoted(payload_) + ")";
        case Kind::InvalidHeader: return "InvalidHeader";
        case Kind::UnsupportedFormat: return "UnsupportedFormat";
        case Kind::PoisonedMutex: return "PoisonedMutex";
        case Kind::MathError:
            return "MathError(" + kelvane_sound::quoted(payload_) + ")";
        case Kind::StreamingBufferAlreadyInUse: return "StreamingBufferAlreadyInUse";
        case Kind::DecoderError: return "DecoderError(" + DecoderError{payload_}.debug() + ")";
        case Kind::BufferFailedToLoad: return "BufferFailedToLoad";
        case Kind::BufferIsNotLoaded: return "BufferIsNotLoaded";
    }
    return "Unknown";
}

}  // namespace kelvane_sound
