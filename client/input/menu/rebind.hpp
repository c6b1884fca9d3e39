#pragma once
// What the controls screen's four answers do to the bindings in the
// settings: a key or a pad or wheel control belongs to one action at a
// time, so binding it takes it from every other action that had it, and the
// sentence for the menu notice says from which.
//
//   const Rebound r = rebind::bind_key(settings, "KeyW", 0, Action::Throttle);
//   if (r.changed) steps.settings_changed();
//   if (r.notice) game.menus.menu_notice = *r.notice;
//
// Pure functions of the settings record; nothing here saves or draws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/menu/menu.hpp"
#include "client/settings/action.hpp"
#include "client/settings/game_settings.hpp"

namespace client::input::menu::rebind {

using client::settings::Action;
using client::settings::GameSettings;

// The outcome of one answer: whether the settings changed (they are then
// saved), and the menu notice's new text when it gets one.
struct Rebound {
    bool changed = false;
    std::optional<common::OwnText> notice;

    bool operator==(const Rebound&) const = default;
};

// The key slots an action holds.
inline constexpr std::uint8_t KEY_SLOTS = 2;
// The binding slots past the key slots.
inline constexpr std::uint8_t PAD_SLOT = 2;
inline constexpr std::uint8_t WHEEL_SLOT = 3;

// Key `key` into slot `slot` (0 or 1) of `action`, taken from every other
// action first. A slot past 1 is a broken invariant and stops the program.
Rebound bind_key(GameSettings& settings, std::string_view key, std::uint8_t slot, Action action);

// Empties key slot 0 or 1, or the gamepad (2) or wheel (3) binding of
// `action`. The menu's own pad and wheel bindings stay.
Rebound clear_binding(GameSettings& settings, std::uint8_t slot, Action action);

// A captured gamepad or wheel control for `action`, in the wheel map when
// `wheel`. An axis side bound to a steering action binds the other side to
// the other steering action. The Start button and the menu action are
// refused. `text` must read back as a binding: the controls screen checks
// it before answering, so one that does not stops the program.
Rebound bind_control(GameSettings& settings, std::string_view text, bool wheel, Action action);

// Every key, gamepad and wheel binding back to the ones the game ships with.
Rebound reset_binds(GameSettings& settings);

// One of the four rebinding answers carried out; none for any other answer.
std::optional<Rebound> carry_out(GameSettings& settings, const ::client::menu::MenuAction& action);

}  // namespace client::input::menu::rebind
