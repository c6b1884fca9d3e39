#pragma once
// The rules of keys and typed text that the window's events go by (the
// events themselves reach the game in app/window_events.hpp): the chat
// line's length, the menu keys' repeat, the arrow keys, and the characters
// a key types.

#include <optional>
#include <string>
#include <string_view>

#include "client/menu/menu.hpp"

namespace client::input {

// The longest chat line typed, bytes; a character is typed only while the
// line is at most one byte shorter.
inline constexpr std::size_t CHAT_LIMIT = 200;
// A held arrow first repeats after this long, then every `MENU_REPEAT_S`.
inline constexpr float MENU_REPEAT_FIRST_S = 0.4f;
inline constexpr float MENU_REPEAT_S = 0.11f;

// The menu key of an arrow key's name ("ArrowUp", ...); none for another.
std::optional<client::menu::MenuKey> arrow_key(std::string_view name);
// The key whose held press repeats the menu key: the arrows and Backspace.
std::optional<client::menu::MenuKey> repeating_key(std::string_view name);
// `text` without the white space at either end.
std::string_view trimmed(std::string_view text);
// Takes the last UTF-8 character off `text`.
void pop_code_point(std::string& text);

// The first character of a key's text when it is printable (as below), as
// a code point; none otherwise.
std::optional<char32_t> printable_char(std::string_view text);
// The first character of a key's text when it is printable (not below
// U+0020 and not U+007F to U+009F), as UTF-8; none otherwise.
std::optional<std::string_view> printable_prefix(std::string_view text);

}  // namespace client::input
