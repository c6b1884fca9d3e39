#include "client/app/tune_panel_in_game.hpp"

#include <cmath>

#include "client/app/game.hpp"
#include "client/hud/hud.hpp"

namespace client::app {

namespace {

bool on_this_machine(const game::wire::SocketAddress& address) {
    if (address.family == game::wire::SocketAddress::Family::v4) return address.ip[0] == 127;
    for (std::size_t i = 0; i + 1 < address.ip.size(); ++i)
        if (address.ip[i] != 0) return false;
    return address.ip.back() == 1;
}

}  // namespace

kelvane_ui::UserInterface* panel_ui(const client::hud::HudRecords& hud_records,
                                    kelvane_impl::engine::UserInterfaceContainer& interfaces) {
    kelvane_impl::engine::EngineUserInterface* entry = interfaces.at(hud_records.ui);
    return entry ? &entry->ui : nullptr;
}

void build_tune_panel(settings::tune_panel::TuningRecords& tuning, client::hud::HudRecords& hud_records,
                      kelvane_impl::engine::UserInterfaceContainer& interfaces, glm::vec2 screen_size,
                      float hud_scale, bool source_build) {
    tuning.panel.reset();
    hud_records.tune_panel_open = false;
    if (!source_build || !hud_records.hud) return;
    kelvane_ui::UserInterface* ui = panel_ui(hud_records, interfaces);
    if (ui == nullptr) return;
    const float scale = client::hud::hud_scale(screen_size, hud_scale);
    tuning.panel.emplace(
        settings::tune_panel::TunePanel::build(*ui, hud_records.hud->fonts.semi, scale, screen_size));
}

bool tuning_allowed(const client::session::RoomSide* room, const client::net::RoomLink& room_link) {
    if (!room || !room->net || room_link.hosted_port) return true;
    return on_this_machine(room->net->server());
}

void toggle_tune_panel(settings::tune_panel::TuningRecords& tuning, kelvane_ui::UserInterface* ui,
                       bool allowed, client::audio::SoundTune& sound, client::hud::HudRecords& hud_records,
                       client::session::Notices* notices, double now) {
    using Toggled = settings::tune_panel::TuningRecords::Toggled;
    const Toggled toggled = tuning.toggle(ui, allowed, sound);
    if (toggled == Toggled::Refused && notices)
        notices->show(SOLO_ONLY_NOTICE, now, SOLO_ONLY_NOTICE_S);
    if (toggled == Toggled::Opened || toggled == Toggled::Closed)
        hud_records.tune_panel_open = tuning.shown();
}

void toggle_tune_panel(settings::tune_panel::TuningRecords& tuning, client::audio::SoundTune& sound,
                       client::hud::HudRecords& hud_records,
                       kelvane_impl::engine::UserInterfaceContainer& interfaces,
                       const client::session::RoomSide* room, client::session::Notices* notices,
                       const client::net::RoomLink& room_link, double now) {
    toggle_tune_panel(tuning, panel_ui(hud_records, interfaces), tuning_allowed(room, room_link), sound,
                      hud_records, notices, now);
}

bool tune_panel_message(settings::tune_panel::TuningRecords& tuning, client::audio::SoundTune& sound,
                        client::hud::HudRecords& hud_records,
                        kelvane_impl::engine::UserInterfaceContainer& interfaces,
                        const client::session::RoomSide* room, client::session::Notices* notices,
                        const client::net::RoomLink& room_link, double now,
                        const kelvane_ui::UiMessage& message,
                        kelvane_impl::engine::UserInterfaceHandle from) {
    if (!tuning.shown() || from != hud_records.ui) return false;
    kelvane_ui::UserInterface* ui = panel_ui(hud_records, interfaces);
    if (ui == nullptr) return false;
    const settings::tune_panel::PanelAnswer answer =
        tuning.panel->take(*ui, message, tuning.car_params, sound);
    if (answer.close)
        toggle_tune_panel(tuning, ui, tuning_allowed(room, room_link), sound, hud_records, notices, now);
    if (answer.changed) tuning.knob_moved(static_cast<float>(now), sound, *answer.changed);
    return answer.taken;
}

void place_tune_panel(settings::tune_panel::TuningRecords& tuning, const client::hud::HudRecords& hud_records,
                      kelvane_impl::engine::UserInterfaceContainer& interfaces, glm::vec2 window) {
    if (!tuning.panel) return;
    if (kelvane_ui::UserInterface* ui = panel_ui(hud_records, interfaces)) tuning.panel->place(*ui, window);
}

bool scroll_tune_panel(settings::tune_panel::TuningRecords& tuning,
                       const client::hud::HudRecords& hud_records,
                       kelvane_impl::engine::UserInterfaceContainer& interfaces, float lines) {
    if (!tuning.shown()) return false;
    kelvane_ui::UserInterface* ui = panel_ui(hud_records, interfaces);
    if (ui == nullptr) return false;
    // A notch is one row; a touchpad's small deltas still move one.
    if (!std::isfinite(lines) || lines == 0.0f) return true;
    const float notches = std::max(1.0f, std::round(std::min(std::fabs(lines), 1000.0f)));
    const int rows = static_cast<int>(notches);
    tuning.panel->scroll(*ui, lines > 0.0f ? -rows : rows);
    return true;
}

}  // namespace client::app
