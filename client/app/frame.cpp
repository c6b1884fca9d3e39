// The client's frame and tick: `Game::before_rendering` runs the ticks real
// time calls for and places what the frame draws, `Game::tick` drives the
// player's run one tick. Each is a table of the components' duties in
// order (`FRAME_DUTIES`, `TICK_DUTIES`, over component_hooks.hpp's hook
// set); the duties call the session's steps (`session/frame/frame_steps.hpp`
// and the frame's placing), the input's, the sound's and the scripted run's.
#include "client/app/frame.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "client/app/component_hooks.hpp"
#include "client/app/display_upkeep.hpp"
#include "client/app/finish_in_game.hpp"
#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/app/upkeep.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/input/camera_keys.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/finish_path.hpp"
#include "client/session/frame/frame_steps.hpp"
#include "client/session/frame/hud_placement.hpp"
#include "client/session/frame/remote_cars.hpp"
#include "client/session/frame/scene_dressing.hpp"
#include "client/session/frame/track_effects.hpp"
#include "client/session/remote/session_remotes.hpp"
#include "client/session/session_flow.hpp"
#include "client/session/upload.hpp"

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

// The throttle the car waiting on the grid revs with.
float grid_throttle(const client::input::InputState& input) {
    return input.is_held(client::settings::Action::Throttle) ? 1.0f : input.pad_throttle;
}

client::audio::AudioOutput* audio_of(client::audio::GameAudio& sound) {
    return sound.audio_output ? &*sound.audio_output : nullptr;
}

// The scripted run's part in the frame's placing: the mirror box's
// choreography flies the camera while it runs, and a scenario judges the
// chase views.
client::session::PlacingHooks placing_hooks(std::optional<client::scenario::ScenarioRunner>& scenario,
                                            const GameHooks& game_hooks,
                                            std::chrono::steady_clock::time_point started_at,
                                            client::session::camera::CameraCheck& camera_check, double now) {
    client::session::PlacingHooks hooks;
    // Without a scenario nothing flies the camera or judges it, and a drawn
    // frame builds no callbacks.
    if (!scenario) return hooks;
    hooks.flown = [&scenario, &game_hooks,
                   started_at]() -> std::optional<client::session::camera::CameraShot> {
        const auto flown =
            scenario->mirror_camera(client::scenario::timeline_clock(game_hooks.monotonic(), started_at));
        if (flown)
            return client::session::camera::CameraShot{flown->eye, flown->target, flown->fov, flown->up,
                                                       0.0f};
        return std::nullopt;
    };
    hooks.judged = [&scenario, &camera_check, now] { scenario->chase_frame(camera_check, now); };
    return hooks;
}

// The scripted run's part in a tick's input: a scenario counts every tick
// and drives the live ones, and a room scenario's walk drives the harness's
// recording. Without a scenario there is none, so a tick of play builds no
// callbacks (these capture more than a function keeps without allocating).
TickScript tick_script(Game& game) {
    std::optional<client::scenario::ScenarioRunner>& scenario = game.scenario;
    if (!scenario) return {};
    const auto walker = [&game] {
        return client::app::walker(game.scenario, game.session, game.state == GameState::Playing,
                                   game.config.room_runs, game.inputs.input);
    };
    TickScript script{
        .drive = {},
        .walk = [walker](
                    bool restart_pressed) { return client::scenario::walk_input(walker(), restart_pressed); },
        .restart_refused = [walker] { client::scenario::restart_refused(walker()); }};
    if (game.session)
        script.drive = [&scenario, &session = game.session,
                        &car_params = game.tuning.car_params](game::sim::Controls sampled) {
            return scenario->drive(client::session::view_of(*session), car_params, sampled);
        };
    return script;
}

}  // namespace

void feed_perf(PerfCounters& perf, const frame::FrameDriver& driver, const frame::MeasuredFrame& measured) {
    perf.frame_ms = driver.frame_ms;
    if (measured.gap) perf.worst_ms = std::max(perf.worst_ms, *measured.gap);
    perf.hitches += measured.new_hitches;
}

TickSeen tick_seen(const client::session::BackdropSide& backdrop, const client::session::OwnRun& own,
                   const client::session::TrackDrawing& drawing, const client::session::RoomSide& room) {
    TickSeen seen{
        .idle = backdrop.on || own.race_closed_at.has_value(),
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

void dress_track(client::session::Session& session, kelvane_impl::scene::Scene& scene,
                 const client::session::camera::CameraRecords& cameras, client::audio::GameAudio& sound,
                 double now) {
    frame::dress_track(session, scene,
                       {now, cameras.camera, cameras.chase_camera.eye,
                        sound.audio_output ? &sound.audio_output->piece_links() : nullptr, sound.sound_tune});
}

void place_flags(client::hud::HudRecords& hud_records,
                 kelvane_impl::engine::UserInterfaceContainer& interfaces) {
    if (!hud_records.hud) return;
    frame::place_line_flags(*hud_records.hud, frame::hud_interface(interfaces, hud_records.ui));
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

// ---- the drawn frame's duties ----

namespace {

// The end of the frame, once the camera stands where it draws from.
void place_hud_of(Game& g, kelvane_impl::engine::PluginContext& context) {
    if (!g.scene) return;
    client::app::place_hud(g.hud_records, context.scenes[*g.scene], context.user_interfaces,
                           {.ghosts = g.session ? &g.session->ghosts : nullptr,
                            .shown = g.session ? client::session::shown_run(*g.session) : nullptr,
                            .shown_car = g.session ? client::session::shown_car(*g.session) : nullptr,
                            .playing = g.state == GameState::Playing,
                            .flags = g.account_records.account.flags,
                            .car_params = g.tuning.car_params,
                            .camera_node = g.cameras.camera,
                            .screen_size = g.inputs.window.screen_size,
                            .facts = g.scenario ? &g.scenario->facts.ghost_tag : nullptr,
                            .settings = g.settings});
}

// Whether the frame is drawn over a track: in play or behind the menu.
bool over_track(const Game& g) {
    return (g.state == GameState::Playing || g.state == GameState::MainMenu) && g.session && g.session->track;
}

}  // namespace

Goes Frame::before_rendering::preload(FrameStep& step) {
    Game& g = step.game;
    if (g.frame_records.preload_pending &&
        frame::preload_frame(step.context,
                             g.session && g.session->effects.wheel ? &*g.session->effects.wheel : nullptr,
                             g.hud_records.hud ? &*g.hud_records.hud : nullptr))
        g.frame_records.preload_pending = false;
    return Goes::on;
}

Goes Frame::before_rendering::settle_frames(FrameStep& step) {
    Game& g = step.game;
    frame::count_settle_frame(g.frame_records.settle_frames, g.session ? &g.session->countdown : nullptr,
                              g.now, g.frame_records.play_began_at);
    return Goes::on;
}

Goes Hud::before_rendering::flags(FrameStep& step) {
    client::app::place_flags(step.game.hud_records, step.context.user_interfaces);
    return Goes::on;
}

Goes Frame::before_rendering::measure(FrameStep& step) {
    Game& g = step.game;
    const bool over = over_track(g);
    // Only the menu's backdrop, drawing its recording, tells how fast the
    // game draws without the player.
    const bool sampled = over && g.state == GameState::MainMenu && g.session->backdrop.on &&
                         g.frame_records.settle_frames == 0;
    FrameRecords& records = g.frame_records;
    step.measured = frame::measure_drawn_frame(records.frame_driver, step.context, over, sampled,
                                               records.frame_cap ? records.frame_cap->load() : 0,
                                               [] { return client::app::load_average(); });
    client::app::feed_perf(records.perf, records.frame_driver, step.measured);
    return Goes::on;
}

Goes Play::before_rendering::over_track(FrameStep& step) {
    return client::app::over_track(step.game) ? Goes::on : Goes::ends;
}

// Behind the menu only the backdrop drives on; a paused run stands, and
// the ghost's tag over it goes.
Goes Play::before_rendering::behind_the_menu(FrameStep& step) {
    Game& g = step.game;
    if (g.state == GameState::Playing || g.session->backdrop.on) return Goes::on;
    if (g.session->run) place_hud_of(g, step.context);
    return Goes::ends;
}

Goes Play::before_rendering::start_hold(FrameStep& step) {
    Game& g = step.game;
    g.session->effects.water_rings.clear();
    frame::follow_room_hold(*g.session, g.now);
    return Goes::on;
}

Goes Frame::before_rendering::due_ticks(FrameStep& step) {
    Game& g = step.game;
    const bool holding = g.frame_records.settle_frames > 0 || g.session->countdown.until > g.now;
    // While held the car stands where its run put it, never between a tick
    // start of an earlier run and this one.
    if (holding) client::session::save_tick_start(*g.session);
    g.frame_records.frame_driver.run_due(
        step.rate, holding,
        [&g] {
            if (g.session) client::session::save_tick_start(*g.session);
            g.tick();
        },
        paced_instant(g.scenario, g.session->room, g.now));
    return Goes::on;
}

Goes Play::before_rendering::grid_revs(FrameStep& step) {
    Game& g = step.game;
    if (g.session)
        frame::rev_on_the_grid(*g.session, g.tuning.car_params, grid_throttle(g.inputs.input),
                               g.session_records.watch_replay.has_value(), step.rate, g.now,
                               audio_of(g.sound));
    return Goes::on;
}

// The other drivers' cars, once a drawn frame, toward network time;
// predicted ahead while a room race is live.
Goes Play::before_rendering::remote_runs(FrameStep& step) {
    Game& g = step.game;
    if (g.session && g.session->room.net)
        client::session::remote::step_remotes(
            *g.session, g.tuning.car_params, g.frame_records.frame_driver.clock.now(), step.rate,
            frame::remote_lead_of(*g.session, g.hud_records.standings ? &*g.hud_records.standings : nullptr,
                                  g.session_records.watch_replay.has_value(), step.rate),
            &g.sound.sound_tune);
    return Goes::on;
}

Goes Frame::before_rendering::physics_counters(FrameStep& step) {
    FrameRecords& records = step.game.frame_records;
    records.perf.physics_ms = records.frame_driver.physics_ms_avg;
    records.perf.physics_ticks = records.frame_driver.physics_ticks;
    return Goes::on;
}

// The mirror box hangs its ball before the camera is placed, which it may
// take over.
Goes Scenario::before_rendering::mirror_box(FrameStep& step) {
    Game& g = step.game;
    kelvane_impl::engine::PluginContext& context = step.context;
    if (g.scenario && g.scene && g.session)
        g.scenario->before_rendering(
            context.scenes[*g.scene], client::session::view_of(*g.session), g.tuning.car_params,
            scenario::timeline_clock(g.hooks.monotonic(), g.started_at), g.settings, [&g, &context] {
                session::repaint_local_car(g.session, g.session_records, g.settings,
                                           g.account_records.account, context.scenes[*g.scene],
                                           g.tuning.car_params);
            });
    return Goes::on;
}

// The car is drawn between its last two ticks and the camera follows it,
// through the start hold as well.
Goes Play::before_rendering::cars_and_camera(FrameStep& step) {
    Game& g = step.game;
    if (g.session)
        client::app::place_cars_and_camera(
            *g.session, g.scene ? &step.context.scenes[*g.scene] : nullptr, g.cameras, g.inputs,
            [&g, &step] {
                return frame_placing(g.config, g.settings, g.tuning.car_params, g.session_records,
                                     g.account_records, g.room_link, g.cameras, g.inputs, g.frame_records,
                                     g.sound, g.now, g.frame_records.frame_driver.tick_fraction,
                                     step.measured.step);
            },
            placing_hooks(g.scenario, g.hooks, g.started_at, g.cameras.camera_check, g.now));
    return Goes::on;
}

Goes Play::before_rendering::surfaces_drawn(FrameStep& step) {
    Game& g = step.game;
    if (g.session && g.scene && frame::watch_drawn(*g.session, step.context.scenes[*g.scene].graph) &&
        g.scenario)
        g.scenario->facts.surfaces.drawn(g.session->drawing.drawn->last);
    return Goes::on;
}

// The hologram groups take the car just followed and the ground under them
// before the life moves.
Goes Play::before_rendering::hologram_ground(FrameStep& step) {
    if (step.game.session) frame::sweep_frame_ground(*step.game.session);
    return Goes::on;
}

// The sky and the water on the frame's clock, the water with the rings the ticks raised.
Goes Play::before_rendering::clocks(FrameStep& step) {
    Game& g = step.game;
    if (g.session && g.scene) frame::dress_frame_clocks(*g.session, step.context.scenes[*g.scene], g.now);
    return Goes::on;
}

Goes Play::before_rendering::track_effects(FrameStep& step) {
    Game& g = step.game;
    if (g.session && g.scene)
        client::app::dress_track(*g.session, step.context.scenes[*g.scene], g.cameras, g.sound, g.now);
    return Goes::on;
}

// Last, once the camera stands where this frame draws from.
Goes Hud::before_rendering::place(FrameStep& step) {
    Game& g = step.game;
    if (g.session && g.session->run) place_hud_of(g, step.context);
    return Goes::on;
}

// The drawn frame's duties in their order; the frame ends early when it is
// not over a track, and behind the menu but for the backdrop.
constexpr auto FRAME_DUTIES = std::to_array<Duty<FrameStep>>({
    &Frame::before_rendering::preload,
    &Frame::before_rendering::settle_frames,
    &Hud::before_rendering::flags,
    &Frame::before_rendering::measure,
    &Play::before_rendering::over_track,
    &Play::before_rendering::behind_the_menu,
    &Play::before_rendering::start_hold,
    &Frame::before_rendering::due_ticks,
    &Play::before_rendering::grid_revs,
    &Play::before_rendering::remote_runs,
    &Frame::before_rendering::physics_counters,
    &Scenario::before_rendering::mirror_box,
    &Play::before_rendering::cars_and_camera,
    &Play::before_rendering::surfaces_drawn,
    &Play::before_rendering::hologram_ground,
    &Play::before_rendering::clocks,
    &Play::before_rendering::track_effects,
    &Hud::before_rendering::place,
});

Game::GameResult Game::before_rendering(PluginContext& context) {
    FrameStep step{.game = *this, .context = context, .rate = config.clock_rate.value_or(1), .measured = {}};
    run_duties(FRAME_DUTIES, step);
    return {};
}

// ---- the tick's duties ----

Goes Tuning::tick::mark_tuned(TickStep& step) {
    Game& g = step.game;
    if (!(g.tuning.car_params == g.tuning.stock_params) && g.session) g.session->own.tuned = true;
    return Goes::on;
}

Goes Play::tick::on_a_track(TickStep& step) {
    const Game& g = step.game;
    return g.session && g.session->track ? Goes::on : Goes::ends;
}

// In a room the car drives only while the room lets it, or while its
// finish is still awaited.
Goes Play::tick::room_lets_drive(TickStep& step) {
    const client::session::RoomSide& room = step.game.session->room;
    return room.status && !room.waiting_on_finish() ? Goes::ends : Goes::on;
}

Goes Play::tick::race_close(TickStep& step) {
    frame::note_race_close(*step.game.session);
    return Goes::on;
}

Goes Play::tick::has_run(TickStep& step) {
    client::session::Session& s = *step.game.session;
    if (!s.run) return Goes::ends;
    step.track = s.track;
    step.run = &*s.run;
    return Goes::on;
}

// The tick's wire input; a press that starts the run over ends the tick.
Goes Inputs::tick::input(TickStep& step) {
    Game& g = step.game;
    client::session::Session& s = *g.session;
    const std::optional<game::wire::WireInput> wire = client::app::tick_input(
        tick_seen(s.backdrop, s.own, s.drawing, s.room), s.notices, *step.run, g.inputs, g.settings,
        g.tuning.car_params, g.session_records.watch_replay, tick_script(g), g.now);
    if (!wire) {
        g.start_run();
        return Goes::ends;
    }
    step.wire = *wire;
    return Goes::on;
}

// The player's, the ghost's and the backdrop's runs stepped together; a
// run that starts over ends the tick.
Goes Play::tick::race_step(TickStep& step) {
    Game& g = step.game;
    client::session::Session& s = *g.session;
    step.before = frame::note_before_step(s, step.wire);
    step.runs = frame::ready_runs(s, g.tuning.car_params, *step.track, g.session_records.backdrop.shown_ear,
                                  g.sound.sound_tune);
    step.decoded = step.wire.decode();
    step.throttle = static_cast<float>(step.decoded.throttle.to_f64());
    if (frame::step_tick_runs(s, g.tuning.car_params, *step.track, step.decoded, step.runs)) {
        g.start_run();
        return Goes::ends;
    }
    return Goes::on;
}

Goes Play::tick::respawn(TickStep& step) {
    frame::after_respawn(*step.game.session, *step.run, step.before, step.wire);
    return Goes::on;
}

Goes Play::tick::wheel_effects(TickStep& step) {
    Game& g = step.game;
    frame::step_wheel_effects(*g.session, *step.run, *step.track, g.tuning.car_params, g.sound.sound_tune);
    return Goes::on;
}

// The scenario counts the tick, and its room walk hears of it.
Goes Scenario::tick::count(TickStep& step) {
    Game& g = step.game;
    if (g.scenario) g.scenario->tick(client::session::view_of(*g.session));
    client::scenario::walk_ticked(client::app::walker(g));
    return Goes::on;
}

Goes Play::tick::checkpoints(TickStep& step) {
    Game& g = step.game;
    client::session::finish_path::checkpoints(*g.session, g.now, *step.run, step.before.collected);
    return Goes::on;
}

Goes Play::tick::water_rings(TickStep& step) {
    Game& g = step.game;
    frame::ring_water(g.session->effects, *step.run, g.tuning.car_params, g.now);
    return Goes::on;
}

Goes Play::tick::backdrop_run(TickStep& step) {
    Game& g = step.game;
    frame::follow_backdrop_run(*g.session, *step.track, g.tuning.car_params,
                               g.session_records.backdrop.shown_ear, g.sound.sound_tune, step.runs);
    return Goes::on;
}

Goes Sound::tick::green_light(TickStep& step) {
    Game& g = step.game;
    if (frame::green_light_due(*g.session, *step.run, step.before) && !g.session_records.watch_replay) {
        g.sound.green_light();
        if (g.scenario) g.scenario->facts.voice.went(static_cast<float>(g.now));
    }
    return Goes::on;
}

Goes Play::tick::finish(TickStep& step) {
    Game& g = step.game;
    if (frame::finished_now(*g.session, *step.run, step.before)) client::app::finish_run(g, *step.track);
    return Goes::on;
}

Goes Play::tick::uploads(TickStep& step) {
    client::session::upload_tick(*step.game.session);
    return Goes::on;
}

// The finish path may have started the session over; the cues, the rumble
// and the car's sound follow the run this tick drove only while it is
// still the session's.
Goes Sound::tick::music_cues(TickStep& step) {
    Game& g = step.game;
    if (!g.session || !g.session->run) return Goes::on;
    frame::step_music_cues_of(g.frame_records.music_cues, *g.session, *step.track, *g.session->run,
                              g.sound.sound_tune, g.config.clock_rate.value_or(1), g.now);
    return Goes::on;
}

Goes Inputs::tick::rumble(TickStep& step) {
    Game& g = step.game;
    if (!g.session || !g.session->run) return Goes::on;
    const client::session::Session& s = *g.session;
    if (!s.backdrop.run && !s.backdrop.on)
        g.inputs.rumble.follow(*s.run, s.own.number, g.tuning.car_params, g.sound.sound_tune,
                               step.track->effect_zones);
    else
        g.inputs.rumble.rest();
    return Goes::on;
}

Goes Sound::tick::car_sound(TickStep& step) {
    Game& g = step.game;
    if (!g.session || !g.session->run) return Goes::on;
    const client::session::Session& s = *g.session;
    frame::sound_the_car(
        audio_of(g.sound), s.backdrop, *s.run, g.tuning.car_params, g.session_records.backdrop.shown_ear,
        {g.cameras.chase_camera.eye, g.settings.engine_volume, g.sound.sound_tune}, step.throttle);
    return Goes::on;
}

// One tick's duties in their order; the tick ends early off a track, while
// the room holds the car, without a run, and when the run starts over.
constexpr auto TICK_DUTIES = std::to_array<Duty<TickStep>>({
    &Tuning::tick::mark_tuned, &Play::tick::on_a_track,   &Play::tick::room_lets_drive,
    &Play::tick::race_close,   &Play::tick::has_run,      &Inputs::tick::input,
    &Play::tick::race_step,    &Play::tick::respawn,      &Play::tick::wheel_effects,
    &Scenario::tick::count,    &Play::tick::checkpoints,  &Play::tick::water_rings,
    &Play::tick::backdrop_run, &Sound::tick::green_light, &Play::tick::finish,
    &Play::tick::uploads,      &Sound::tick::music_cues,  &Inputs::tick::rumble,
    &Sound::tick::car_sound,
});

void Game::tick() {
    TickStep step(*this);
    run_duties(TICK_DUTIES, step);
}

}  // namespace client::app
