#pragma once
// Small forms of the words names and messages are made of: ASCII lower case
// (the key a node's, a material's or a setting's name is matched on), text
// with its white space trimmed, and a list of words as a message shows it.

#include <span>
#include <string>
#include <string_view>

namespace common {

// A to Z lower-cased; every other byte, UTF-8 included, stays as it is.
std::string ascii_lower(std::string_view text);

// The text without the white space (the Unicode kinds, as UTF-8) at either
// end. Only whole, well-formed characters are cut: a broken sequence is no
// space, and the bytes beside a space stay.
std::string_view trim_white_space(std::string_view text);

// ["a", "b"]: each word debug-quoted, as the messages that list the words a
// name may be show them.
std::string quoted_list(std::span<const std::string_view> words);

}  // namespace common
