#pragma once
// The parts of carrying out the menu's answers that need no running game:
// the notices the actions write, the override a preference step starts
// from, the account as the menu shows it, the room a row asks for and the
// bodies and paths of the calls the actions start.
//
//   settle_override(settings, overrides, PrefTag::Camera);   // the step starts from what is seen
//   menu_notice = copy_link_notice(ui.copy_to_clipboard(link));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/own_text.hpp"
#include "client/account/account.hpp"
#include "client/content/progress.hpp"
#include "client/menu/menu.hpp"
#include "client/settings/game_settings.hpp"
#include "game/race/mode.hpp"
#include "game/wire/likes/vote.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace client::input::menu {

inline constexpr common::OwnText RESET_ALL_NOTICE = "Every setting is back to what the game ships with.";
inline constexpr common::OwnText ASK_RANDOMIZE_NOTICE =
    "This replaces your car's whole look. Press Enter again to randomize.";
inline constexpr common::OwnText RANDOM_LOOK_NOTICE = "A new look for your car. Press again for another.";
inline constexpr common::OwnText NO_CLIPBOARD_NOTICE =
    "This computer has no clipboard the game can use. Type the link into your browser.";
inline constexpr common::OwnText COPY_FAILED_NOTICE = "Could not copy the link. Type it into your browser.";
inline constexpr common::OwnText COPIED_NOTICE = "Copied the sign-in link. Paste it into your browser.";

// What the menu notice says after copying the sign-in link.
common::OwnText copy_link_notice(const kelvane_ui::ClipboardOutcome& outcome);

// A medal's name in log lines: "no medal", "bronze", "silver", "gold",
// "author"; any other number is "no medal".
std::string_view medal_word(content::Medal medal);

// The settings the game may hold a value over for the moment without
// storing it (a command-line choice, a scripted run's).
struct HeldOverrides {
    std::optional<bool>& pretty_mode;
    std::optional<bool>& camera_shake;
    std::optional<bool>& idle_camera;
    std::optional<std::string>& camera;
};

// Before a step: the override that belongs to the row becomes the setting
// (the graphics row only drops the pretty-mode one), so that the step starts
// from what the player sees; the others stay.
void settle_override(settings::GameSettings& settings, HeldOverrides overrides, settings::Pref pref);
// Every override dropped.
void drop_overrides(HeldOverrides overrides);

// The account's state as the menus show it.
::client::menu::neighbours::AccountStatus menu_account(const account::Status& status);

// The room kind a connection asks for; a ranked match is rejoined through
// the ranked queue.
game::race::modes::Mode room_mode(::client::menu::RoomKind kind);

// "/api/game/ghost?track={}&place={}" with the track's key made safe for a
// query.
std::string board_run_path(std::string_view track, std::uint32_t place);

}  // namespace client::input::menu
