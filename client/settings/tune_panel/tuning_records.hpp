#pragma once
// The car's knobs as the game keeps them: the car's parameters in force and
// the stock ones they are measured against, the overrides off stock and
// their file, and the panel of sliders that moves them. Only the tuning
// changes `car_params`: the panel's sliders, and the return to stock before
// a room server that is not this computer's; everything else reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/audio/tune/sound_tune.hpp"
#include "client/settings/tune_panel/tune_panel.hpp"
#include "client/settings/tune_panel/tuning.hpp"
#include "game/sim/car/params.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace client::settings::tune_panel {

struct TuningRecords {
    game::sim::car::CarParams car_params;    // what the runs drive with: stock unless tuned
    game::sim::car::CarParams stock_params;  // the stock car's
    Tuning overrides;                        // the knobs off stock and their file
    std::string car;                         // the car they are of (`--car`), as their file names it
    // The sliders over every knob, in the HUD's interface; a source build's only.
    std::optional<TunePanel> panel;

    // The update step's part: the knobs' file follows a change that stood
    // still for half a second (`now`, s of the game clock), and a panel
    // closed where no interface was at hand hides its root in `ui` (the
    // HUD's; null before there is one).
    void update(float now, const client::audio::SoundTune& sound, std::string_view car,
                kelvane_ui::UserInterface* ui);

    // What the panel's key did.
    enum class Toggled : std::uint8_t { NoPanel, Closed, Refused, Opened };
    // Opens the closed panel over `ui` when tuning is `allowed` here, else
    // refuses; closes the open one. Without a panel or an interface there is
    // nothing to open, and the log says the panel is a source build's.
    Toggled toggle(kelvane_ui::UserInterface* ui, bool allowed, client::audio::SoundTune& sound);

    // A knob moved: the save is due half a second of game clock (`now`, s)
    // from now, and the log says how far the car and its sound are off stock.
    void knob_moved(float now, const client::audio::SoundTune& sound, std::string_view what);

    // Leaving a track or room closes the open panel: it belongs to the track
    // it was opened over, and the next may be a room elsewhere. No interface
    // is at hand then, so its root hides at the next `update`. True when it
    // was open.
    bool close_on_leaving();

    // Whether the car in force is off stock: a run driven with it is tuned.
    bool off_stock() const { return !(car_params == stock_params); }

    // Whether the panel is there and open.
    bool shown() const { return panel && panel->shown; }
};

}  // namespace client::settings::tune_panel
