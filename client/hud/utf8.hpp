#pragma once
// The HUD counts characters, not bytes: texts decoded to code points and
// written back as UTF-8 (ill-formed bytes read as U+FFFD, as the UI toolkit
// shows them).

#include <string>
#include <string_view>

namespace client::hud {

std::u32string decode(std::string_view utf8);
void append_utf8(std::string& out, char32_t c);
std::size_t count_characters(std::string_view utf8);

}  // namespace client::hud
