// The client's frame and tick: `Game::before_rendering` runs the ticks real
// time calls for and places what the frame draws, `Game::tick` drives the
// player's run one tick. Each reads as the list of its steps in order; the
// steps are the session's (`session/frame/frame_steps.hpp` and the frame's
// placing), the input's and the scripted run's.
#include "client/app/frame.hpp"

#include <optional>

#include "client/app/finish_in_game.hpp"
#include "client/app/game.hpp"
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
TickScript tick_script(std::optional<client::scenario::ScenarioRunner>& scenario,
                       const std::optional<client::session::Session>& session, const GameState& state,
                       const ClientConfig& config, client::input::InputRecords& inputs,
                       const game::sim::car::CarParams& car_params) {
    if (!scenario) return {};
    const auto walker = [&] {
        return client::app::walker(scenario, session, state == GameState::Playing, config.room_runs,
                                   inputs.input);
    };
    TickScript script{
        .drive = {},
        .walk = [walker](
                    bool restart_pressed) { return client::scenario::walk_input(walker(), restart_pressed); },
        .restart_refused = [walker] { client::scenario::restart_refused(walker()); }};
    if (session)
        script.drive = [&scenario, &session, &car_params](game::sim::Controls sampled) {
            return scenario->drive(client::scenario::session_seen(&*session), car_params, sampled);
        };
    return script;
}

}  // namespace

void feed_perf(PerfCounters& perf, const frame::FrameDriver& driver, const frame::MeasuredFrame& measured) {
    perf.frame_ms = driver.frame_ms;
    if (measured.gap) perf.worst_ms = std::max(perf.worst_ms, *measured.gap);
    perf.hitches += measured.new_hitches;
}

std::optional<game::wire::WireInput> tick_input(client::session::Session& s, const game::race::RunState& run,
                                                client::input::InputRecords& inputs,
                                                const client::settings::GameSettings& settings,
                                                const game::sim::car::CarParams& car_params,
                                                const std::optional<game::race::Replay>& watch_replay,
                                                const TickScript& script, double now) {
    const bool idle = s.backdrop.on || s.own.race_closed_at.has_value();
    const bool live = !idle && !watch_replay;
    game::sim::Controls sampled{};
    // While the player flies the free camera the driving keys fly it, and
    // the car is left to come to rest.
    const bool flying =
        s.drawing.aerial_view && s.drawing.aerial_view->view == client::session::camera::VIEW_FREE;
    if (live) sampled = inputs.input.sample(settings, car_params, run, flying);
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
    std::optional<game::wire::messages::RoomPhase> room_phase;
    if (s.room.room_state) room_phase = s.room.room_state->first.phase;
    switch (frame::apply_restart_rules(wire, room_phase, run.phase, run.ticks)) {
        case frame::RestartPress::StartOver:
            return std::nullopt;
        case frame::RestartPress::BackToStart:
            frame::show_back_to_start(s.notices, now);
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

void cues_and_sound(FrameRecords& frame_records, client::input::InputRecords& inputs,
                    client::session::SessionRecords& session_records, client::audio::GameAudio& sound,
                    const client::session::Session& s, const game::track::Track& track,
                    const game::race::RunState& run, const game::sim::car::CarParams& car_params,
                    const client::session::camera::CameraRecords& cameras, float engine_volume,
                    std::uint32_t rate, double now, float throttle) {
    frame::step_music_cues_of(frame_records.music_cues, s, track, run, sound.sound_tune, rate, now);
    if (!s.backdrop.run && !s.backdrop.on)
        inputs.rumble.follow(run, s.own.number, car_params, sound.sound_tune, track.effect_zones);
    else
        inputs.rumble.rest();
    frame::sound_the_car(audio_of(sound), s.backdrop, run, car_params, session_records.backdrop.shown_ear,
                         {cameras.chase_camera.eye, engine_volume, sound.sound_tune}, throttle);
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
    if (placing.session) {
        std::optional<std::string> label;
        if (placing.playing) label = frame::ghost_tag_label(placing.session->ghosts, placing.flags);
        const float body_top = static_cast<float>(placing.car_params.body_max().y.to_f64());
        sight = frame::ghost_tag_sight(placing.session->ghosts, std::move(label),
                                       {camera, graph, placing.camera_node, placing.screen_size}, body_top);
    }
    frame::place_ghost_tag(*hud_records.hud, ui, sight, hud_records.ghost_tag_shown, placing.facts);
    // The shown car, as the HUD's update step picks it.
    if (placing.session && placing.session->run) {
        const client::session::Session& s = *placing.session;
        const game::race::RunState& shown = s.backdrop.run ? *s.backdrop.run : *s.run;
        hud_records.show_frame_speed(ui, static_cast<float>(shown.car.forward_speed().to_f64()),
                                     placing.speed_unit);
    }
}

}  // namespace client::app

namespace client::app {

Game::GameResult Game::before_rendering(PluginContext& context) {
    namespace frame = client::session::frame;
    const std::uint32_t rate = config.clock_rate.value_or(1);
    // The end of the frame, once the camera stands where it draws from.
    const auto place_hud = [&] {
        if (!scene) return;
        client::app::place_hud(hud_records, context.scenes[*scene], context.user_interfaces,
                               {.session = session ? &*session : nullptr,
                                .playing = state == GameState::Playing,
                                .flags = account_records.account.flags,
                                .car_params = tuning.car_params,
                                .camera_node = cameras.camera,
                                .screen_size = inputs.window.screen_size,
                                .facts = scenario ? &scenario->facts.ghost_tag : nullptr,
                                .speed_unit = settings.speed_unit});
    };
    if (frame_records.preload_pending &&
        frame::preload_frame(context, session && session->effects.wheel ? &*session->effects.wheel : nullptr,
                             hud_records.hud ? &*hud_records.hud : nullptr))
        frame_records.preload_pending = false;
    frame::count_settle_frame(frame_records.settle_frames, session ? &session->countdown : nullptr, now,
                              frame_records.play_began_at);
    client::app::place_flags(hud_records, context.user_interfaces);
    const bool over_track =
        (state == GameState::Playing || state == GameState::MainMenu) && session && session->track;
    // Only the menu's backdrop, drawing its recording, tells how fast the
    // game draws without the player.
    const bool sampled = over_track && state == GameState::MainMenu && session->backdrop.on &&
                         frame_records.settle_frames == 0;
    const frame::MeasuredFrame measured =
        frame::measure_drawn_frame(frame_records.frame_driver, context, over_track, sampled,
                                   frame_records.frame_cap ? frame_records.frame_cap->load() : 0,
                                   [] { return client::app::load_average(); });
    client::app::feed_perf(frame_records.perf, frame_records.frame_driver, measured);
    if (!over_track) return {};
    // Behind the menu only the backdrop drives on; a paused run stands, and
    // the ghost's tag over it goes.
    if (state != GameState::Playing && !session->backdrop.on) {
        if (session->run) place_hud();
        return {};
    }
    session->effects.water_rings.clear();
    frame::follow_room_hold(*session, now);
    const bool holding = frame_records.settle_frames > 0 || session->countdown.until > now;
    // While held the car stands where its run put it, never between a tick
    // start of an earlier run and this one.
    if (holding) client::session::save_tick_start(*session);
    frame_records.frame_driver.run_due(
        rate, holding,
        [this] {
            if (session) client::session::save_tick_start(*session);
            tick();
        },
        paced_instant(scenario, session->room, now));
    if (session)
        frame::rev_on_the_grid(*session, tuning.car_params, grid_throttle(inputs.input),
                               session_records.watch_replay.has_value(), rate, now, audio_of(sound));
    // The other drivers' cars, once a drawn frame, toward network time;
    // predicted ahead while a room race is live.
    if (session && session->room.net)
        client::session::remote::step_remotes(
            *session, tuning.car_params, frame_records.frame_driver.clock.now(), rate,
            frame::remote_lead_of(*session, hud_records.standings ? &*hud_records.standings : nullptr,
                                  session_records.watch_replay.has_value(), rate),
            &sound.sound_tune);
    frame_records.perf.physics_ms = frame_records.frame_driver.physics_ms_avg;
    frame_records.perf.physics_ticks = frame_records.frame_driver.physics_ticks;
    // The mirror box hangs its ball before the camera is placed, which it
    // may take over.
    if (scenario && scene && session)
        scenario->before_rendering(
            context.scenes[*scene], client::scenario::session_seen(&*session), tuning.car_params,
            scenario::timeline_clock(hooks.monotonic(), started_at), settings, [this, &context] {
                session::repaint_local_car(session, session_records, settings, account_records.account,
                                           context.scenes[*scene], tuning.car_params);
            });
    // The car is drawn between its last two ticks and the camera follows it,
    // through the start hold as well.
    if (session)
        client::app::place_cars_and_camera(
            *session, scene ? &context.scenes[*scene] : nullptr, cameras, inputs,
            [&] {
                return frame_placing(config, settings, tuning.car_params, session_records, account_records,
                                     room_link, cameras, inputs, frame_records, sound, now,
                                     frame_records.frame_driver.tick_fraction, measured.step);
            },
            placing_hooks(scenario, hooks, started_at, cameras.camera_check, now));
    if (session && scene && frame::watch_drawn(*session, context.scenes[*scene].graph) && scenario)
        scenario->facts.surfaces.drawn(session->drawing.drawn->last);
    // The hologram groups take the car just followed and the ground under
    // them before the life moves.
    if (session) frame::sweep_frame_ground(*session);
    // The sky and the water on the frame's clock, the water with the rings the ticks raised.
    if (session && scene) frame::dress_frame_clocks(*session, context.scenes[*scene], now);
    if (session && scene) client::app::dress_track(*session, context.scenes[*scene], cameras, sound, now);
    // Last, once the camera stands where this frame draws from.
    if (session && session->run) place_hud();
    return {};
}

void Game::tick() {
    namespace frame = client::session::frame;
    if (!(tuning.car_params == tuning.stock_params) && session) session->own.tuned = true;
    if (!session || !session->track) return;
    session::Session& s = *session;
    if (s.room.status && !s.room.waiting_on_finish()) return;
    frame::note_race_close(s);
    if (!s.run) return;
    // The track stays for the whole tick, whatever the finish path does.
    const std::shared_ptr<const game::track::Track> track = s.track;
    game::race::RunState& run = *s.run;
    const std::optional<game::wire::WireInput> wire = client::app::tick_input(
        s, run, inputs, settings, tuning.car_params, session_records.watch_replay,
        tick_script(scenario, session, state, config, inputs, tuning.car_params), now);
    if (!wire) {
        start_run();
        return;
    }
    const frame::BeforeStep before = frame::note_before_step(s, *wire);
    frame::TickRuns runs =
        frame::ready_runs(s, tuning.car_params, *track, session_records.backdrop.shown_ear, sound.sound_tune);
    const game::sim::CarInput decoded = wire->decode();
    const float throttle = static_cast<float>(decoded.throttle.to_f64());
    if (frame::step_tick_runs(s, tuning.car_params, *track, decoded, runs)) {
        start_run();
        return;
    }
    frame::after_respawn(s, run, before, *wire);
    frame::step_wheel_effects(s, run, *track, tuning.car_params, sound.sound_tune);
    if (scenario) scenario->tick(client::scenario::session_seen(&s));
    client::scenario::walk_ticked(client::app::walker(*this));
    client::session::finish_path::checkpoints(*session, now, run, before.collected);
    frame::ring_water(s.effects, run, tuning.car_params, now);
    frame::follow_backdrop_run(s, *track, tuning.car_params, session_records.backdrop.shown_ear,
                               sound.sound_tune, runs);
    if (frame::green_light_due(s, run, before) && !session_records.watch_replay) {
        sound.green_light();
        if (scenario) scenario->facts.voice.went(static_cast<float>(now));
    }
    if (frame::finished_now(s, run, before)) client::app::finish_run(*this, *track);
    client::session::upload_tick(s);
    // The finish path may have started the session over; the cues follow
    // the run this tick drove only while it is still the session's.
    if (session && session->run)
        client::app::cues_and_sound(frame_records, inputs, session_records, sound, *session, *track,
                                    *session->run, tuning.car_params, cameras, settings.engine_volume,
                                    config.clock_rate.value_or(1), now, throttle);
}

}  // namespace client::app
