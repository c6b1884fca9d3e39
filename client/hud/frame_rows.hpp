#pragma once
// The HUD's row at the start of the drawn frame: every line's flag pictures
// laid over its text before anything else is placed.
//
//   row<&hud::place_flags>

#include "client/hud/hud.hpp"
#include "client/hud/hud_records.hpp"

namespace kelvane_impl::engine {
class UserInterfaceContainer;
}

namespace client::hud {

// Lays the flag pictures of every line of `hud` and, when any moved, updates
// the UI once so that they are laid out before drawing; true when any moved.
bool place_line_flags(Hud& hud, UserInterface& ui);

// The frame's flags in the interface the HUD is built in; nothing without a
// HUD. An interface gone from `interfaces` stops the program.
void place_flags(HudRecords& hud_records, kelvane_impl::engine::UserInterfaceContainer& interfaces);

}  // namespace client::hud
