#include "client/settings/tune_panel/tuning_records.hpp"

#include "common/log.hpp"

namespace client::settings::tune_panel {

namespace {

constexpr std::string_view PANEL_LOG = "velarkin_client";

}  // namespace

void TuningRecords::update(float now, const client::audio::SoundTune& sound, std::string_view car,
                           kelvane_ui::UserInterface* ui) {
    overrides.tick(now, car_params, sound, car);
    if (panel && panel->hide_due && ui != nullptr) panel->hide_if_due(*ui);
}

TuningRecords::Toggled TuningRecords::toggle(kelvane_ui::UserInterface* ui, bool allowed,
                                             client::audio::SoundTune& sound) {
    if (!panel || ui == nullptr) {
        common::log::info(PANEL_LOG, "the tuning panel exists only in a source build");
        return Toggled::NoPanel;
    }
    if (panel->shown) {
        panel->close(*ui);
        common::log::info(PANEL_LOG, "tuning panel {}", "closed");
        return Toggled::Closed;
    }
    if (!allowed) return Toggled::Refused;
    panel->open(*ui, car_params, sound);
    common::log::info(PANEL_LOG, "tuning panel {}", "opened");
    return Toggled::Opened;
}

}  // namespace client::settings::tune_panel
