#pragma once
// The car's knobs as the game keeps them: the car's parameters in force and
// the stock ones they are measured against, the overrides off stock and
// their file, and the panel of sliders that moves them. Only the tuning
// changes `car_params`: the panel's sliders, and the return to stock before
// a room server that is not this computer's; everything else reads them.

#include <optional>

#include "client/settings/tune_panel/tune_panel.hpp"
#include "client/settings/tune_panel/tuning.hpp"
#include "game/sim/car/params.hpp"

namespace client::settings::tune_panel {

struct TuningRecords {
    game::sim::car::CarParams car_params;    // what the runs drive with: stock unless tuned
    game::sim::car::CarParams stock_params;  // the stock car's
    Tuning overrides;                        // the knobs off stock and their file
    // The sliders over every knob, in the HUD's interface; a source build's only.
    std::optional<TunePanel> panel;
};

}  // namespace client::settings::tune_panel
