// The client's frame: `run_frame` (which `Game::before_rendering` hands the
// game's records) runs the ticks real time calls for (`run_tick`,
// app/tick.cpp) and places what the frame draws.
// It is a table of rows of the components' duties in order (`FRAME_ROWS`,
// `common/step_rows.hpp`), each taking its records; the duties call the
// session's steps (`session/frame/frame_steps.hpp` and the frame's
// placing), the input's, the sound's and the scripted run's. The tick's
// input (`tick_input`) is here too.
#include "client/app/frame.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "client/app/display_upkeep.hpp"
#include "client/app/flows.hpp"
#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/app/upkeep.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/hud/frame_rows.hpp"
#include "client/input/camera_keys.hpp"
#include "client/input/frame_rows.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/frame_rows.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/frame/frame_rows.hpp"
#include "client/session/frame/frame_steps.hpp"
#include "client/session/frame/hud_placement.hpp"
#include "client/session/frame/remote_cars.hpp"
#include "client/session/frame/scene_dressing.hpp"
#include "client/session/frame/track_effects.hpp"
#include "client/session/of_session.hpp"
#include "client/session/remote/session_remotes.hpp"
#include "client/session/session_flow.hpp"
#include "common/step_rows.hpp"

namespace client::app {

namespace frame = client::session::frame;

namespace {

// A scenario that judges the announcer keeps its solo race on the client's
// clock, on which the lines are heard and the key script waits: a game
// drawing too slowly for the update steps to keep real time (under 30
// frames a second) slows its race with them, so the start, the green light
// and the finish fall where they fall at full speed. A room's race keeps
// the room's time.
std::optional<frame::Instant> paced_instant(const std::optional<client::scenario::ScenarioRunner>& scenario,
                                            const client::session::RoomSide& room, double now) {
    if (scenario && scenario->scenario.asserts(client::scenario::AssertionKind::Voice) && !room.net)
        return frame::client_instant(now);
    return std::nullopt;
}

client::audio::AudioOutput* audio_of(client::audio::GameAudio& sound) {
    return sound.audio_output ? &*sound.audio_output : nullptr;
}

// The scripted run's part in the frame's placing: the mirror box's
// choreography flies the camera while it runs, and a scenario judges the
// chase views.
client::session::PlacingHooks placing_hooks(std::optional<client::scenario::ScenarioRunner>& scenario,
                                            const client::scenario::TimelineStart& timeline,
                                            client::session::camera::CameraCheck& camera_check, double now) {
    client::session::PlacingHooks hooks;
    // Without a scenario nothing flies the camera or judges it, and a drawn
    // frame builds no callbacks.
    if (!scenario) return hooks;
    hooks.flown = [&scenario, &timeline]() -> std::optional<client::session::camera::CameraShot> {
        const auto flown = scenario->mirror_camera(timeline.clock());
        if (flown)
            return client::session::camera::CameraShot{flown->eye, flown->target, flown->fov, flown->up,
                                                       0.0f};
        return std::nullopt;
    };
    hooks.judged = [&scenario, &camera_check, now] { scenario->chase_frame(camera_check, now); };
    return hooks;
}

}  // namespace

void feed_perf(PerfCounters& perf, const frame::FrameDriver& driver, const frame::MeasuredFrame& measured) {
    perf.frame_ms = driver.frame_ms;
    if (measured.gap) perf.worst_ms = std::max(perf.worst_ms, *measured.gap);
    perf.hitches += measured.new_hitches;
}

TickSeen tick_seen(const client::session::BackdropSide& backdrop, const client::session::ThisRun& this_run,
                   const client::session::TrackDrawing& drawing, const client::session::RoomSide& room) {
    TickSeen seen{
        .idle = backdrop.on || this_run.race_closed_at.has_value(),
        // While the player flies the free camera the driving keys
        // fly it, and the car is left to come to rest.
        .flying = drawing.aerial_view && drawing.aerial_view->view == client::session::camera::VIEW_FREE,
        .room_phase = std::nullopt};
    if (room.room_state) seen.room_phase = room.room_state->first.phase;
    return seen;
}

std::optional<game::wire::WireInput> tick_input(const TickSeen& seen, client::session::Notices& notices,
                                                const game::race::RunState& run,
                                                client::input::InputRecords& inputs,
                                                const client::settings::GameSettings& settings,
                                                const game::sim::car::CarParams& car_params,
                                                const std::optional<game::race::Replay>& watch_replay,
                                                const TickScript& script, double now) {
    const bool idle = seen.idle;
    const bool live = !idle && !watch_replay;
    game::sim::Controls sampled{};
    if (live) sampled = inputs.input.sample(settings, car_params, run, seen.flying);
    // A scenario counts every tick and drives the live ones.
    const game::sim::Controls driven = script.drive ? script.drive(sampled) : sampled;
    game::wire::WireInput wire{};
    if (live) {
        wire = driven.to_wire();
        // A room scenario's walk drives the harness's recording, restart
        // presses and all: the walk presses Restart as the player would, so
        // the press is the player's input, which the room scenario's parked
        // driver does not pass on.
        if (script.walk)
            if (const auto walked = script.walk(driven.flag_4 || sampled.flag_4)) wire = *walked;
    } else if (!idle) {
        wire = frame::input_at(watch_replay->inputs, run.ticks);
        if (inputs.input.take(client::settings::Action::Restart)) wire.bytes[6] |= frame::RESTART_BIT;
    }
    switch (frame::apply_restart_rules(wire, seen.room_phase, run.phase, run.ticks)) {
        case frame::RestartPress::StartOver:
            return std::nullopt;
        case frame::RestartPress::BackToStart:
            frame::show_back_to_start(notices, now);
            if (script.restart_refused) script.restart_refused();
            // The tick that puts the car back on the start line is the first
            // the walk holds it there before its recording drives it again.
            if (live && script.walk) {
                if (const auto walked = script.walk(false)) {
                    wire = *walked;
                    wire.bytes[6] |= frame::BACK_TO_START_BIT;
                }
            }
            break;
        default:
            break;
    }
    return wire;
}

client::session::CameraSetup camera_setup(const ClientConfig& config,
                                          const client::settings::GameSettings& settings,
                                          const client::session::camera::CameraRecords& cameras,
                                          const client::input::InputRecords& inputs) {
    client::session::CameraSetup setup;
    setup.mode = cameras.camera_mode;
    setup.fov_degrees = settings.fov_degrees;
    setup.shake_on = config.camera_shake.value_or(settings.camera_shake);
    if (const auto& around = config.orbit_around)
        setup.orbit_around =
            client::session::camera::OrbitPoint{{around->centre[0], around->centre[1], around->centre[2]},
                                                around->radius,
                                                around->height_share,
                                                around->hold_angle_deg};
    setup.screen = inputs.window.screen_size;
    // A borderless window at a resolution of its own draws the scene at that
    // size and stretches it over the window (`display_upkeep`).
    const float window_height = std::max(setup.screen.y, 0.0f);
    setup.drawn_height = window_height * render_scale(settings.borderless, config.resolution.has_value(),
                                                      config.background_window, settings.resolution.height,
                                                      static_cast<std::uint32_t>(window_height));
    setup.driving = client::input::at_the_wheel(inputs.input);
    setup.free = client::input::free_camera_input(inputs.input);
    return setup;
}

client::session::FramePlacing frame_placing(
    const ClientConfig& config, const client::settings::GameSettings& settings,
    const game::sim::car::CarParams& car_params, const client::session::SessionRecords& session_records,
    const client::account::AccountRecords& account_records, const client::net::RoomLink& room_link,
    const client::session::camera::CameraRecords& cameras, const client::input::InputRecords& inputs,
    const FrameRecords& frame_records, client::audio::GameAudio& sound, double now, float alpha, float dt) {
    return {.looks = {car_params, session_records.local_appearance, account_records.account.username(),
                      room_link.room, settings.speed_unit},
            .camera = camera_setup(config, settings, cameras, inputs),
            .camera_node = cameras.camera,
            .now = now,
            .network_now = frame_records.frame_driver.clock.now(),
            .rate = config.clock_rate.value_or(1),
            .show_booster = config.show_booster,
            .dressing = {config.sun_orbit, !config.no_fog},
            .audio = audio_of(sound),
            .alpha = alpha,
            .dt = dt};
}

void place_hud(client::hud::HudRecords& hud_records, kelvane_impl::scene::Scene& scene,
               kelvane_impl::engine::UserInterfaceContainer& interfaces, const HudPlacing& placing) {
    kelvane_impl::scene::graph::Graph& graph = scene.graph;
    const kelvane_impl::scene::camera::Camera& camera =
        frame::frame_camera(graph, placing.camera_node, placing.screen_size);
    if (!hud_records.hud) return;
    client::hud::UserInterface& ui = frame::hud_interface(interfaces, hud_records.ui);
    std::optional<frame::TagSight> sight;
    if (placing.ghosts) {
        std::optional<common::OwnText> label;
        if (placing.playing) label = frame::ghost_tag_label(*placing.ghosts, placing.flags);
        const float body_top = static_cast<float>(placing.car_params.body_max().y.to_f64());
        sight = frame::ghost_tag_sight(*placing.ghosts, std::move(label),
                                       {camera, graph, placing.camera_node, placing.screen_size}, body_top);
    }
    frame::place_ghost_tag(*hud_records.hud, ui, sight, hud_records.ghost_tag_shown, placing.facts);
    // The shown car, as the HUD's update step picks it.
    if (placing.shown)
        hud_records.show_frame_tach(ui, placing.screen_size, placing.shown->car,
                                    tach_range(placing.car_params, placing.shown_car), placing.settings);
}

}  // namespace client::app

namespace client::app {

// ---- the drawn frame's rows ----

// The rows' duties, their records' short names and the table, in a
// namespace of their own: nothing here reaches the tick's code.
namespace frame_rows {

namespace steps = common::steps;
using client::session::Session;
using client::session::frame::ClockRate;
using client::session::frame::FrameNow;
using client::session::frame::FrameScene;
using client::session::frame::FrameShown;
using kelvane_impl::engine::UserInterfaceContainer;

// The frame records' rows: the GPU's preload, the settle frames, the
// measuring, the due ticks and the physics' counters.

void preload(FrameRecords& records, kelvane_impl::engine::PluginContext& context,
             client::session::OfSession<client::session::Effects> effects,
             const client::hud::HudRecords& hud_records) {
    if (records.preload_pending &&
        frame::preload_frame(context, effects && effects->wheel ? &*effects->wheel : nullptr,
                             hud_records.hud ? &*hud_records.hud : nullptr))
        records.preload_pending = false;
}

void settle_frames(FrameRecords& records, client::session::OfSession<client::session::Countdown> countdown,
                   FrameNow now) {
    frame::count_settle_frame(records.settle_frames, countdown.get(), now.s, records.play_began_at);
}

// Every drawn frame is measured, before the gate that ends a frame not over
// a track: the gap between two frames over a track is what the driver reads.
// Always an answer: the rows after it take the frame's step from it.
std::optional<frame::MeasuredFrame> measure(FrameRecords& records,
                                            const kelvane_impl::engine::PluginContext& context,
                                            const FrameShown& shown, session::SessionSeen session) {
    const session::SessionView seen = session.view();
    const bool over = frame::over_track(shown, seen);
    // Only the menu's backdrop, drawing its recording, tells how fast the
    // game draws without the player.
    const bool sampled = over && shown.main_menu && seen.backdrop && records.settle_frames == 0;
    const frame::MeasuredFrame measured = frame::measure_drawn_frame(
        records.frame_driver, context, over, sampled, records.frame_cap ? records.frame_cap->load() : 0,
        [] { return client::app::load_average(); });
    client::app::feed_perf(records.perf, records.frame_driver, measured);
    return measured;
}

// The ticks real time calls for, through the hand the frame's gathering
// gives; each tick's start poses saved just before it. While held the car
// stands where its run put it, never between a tick start of an earlier run
// and this one. A run held by its countdown starts where the countdown
// ended, not at the last frame that held it.
void due_ticks(FrameRecords& records, Session& session, FrameNow now, ClockRate rate,
               const std::optional<client::scenario::ScenarioRunner>& scenario, const PlayTick& play_tick) {
    const bool holding = records.settle_frames > 0 || session.this_run.countdown.until > now.s;
    if (holding) client::session::save_tick_start(session);
    const double until = session.this_run.countdown.until;
    const double hold_ended_ago = until > 0.0 ? now.s - until : 0.0;
    records.frame_driver.run_due(
        rate.rate, holding,
        [&session, &play_tick] {
            client::session::save_tick_start(session);
            play_tick.run();
        },
        paced_instant(scenario, session.room, now.s), hold_ended_ago);
}

void physics_counters(FrameRecords& records) {
    records.perf.physics_ms = records.frame_driver.physics_ms_avg;
    records.perf.physics_ticks = records.frame_driver.physics_ticks;
}

// The car is drawn between its last two ticks and the camera follows it,
// through the start hold as well; the scenario's mirror box may fly it.
void cars_and_camera(Session& session, const FrameScene& scene,
                     client::session::camera::CameraRecords& cameras, client::input::InputRecords& inputs,
                     const frame::MeasuredFrame& measured, const ClientConfig& config,
                     const client::settings::GameSettings& settings,
                     const client::settings::tune_panel::TuningRecords& tuning,
                     const client::session::SessionRecords& session_records,
                     const client::account::AccountRecords& account_records,
                     const client::net::RoomLink& room_link, const FrameRecords& frame_records,
                     client::audio::GameAudio& sound, FrameNow now,
                     std::optional<client::scenario::ScenarioRunner>& scenario,
                     const client::scenario::TimelineStart& timeline) {
    client::app::place_cars_and_camera(
        session, scene.scene(), cameras, inputs,
        [&] {
            return frame_placing(config, settings, tuning.car_params, session_records, account_records,
                                 room_link, cameras, inputs, frame_records, sound, now.s,
                                 frame_records.frame_driver.tick_fraction, measured.step);
        },
        placing_hooks(scenario, timeline, cameras.camera_check, now.s));
}

// The HUD's placing over the run, once the camera stands where the frame
// draws from: the ghost's tag and the shown car's tachometer. Nothing
// without the game's scene.
void place_frame_hud(client::hud::HudRecords& hud_records, const FrameScene& scene,
                     UserInterfaceContainer& interfaces, Session& session, const FrameShown& shown,
                     const client::account::AccountRecords& account_records,
                     const client::settings::tune_panel::TuningRecords& tuning,
                     const client::session::camera::CameraRecords& cameras,
                     const client::input::InputRecords& inputs,
                     std::optional<client::scenario::ScenarioRunner>& scenario,
                     const client::settings::GameSettings& settings) {
    kelvane_impl::scene::Scene* drawn = scene.scene();
    if (drawn == nullptr) return;
    client::app::place_hud(hud_records, *drawn, interfaces,
                           {.ghosts = &session.ghosts,
                            .shown = client::session::shown_run(session),
                            .shown_car = client::session::shown_car(session),
                            .playing = shown.playing,
                            .flags = account_records.account.flags,
                            .car_params = tuning.car_params,
                            .camera_node = cameras.camera,
                            .screen_size = inputs.window.screen_size,
                            .facts = scenario ? &scenario->facts.ghost_tag : nullptr,
                            .settings = settings});
}

using steps::gate;
using steps::row;
using ScenarioSlot = std::optional<scenario::ScenarioRunner>;
using SessionSlot = std::optional<Session>;
using TuningRecords = settings::tune_panel::TuningRecords;

// The HUD placed over the run the gate above it found.
constexpr auto PLACE_HUD = row<&place_frame_hud>;

// The drawn frame's rows in their order, one a line. The frame ends early
// when it is not over a track (`on_the_track`, which hands the rows after
// it the session and its own records) and behind the menu but for the backdrop; a paused run's HUD
// is placed first.
// clang-format off
constexpr auto FRAME_ROWS = steps::rows(
    row<&preload>,
    row<&settle_frames>,
    row<&hud::place_flags>,
    gate<&measure>,  // hands on the `MeasuredFrame`
    gate<&frame::on_the_track>,  // hands on the `Session` and its own records
    steps::rows(gate<&frame::paused_run>, PLACE_HUD),
    row<&frame::behind_the_menu>,
    row<&frame::start_hold>,
    row<&due_ticks>,
    gate<&input::grid_throttle>,  // hands on the `GridThrottle`
    row<&frame::grid_revs>,
    row<&frame::remote_runs>,
    row<&physics_counters>,
    row<&scenario::mirror_box>,
    row<&cars_and_camera>,
    row<&scenario::surfaces_drawn>,
    row<&frame::sweep_frame_ground>,  // the holograms' ground, before the life moves
    row<&frame::clocks>,
    row<&frame::track_effects>,
    steps::rows(gate<&frame::run_of>, PLACE_HUD));
// clang-format on

}  // namespace frame_rows

// The frame's gathering: the records once, and the plain values the rows
// take; the frame driver runs the tick through a hand over the tick's records.
void run_frame(const Framing& r, kelvane_impl::engine::PluginContext& context, Now now,
               StartedAt started_at) {
    using namespace frame_rows;
    const GameState state = r.get<GameState>();
    FrameRecords& frame_records = r.get<FrameRecords>();
    FrameNow at{now.s};
    ClockRate rate{r.get<ClientConfig>().clock_rate.value_or(1)};
    FrameShown shown{.playing = state == GameState::Playing, .main_menu = state == GameState::MainMenu};
    FrameScene drawn{r.get<SceneSlot>(), context.scenes};
    scenario::TimelineStart timeline{r.get<GameHooks>().monotonic, started_at.at};
    const Ticking ticking(r);
    PlayTick play_tick{[&ticking, now] { run_tick(ticking, now); }};
    steps::run(FRAME_ROWS, steps::Records{context,
                                          context.user_interfaces,
                                          frame_records,
                                          frame_records.frame_driver,
                                          r.get<SessionSlot>(),
                                          r.get<hud::HudRecords>(),
                                          r.get<ScenarioSlot>(),
                                          r.get<TuningRecords>(),
                                          r.get<input::InputRecords>(),
                                          r.get<session::SessionRecords>(),
                                          r.get<audio::GameAudio>(),
                                          r.get<session::camera::CameraRecords>(),
                                          r.get<ClientConfig>(),
                                          r.get<settings::GameSettings>(),
                                          r.get<account::AccountRecords>(),
                                          r.get<net::RoomLink>(),
                                          at,
                                          rate,
                                          shown,
                                          drawn,
                                          timeline,
                                          play_tick});
}

Game::GameResult Game::before_rendering(PluginContext& context) {
    run_frame(game_records(*this), context, Now{now}, StartedAt{started_at});
    return {};
}

}  // namespace client::app
