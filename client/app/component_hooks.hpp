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

// The drawn frame: the game, the engine's context, the clock's rate and
// the frame as measured.
struct FrameStep {
    Game& game;
    kelvane_impl::engine::PluginContext& context;
    std::uint32_t rate = 1;
    client::session::frame::MeasuredFrame measured{};
};

// One tick of play: the track, which stays for the whole tick whatever the
// finish path does, the player's run, its wire input and what the race
// step was handed.
struct TickStep {
    explicit TickStep(Game& ticked) : game(ticked) {}
    Game& game;
    std::shared_ptr<const game::track::Track> track;
    game::race::RunState* run = nullptr;
    game::wire::WireInput wire{};
    client::session::frame::BeforeStep before{};
    client::session::frame::TickRuns runs{};
    game::sim::CarInput decoded{};
    float throttle = 0.0f;
};

// Leaving a track: the game, the engine's scenes, and whether the track
// left was the player's own (not the menu's backdrop).
struct LeaveStep {
    Game& game;
    kelvane_impl::scene::SceneContainer& scenes;
    bool own_track = false;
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
    struct before_rendering {};
    struct tick {};
    struct message {};
    struct menu_action {};
    struct leave {};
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
    struct leave {
        static Goes menu_state(LeaveStep& step);
    };
};

template <>
struct Hooks<Screenshots> : NoDuties {};

// The frame's records and measuring: the PERF lines, the preloads, the
// settle frames, the frame measured and the due ticks.
template <>
struct Hooks<FrameRecords> : NoDuties {
    struct before_rendering {
        static Goes preload(FrameStep& step);
        static Goes settle_frames(FrameStep& step);
        static Goes measure(FrameStep& step);
        static Goes due_ticks(FrameStep& step);
        static Goes physics_counters(FrameStep& step);
    };
    struct leave {
        static Goes track_left(LeaveStep& step);
    };
};

template <>
struct Hooks<client::audio::GameAudio> : NoDuties {
    struct tick {
        static Goes green_light(TickStep& step);
        static Goes music_cues(TickStep& step);
        static Goes car_sound(TickStep& step);
    };
};

template <>
struct Hooks<client::settings::SettingsSaving> : NoDuties {};

template <>
struct Hooks<client::settings::tune_panel::TuningRecords> : NoDuties {
    struct tick {
        static Goes mark_tuned(TickStep& step);
    };
    struct leave {
        static Goes flush(LeaveStep& step);
    };
};

template <>
struct Hooks<client::account::AccountRecords> : NoDuties {
    struct leave {
        static Goes rank_cups(LeaveStep& step);
    };
};

template <>
struct Hooks<client::session::TrackArrival> : NoDuties {};

template <>
struct Hooks<client::net::RoomLink> : NoDuties {};

template <>
struct Hooks<client::input::InputRecords> : NoDuties {
    struct tick {
        static Goes input(TickStep& step);
        static Goes rumble(TickStep& step);
    };
    struct leave {
        static Goes let_go(LeaveStep& step);
    };
};

template <>
struct Hooks<client::hud::HudRecords> : NoDuties {
    struct before_rendering {
        static Goes flags(FrameStep& step);
        static Goes place(FrameStep& step);
    };
    struct leave {
        static Goes backdrop_loading(LeaveStep& step);
    };
};

template <>
struct Hooks<client::scenario::ScenarioRunner> : NoDuties {
    struct before_rendering {
        static Goes mirror_box(FrameStep& step);
    };
    struct tick {
        static Goes count(TickStep& step);
    };
};

template <>
struct Hooks<client::session::Session> : NoDuties {
    struct before_rendering {
        static Goes over_track(FrameStep& step);
        static Goes behind_the_menu(FrameStep& step);
        static Goes start_hold(FrameStep& step);
        static Goes grid_revs(FrameStep& step);
        static Goes remote_runs(FrameStep& step);
        static Goes cars_and_camera(FrameStep& step);
        static Goes surfaces_drawn(FrameStep& step);
        static Goes hologram_ground(FrameStep& step);
        static Goes clocks(FrameStep& step);
        static Goes track_effects(FrameStep& step);
    };
    struct tick {
        static Goes on_a_track(TickStep& step);
        static Goes room_lets_drive(TickStep& step);
        static Goes race_close(TickStep& step);
        static Goes has_run(TickStep& step);
        static Goes race_step(TickStep& step);
        static Goes respawn(TickStep& step);
        static Goes wheel_effects(TickStep& step);
        static Goes checkpoints(TickStep& step);
        static Goes water_rings(TickStep& step);
        static Goes backdrop_run(TickStep& step);
        static Goes finish(TickStep& step);
        static Goes uploads(TickStep& step);
    };
    struct leave {
        static Goes end_session(LeaveStep& step);
    };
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
