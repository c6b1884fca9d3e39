#pragma once
// The ways reading an "hrir" file can fail. A byte source's own failure
// (a file that ends too early among them) is an IoError carrying the source's
// text; a file whose bytes are there but make no sphere is InvalidFileFormat,
// or InvalidLength for a response length of 0.

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>

#include <fmt/format.h>

namespace hrtf {

enum class IoErrorKind { UnexpectedEof, Other };

// A failure of a byte source.
struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string message;

    // The source ran out before a read was complete: "unexpected end of file".
    static IoError unexpected_eof();
    static IoError other(std::string message) { return IoError{IoErrorKind::Other, std::move(message)}; }

    // The message alone.
    std::string to_string() const { return message; }
    // The kind with the quoted message: UnexpectedEof("unexpected end of file").
    std::string debug() const;

    bool operator==(const IoError&) const = default;
};

namespace errors {
struct InvalidFileFormat {
    bool operator==(const InvalidFileFormat&) const = default;
};
struct InvalidLength {
    std::uint64_t length = 0;
    bool operator==(const InvalidLength&) const = default;
};
}  // namespace errors

struct HrtfError {
    using Value = std::variant<IoError, errors::InvalidFileFormat, errors::InvalidLength>;
    Value value;

    HrtfError(IoError e) : value(std::move(e)) {}
    HrtfError(errors::InvalidFileFormat e) : value(e) {}
    HrtfError(errors::InvalidLength e) : value(e) {}

    template <class E>
    bool is() const {
        return std::holds_alternative<E>(value);
    }
    template <class E>
    const E& as() const {
        return std::get<E>(value);
    }

    // "unexpected end of file", "Invalid file format", "Invalid length 0".
    std::string to_string() const;
    // IoError(UnexpectedEof("unexpected end of file")), InvalidFileFormat,
    // InvalidLength(0).
    std::string debug() const;

    bool operator==(const HrtfError&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const HrtfError& e) { return out << e.to_string(); }
};

}  // namespace hrtf

template <>
struct fmt::formatter<hrtf::HrtfError> : fmt::formatter<std::string> {
    auto format(const hrtf::HrtfError& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string>::format(e.to_string(), ctx);
    }
};
