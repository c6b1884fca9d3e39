#pragma once
// The one hook set every component has, and the records of the steps that
// call it. `Game`'s steps (`update`, `before_rendering`, `tick`) are each a
// table of duties, one row a duty, read top to bottom in the order of the
// step's duty list (update.cpp, frame.cpp):
//
//   constexpr std::array<Duty<TickStep>, N> TICK_DUTIES{
//       &Tuning::tick::mark_tuned,
//       &Play::tick::on_a_track,  // Goes::ends without a loaded track
//       ...};
//   run_duties(TICK_DUTIES, step);
//
// `Hooks<C>` is component `C`'s side of the six hooks: `update`,
// `before_rendering`, `tick`, `message`, `menu_action` and `leave`, each a
// set of that component's duties in that step (a component whose duties in
// one step fall apart in its order has more than one). The default set of
// every hook is empty, a component that has nothing to do in a step; a
// component's specialisation names its duties, and a row naming a duty the
// component does not have, or one of another step, does not compile.
//
// A duty answers whether its step goes on: `Goes::ends` ends the step
// there, as the duty lists' early ends do. Each duty takes its step's
// record and calls its component's own functions with the records they
// take; nothing below app/ sees `Game` or these records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "client/app/frame_records.hpp"
#include "client/app/game_fwd.hpp"
#include "client/app/screenshot.hpp"
#include "client/audio/game_audio.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/input_records.hpp"
#include "client/net/room_link.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/frame/frame_steps.hpp"
#include "client/session/session.hpp"
#include "client/session/track_arrival.hpp"
#include "client/settings/saving.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/track/track.hpp"
#include "game/wire/wire_input.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/scene/scene/container.hpp"

namespace client::account {
struct AccountRecords;
}

namespace client::app {

// Whether a step goes on after a duty.
enum class Goes : bool { ends = false, on = true };

// The update step: the game, the engine's context, the step's length, and
// what the sound hears, gathered once for the sound's duties.
struct UpdateStep {
    Game& game;
    kelvane_impl::engine::PluginContext& context;
    float dt = 0.0f;  // s
    std::optional<client::audio::SoundFacts> heard;
};

// A duty of the step `Step`.
template <class Step>
using Duty = Goes (*)(Step&);

// Runs `duties` in their order until one ends the step.
template <class Step, std::size_t N>
void run_duties(const std::array<Duty<Step>, N>& duties, Step& step) {
    for (const Duty<Step> duty : duties)
        if (duty(step) == Goes::ends) return;
}

// Every hook's duties, none.
struct NoDuties {
    struct update {};
    struct message {};
    struct menu_action {};
};

// Component `C`'s duties in each of the six hooks; a component that has
// none in a hook keeps `NoDuties`' empty set.
template <class C>
struct Hooks : NoDuties {};

// What belongs to no one subsystem and stays in app/: the graphics gate,
// the graphics in force and the window, the game's running time and app
// state, and the loaded track's gates of a tick.
struct GameOwn {};

template <>
struct Hooks<GameOwn> : NoDuties {
    struct update {
        static Goes graphics_gate(UpdateStep& step);
        static Goes graphics_step_down(UpdateStep& step);
        static Goes display_upkeep(UpdateStep& step);
        static Goes running_time(UpdateStep& step);
        static Goes exit_after(UpdateStep& step);
        static Goes app_state(UpdateStep& step);
        static Goes redraw(UpdateStep& step);
    };
};

template <>
struct Hooks<Screenshots> : NoDuties {
    struct update {
        static Goes hand_off(UpdateStep& step);
        static Goes interval(UpdateStep& step);
    };
};

// The frame's records and measuring: the PERF lines, the preloads, the
// settle frames, the frame measured and the due ticks.
template <>
struct Hooks<FrameRecords> : NoDuties {
    struct update {
        static Goes perf_lines(UpdateStep& step);
    };
};

template <>
struct Hooks<client::audio::GameAudio> : NoDuties {
    struct update {
        static Goes hear(UpdateStep& step);
        static Goes music(UpdateStep& step);
        static Goes greeting(UpdateStep& step);
        static Goes countdown_and_cues(UpdateStep& step);
        static Goes held_mixes(UpdateStep& step);
    };
};

template <>
struct Hooks<client::settings::SettingsSaving> : NoDuties {
    struct update {
        static Goes due_save(UpdateStep& step);
    };
};

template <>
struct Hooks<client::settings::tune_panel::TuningRecords> : NoDuties {
    struct update {
        static Goes panel(UpdateStep& step);
    };
};

template <>
struct Hooks<client::account::AccountRecords> : NoDuties {
    struct update {
        static Goes pump(UpdateStep& step);
        static Goes updater(UpdateStep& step);
    };
};

template <>
struct Hooks<client::session::TrackArrival> : NoDuties {
    struct update {
        static Goes arrival(UpdateStep& step);
    };
};

template <>
struct Hooks<client::net::RoomLink> : NoDuties {
    struct update {
        static Goes menu_status(UpdateStep& step);
        static Goes link(UpdateStep& step);
    };
};

template <>
struct Hooks<client::input::InputRecords> : NoDuties {
    struct update {
        static Goes menu_pads(UpdateStep& step);
        static Goes held_menu_key(UpdateStep& step);
        static Goes rumble(UpdateStep& step);
    };
};

template <>
struct Hooks<client::hud::HudRecords> : NoDuties {
    struct update {
        static Goes update_hud(UpdateStep& step);
    };
};

template <>
struct Hooks<client::scenario::ScenarioRunner> : NoDuties {
    struct update {
        static Goes mirror_frames(UpdateStep& step);
        static Goes hud_seen(UpdateStep& step);
    };
};

template <>
struct Hooks<client::session::Session> : NoDuties {
};

// The components by the short names the tables use.
using Own = Hooks<GameOwn>;
using Shots = Hooks<Screenshots>;
using Frame = Hooks<FrameRecords>;
using Sound = Hooks<client::audio::GameAudio>;
using Saving = Hooks<client::settings::SettingsSaving>;
using Tuning = Hooks<client::settings::tune_panel::TuningRecords>;
using Account = Hooks<client::account::AccountRecords>;
using Arrival = Hooks<client::session::TrackArrival>;
using Link = Hooks<client::net::RoomLink>;
using Inputs = Hooks<client::input::InputRecords>;
using Hud = Hooks<client::hud::HudRecords>;
using Scenario = Hooks<client::scenario::ScenarioRunner>;
using Play = Hooks<client::session::Session>;

}  // namespace client::app
