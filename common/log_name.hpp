#pragma once
// A name or a path from outside (a mesh's, a material's, a node's or an
// image's name in a file, a track's name, a path a player gave) as a
// sentence about it shows it: escaped as a log line escapes it and cut to
// its own bound, an ellipsis where it was cut (log_text.hpp). A refusal
// built with one of these is one short line wherever it is printed, and
// escaping it again at the sink changes nothing:
//
//   fmt::format("mesh '{}': {}", common::log::name(mesh.name), why);
//   // "mesh 'Sail\u{1b}[2J\r\n[…Z error FORGED]xxxxxxxx…': …"
//
// The bytes the program matches or opens stay as they are; only the
// sentence takes the cut.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/log_text.hpp"

namespace common::log {

// The most characters a name from a file shows in a sentence.
inline constexpr std::size_t NAME_CHARS = 100;
// The most characters a path shows in a sentence: a whole path of the
// system's usual depth, not a path made to fill the line.
inline constexpr std::size_t PATH_CHARS = 400;

// Outside text on its way into a sentence; formats as its escaped cut.
struct CutText {
    std::string_view text;
    std::size_t chars;

    std::string str() const { return escaped(text, chars); }
};

inline CutText name(std::string_view text) {
    return CutText{text, NAME_CHARS};
}
// A path already made text (lossy UTF-8, as a track's source is kept).
inline CutText path_text(std::string_view text) {
    return CutText{text, PATH_CHARS};
}
// A path as the system names it; bytes that are not UTF-8 show as their
// escapes.
inline std::string path(const std::filesystem::path& at) {
    return escaped(at.native(), PATH_CHARS);
}

// The text cut to its first `chars` characters, an ellipsis in the last
// place where it was cut, and nothing escaped: for a sentence that quotes a
// name in a form of its own (debug_quoted) and escapes it so.
std::string shortened(std::string_view text, std::size_t chars = NAME_CHARS);

}  // namespace common::log

template <>
struct fmt::formatter<common::log::CutText> : fmt::formatter<std::string_view> {
    auto format(const common::log::CutText& cut, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(cut.str(), context);
    }
};
