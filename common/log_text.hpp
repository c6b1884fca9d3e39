#pragma once
// What a log line may hold. A line is one line whoever gave its words: every
// character that would move or split it (C0 and C1 controls, DEL, U+2028 and
// U+2029) is written as an escape ("\n", "\r", "\t", "\u{1b}", "\u{85}",
// "\u{2028}"), a byte that is not UTF-8 as "\x{ff}", and a text past its
// bound is cut. The log's sink does this to every argument of every line
// (at most ARGUMENT_CHARS characters each) and to the line as a whole (at
// most LINE_CHARS), so no caller can split a line or forge one; see log.hpp.

#include <cstddef>
#include <string>
#include <string_view>

namespace common::log {

// The most characters one argument of a log line shows; a longer one ends in
// an ellipsis. The game's own longest arguments (a whole car's state when
// its run breaks) are about 5,000.
inline constexpr std::size_t ARGUMENT_CHARS = 8192;
// The most characters of one whole line, its template's words included.
inline constexpr std::size_t LINE_CHARS = 16384;

// Appends `text` escaped, as many of its characters as fit in `max_chars`
// characters as written (an escape is as wide as it is written, and is
// never split). False when it was cut.
bool append_escaped(std::string& out, std::string_view text, std::size_t max_chars);

// The text escaped and cut to `max_chars` characters as written, an
// ellipsis where it was cut. Escaping escaped text changes nothing.
std::string escaped(std::string_view text, std::size_t max_chars);

// Outside text as a log line or an echoed reason shows it: escaped and cut
// to `max_chars` characters as written, without a mark. The cut for long
// values a line names (a server's name, a track's path) where the log's own
// bound would keep more than the line wants.
std::string outside_text(std::string_view text, std::size_t max_chars = 64);

}  // namespace common::log
