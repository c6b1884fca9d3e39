#pragma once
// The HUD's side of the client object: building it when the graphics
// context exists, and once per update step gathering what its lines read of
// the game's records (hud/hud_facts.hpp) for the HUD's own update
// (`hud::HudRecords::update`), which fills and places every line.

#include <cstdint>
#include <optional>

#include "client/account/account_records.hpp"
#include "client/app/frame_records.hpp"
#include "client/app/game_fwd.hpp"
#include "client/app/start/config.hpp"
#include "client/audio/game_audio.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/input_records.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/room_link.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/car_nodes.hpp"
#include "client/session/notices.hpp"
#include "client/session/of_session.hpp"
#include "client/session/own_run.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/session/session_view.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace client::app {

enum class GameState : std::uint8_t;

// The game's records the HUD's facts are gathered from. Of the session,
// its view and the records the HUD alone reads, each none without one.
struct HudReads {
    GameState state;
    double now;
    session::SessionView session;
    const session::OwnRun* own;          // the run's number, its inputs and whether it was tuned
    const session::Notices* notices;     // the notice and the split
    const game::race::RunState* shown;   // the run whose car the HUD shows (`session::shown_run`)
    const session::CarNodes* shown_car;  // its built model (`session::shown_car`)
    const session::SessionRecords& session_records;
    const net::RoomLink& room_link;
    menu::MenuRecords& menus;  // looking at the finish menu settles its width
    const input::InputRecords& inputs;
    const settings::GameSettings& settings;
    settings::tune_panel::TuningRecords& tuning;  // keeps its last counts
    const audio::SoundTune& sound_tune;
    const PerfCounters& perf;
    std::uint8_t settle_frames = 0;  // the frame driver's, the HUD's loading cover
    const account::AccountRecords& account_records;
    const ClientConfig& config;
};

// What the tachometer counts over for a car of `params`: its limiter's
// rpm, in the zones of the shift guide its model `car` was built with (no
// zones while no model is built).
hud::TachRange tach_range(const game::sim::car::CarParams& params, const session::CarNodes* car);

// The session's records the HUD reads beside its view.
using HudSessionParts = session::OfSession<session::OwnRun, session::Notices, session::BackdropSide>;

// What the HUD reads of the game's records this update step; it points
// into them, so it lives no longer than the step.
HudReads hud_reads(GameState state, double now, session::SessionSeen session, HudSessionParts parts,
                   const session::SessionRecords& session_records, const net::RoomLink& room_link,
                   menu::MenuRecords& menus, const input::InputRecords& inputs,
                   const settings::GameSettings& settings, settings::tune_panel::TuningRecords& tuning,
                   const audio::GameAudio& sound, const FrameRecords& frame,
                   const account::AccountRecords& account_records, const ClientConfig& config);

// Builds the HUD in a new user interface the size of the window (taken
// into `window`). A HUD already built in an interface that is still there
// is kept as it is, with its fonts: only the screen size is taken.
void build_hud(hud::HudRecords& hud_records, input::WindowInput& window, float hud_scale,
               kelvane_impl::engine::PluginContext& context);

// Gathers the HUD's facts and updates it on its interface, what it showed
// handed to the scenario; nothing before the HUD is built. An update while
// loading counts one frame of the loading screen.
void update_hud(hud::HudRecords& hud_records, std::optional<scenario::ScenarioRunner>& scenario,
                FrameRecords& frame, const HudReads& reads, kelvane_impl::engine::PluginContext& context);
// The same step on a given user interface (the one the HUD was built in).
void update_hud(hud::HudRecords& hud_records, std::optional<scenario::ScenarioRunner>& scenario,
                const HudReads& reads, kelvane_ui::UserInterface& ui);

}  // namespace client::app
