// The HUD's row at the start of the drawn frame.
#include "client/hud/frame_rows.hpp"

#include "common/panic.hpp"
#include "kelvane-impl/engine/user_interfaces.hpp"

namespace client::hud {

bool place_line_flags(Hud& hud, UserInterface& ui) {
    bool changed = false;
    for (const auto& [name, line] : hud.lines) changed = hud.place_flags_of(ui, name) || changed;
    if (changed) ui.update(ui.screen_size(), 0.0f);
    return changed;
}

void place_flags(HudRecords& hud_records, kelvane_impl::engine::UserInterfaceContainer& interfaces) {
    if (!hud_records.hud) return;
    UserInterface* ui = hud_records.built_ui(interfaces);
    if (ui == nullptr) common::panic("The container must have at least one user interface.");
    place_line_flags(*hud_records.hud, *ui);
}

}  // namespace client::hud
