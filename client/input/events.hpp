#pragma once
// Every window event the engine offers the client passes through here: the
// keys into the input state, the chat line being typed, the menu keys with
// their repeat, the pointer, the wheel and the mouse's drag, focus and size
// changes, and the close request.

#include <optional>
#include <string_view>

#include "kelvane-impl/engine/os_event.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace velarkin_client {
class Game;
}

namespace client::input {

// The longest chat line typed, bytes; a character is typed only while the
// line is at most one byte shorter.
inline constexpr std::size_t CHAT_LIMIT = 200;
// A held arrow first repeats after this long, then every `MENU_REPEAT_S`.
inline constexpr float MENU_REPEAT_FIRST_S = 0.4f;
inline constexpr float MENU_REPEAT_S = 0.11f;

// Never fails: what it cannot use it ignores.
void on_os_event(velarkin_client::Game& game, const kelvane_impl::engine::OsEvent& event,
                 kelvane_impl::engine::PluginContext& context);

// The first character of a key's text when it is printable (not below
// U+0020 and not U+007F to U+009F), as UTF-8; none otherwise.
std::optional<std::string_view> printable_prefix(std::string_view text);

}  // namespace client::input
