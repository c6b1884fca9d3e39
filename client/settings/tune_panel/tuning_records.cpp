#include "client/settings/tune_panel/tuning_records.hpp"

#include "client/audio/tune/sound_knobs.hpp"
#include "common/log.hpp"
#include "game/sim/tuning/knobs.hpp"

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

void TuningRecords::knob_moved(float now, const client::audio::SoundTune& sound, std::string_view what) {
    overrides.changed(now);
    common::log::info(PANEL_LOG, "tuning: {} changed, {} physics and {} sound knobs differ from stock", what,
                      game::sim::tuning::changed(car_params).size(),
                      client::audio::changed_sound(sound).size());
}

bool TuningRecords::close_on_leaving() {
    if (!shown()) return false;
    panel->close_later();
    common::log::info(PANEL_LOG, "tuning panel {}", "closed");
    return true;
}

}  // namespace client::settings::tune_panel
