#include "hrtf/error.hpp"

#include "common/text.hpp"

namespace hrtf {

IoError IoError::unexpected_eof() {
    return IoError{IoErrorKind::UnexpectedEof, "unexpected end of file"};
}

std::string IoError::debug() const {
    const char* kind_name = kind == IoErrorKind::UnexpectedEof ? "UnexpectedEof" : "Other";
    return fmt::format("{}({})", kind_name, common::debug_quoted(message));
}

std::string HrtfError::to_string() const {
    if (is<IoError>()) return as<IoError>().to_string();
    if (is<errors::InvalidFileFormat>()) return "Invalid file format";
    return fmt::format("Invalid length {}", as<errors::InvalidLength>().length);
}

std::string HrtfError::debug() const {
    if (is<IoError>()) return fmt::format("IoError({})", as<IoError>().debug());
    if (is<errors::InvalidFileFormat>()) return "InvalidFileFormat";
    return fmt::format("InvalidLength({})", as<errors::InvalidLength>().length);
}

}  // namespace hrtf
