// The client's frame and tick: `Game::before_rendering` runs the ticks real
// time calls for and places what the frame draws, `Game::tick` drives the
// player's run one tick. Each reads as the list of its steps in order; the
// steps are the session's (`session/frame/frame_steps.hpp` and the frame's
// placing), the input's and the scripted run's.
#include "client/app/frame.hpp"

#include <optional>

#include "client/app/finish_in_game.hpp"
#include "client/app/game.hpp"
#include "client/app/sound_upkeep.hpp"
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
#include "client/session/upload.hpp"

namespace client::app {

namespace frame = client::session::frame;

namespace frame_parts {

// The frame's gap into the counters the next PERF line shows: the smoothed
// gap, and the worst gap and hitches since the last line.
void feed_perf(PerfCounters& perf, const frame::FrameDriver& driver, const frame::MeasuredFrame& measured) {
    perf.frame_ms = driver.frame_ms;
    if (measured.gap) perf.worst_ms = std::max(perf.worst_ms, *measured.gap);
    perf.hitches += measured.new_hitches;
}

// A scenario that judges the announcer keeps its solo race on the client's
// clock, on which the lines are heard and the key script waits: a game
// drawing too slowly for the update steps to keep real time (under 30
// frames a second) slows its race with them, so the start, the green light
// and the finish fall where they fall at full speed. A room's race keeps
// the room's time.
std::optional<frame::Instant> paced_instant(const Game& game) {
    if (game.scenario && game.scenario->scenario.asserts(client::scenario::AssertionKind::Voice) &&
        !game.session->net)
        return frame::client_instant(game.now);
    return std::nullopt;
}

// The throttle the car waiting on the grid revs with.
float grid_throttle(const client::input::InputState& input) {
    return input.is_held(client::settings::Action::Throttle) ? 1.0f : input.pad_throttle;
}

// This tick's wire input: idle behind the menu and once the room's race ran
// out, the watched replay's while one is watched, else the driver's (or the
// scenario's driver's); then the room's and the run's restart rules. None
// when the press starts the run over.
std::optional<game::wire::WireInput> tick_input(Game& game, client::session::Session& s,
                                                const game::race::RunState& run) {
    const bool idle = s.backdrop || s.race_closed_at.has_value();
    const bool live = !idle && !game.session_records.watch_replay;
    game::sim::Controls sampled{};
    // While the player flies the free camera the driving keys fly it, and
    // the car is left to come to rest.
    const bool flying = s.aerial_view && s.aerial_view->view == client::session::camera::VIEW_FREE;
    if (live) sampled = game.inputs.input.sample(game.settings, game.tuning.car_params, run, flying);
    // A scenario counts every tick and drives the live ones.
    const game::sim::Controls driven =
        game.scenario ? game.scenario->drive(s, game.tuning.car_params, sampled) : sampled;
    game::wire::WireInput wire{};
    if (live) {
        wire = driven.to_wire();
        // A room scenario's walk drives the harness's recording, restart
        // presses and all: the walk presses Restart as the player would, so
        // the press is the player's input, which the room scenario's parked
        // driver does not pass on.
        if (const auto walked =
                client::scenario::walk_input(client::app::walker(game), driven.flag_4 || sampled.flag_4))
            wire = *walked;
    } else if (!idle) {
        wire = frame::input_at(game.session_records.watch_replay->inputs, run.ticks);
        if (game.inputs.input.take(client::settings::Action::Restart)) wire.bytes[6] |= frame::RESTART_BIT;
    }
    std::optional<game::wire::messages::RoomPhase> room_phase;
    if (s.room_state) room_phase = s.room_state->first.phase;
    switch (frame::apply_restart_rules(wire, room_phase, run.phase, run.ticks)) {
        case frame::RestartPress::StartOver:
            return std::nullopt;
        case frame::RestartPress::BackToStart:
            frame::show_back_to_start(s, game.now);
            client::scenario::restart_refused(client::app::walker(game));
            // The tick that puts the car back on the start line is the first
            // the walk holds it there before its recording drives it again.
            if (live) {
                if (const auto walked = client::scenario::walk_input(client::app::walker(game), false)) {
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

// The music's cues, the pads' rumble and the car sound after the tick.
void cues_and_sound(Game& game, const game::track::Track& track, const game::race::RunState& run,
                    float throttle) {
    const client::session::Session& s = *game.session;
    frame::step_music_cues_of(game.frame_records.music_cues, s, track, run, game.sound.sound_tune,
                              game.config.clock_rate.value_or(1), game.now);
    if (!s.backdrop_run && !s.backdrop)
        game.inputs.rumble.follow(run, s.run_number, game.tuning.car_params, game.sound.sound_tune,
                                  track.effect_zones);
    else
        game.inputs.rumble.rest();
    frame::sound_the_car(game.sound.audio_output ? &*game.sound.audio_output : nullptr, s, run,
                         game.tuning.car_params, game.session_records.backdrop.shown_ear,
                         {game.cameras.chase_camera.eye, game.settings.engine_volume, game.sound.sound_tune},
                         throttle);
}

// What the chase camera and the rig read of the game this frame.
client::session::CameraSetup camera_setup(const Game& game) {
    client::session::CameraSetup setup;
    setup.mode = game.cameras.camera_mode;
    setup.fov_degrees = game.settings.fov_degrees;
    setup.shake_on = game.config.camera_shake.value_or(game.settings.camera_shake);
    if (const auto& around = game.config.orbit_around)
        setup.orbit_around =
            client::session::camera::OrbitPoint{{around->centre[0], around->centre[1], around->centre[2]},
                                                around->radius,
                                                around->height_share,
                                                around->hold_angle_deg};
    setup.screen = game.inputs.window.screen_size;
    setup.driving = client::input::at_the_wheel(game.inputs.input);
    setup.free = client::input::free_camera_input(game.inputs.input);
    return setup;
}

}  // namespace frame_parts

void place_cars_and_camera(Game& game, kelvane_impl::scene::SceneContainer& scenes, float alpha, float dt) {
    if (!game.session) return;
    client::session::Session& s = *game.session;
    if (!s.run || !game.scene) {
        s.followed.reset();
        return;
    }
    const client::session::FramePlacing placing{
        .looks = {game.tuning.car_params, game.session_records.local_appearance,
                  game.account_records.account.username(), game.room_link.room, game.settings.speed_unit},
        .camera = frame_parts::camera_setup(game),
        .camera_node = game.cameras.camera,
        .now = game.now,
        .network_now = game.frame_records.frame_driver.clock.now(),
        .rate = game.config.clock_rate.value_or(1),
        .show_booster = game.config.show_booster,
        .dressing = {game.config.sun_orbit, !game.config.no_fog},
        .audio = game.sound.audio_output ? &*game.sound.audio_output : nullptr,
        .alpha = alpha,
        .dt = dt};
    client::session::PlacingHooks hooks;
    // The mirror box's choreography flies the camera while it runs.
    hooks.flown = [&game]() -> std::optional<client::session::camera::CameraShot> {
        if (!game.scenario) return std::nullopt;
        const auto flown = game.scenario->mirror_camera(
            client::scenario::timeline_clock(game.hooks.monotonic(), game.started_at));
        if (flown)
            return client::session::camera::CameraShot{flown->eye, flown->target, flown->fov, flown->up,
                                                       0.0f};
        return std::nullopt;
    };
    if (game.scenario)
        hooks.judged = [&game] { game.scenario->chase_frame(game.cameras.camera_check, game.now); };
    client::session::place_cars_and_camera(s, scenes[*game.scene], game.cameras.chase_camera,
                                           game.cameras.camera_check, placing, hooks);
    client::input::spend_pointer(game.inputs.input);
}

void dress_track(Game& game, kelvane_impl::scene::Scene& scene) {
    if (!game.session) return;
    frame::dress_track(
        *game.session, scene,
        {game.now, game.cameras.camera, game.cameras.chase_camera.eye,
         game.sound.audio_output ? &game.sound.audio_output->piece_links() : nullptr, game.sound.sound_tune});
}

void place_flags(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (!game.hud_records.hud) return;
    frame::place_line_flags(*game.hud_records.hud,
                            frame::hud_interface(context.user_interfaces, game.hud_records.ui));
}

void place_hud(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (!game.scene) return;
    kelvane_impl::scene::graph::Graph& graph = context.scenes[*game.scene].graph;
    const kelvane_impl::scene::camera::Camera& camera =
        frame::frame_camera(graph, game.cameras.camera, game.inputs.window.screen_size);
    if (!game.hud_records.hud) return;
    client::hud::UserInterface& ui = frame::hud_interface(context.user_interfaces, game.hud_records.ui);
    std::optional<frame::TagSight> sight;
    if (game.session) {
        std::optional<std::string> label;
        if (game.state == GameState::Playing)
            label = frame::ghost_tag_label(*game.session, game.account_records.account.flags);
        const float body_top = static_cast<float>(game.tuning.car_params.body_max().y.to_f64());
        sight = frame::ghost_tag_sight(*game.session, std::move(label),
                                       {camera, graph, game.cameras.camera, game.inputs.window.screen_size},
                                       body_top);
    }
    frame::GhostTagFacts* facts = game.scenario ? &game.scenario->facts.ghost_tag : nullptr;
    frame::place_ghost_tag(*game.hud_records.hud, ui, sight, game.hud_records.ghost_tag_shown, facts);
}

}  // namespace client::app

namespace client::app {

Game::GameResult Game::before_rendering(PluginContext& context) {
    namespace frame = client::session::frame;
    namespace parts = client::app::frame_parts;
    const std::uint32_t rate = config.clock_rate.value_or(1);
    if (frame_records.preload_pending &&
        frame::preload_frame(context, session && session->wheel_effects ? &*session->wheel_effects : nullptr,
                             hud_records.hud ? &*hud_records.hud : nullptr))
        frame_records.preload_pending = false;
    frame::count_settle_frame(frame_records.settle_frames, session ? &*session : nullptr, now,
                              frame_records.play_began_at);
    client::app::place_flags(*this, context);
    const bool over_track =
        (state == GameState::Playing || state == GameState::MainMenu) && session && session->track;
    // Only the menu's backdrop, drawing its recording, tells how fast the
    // game draws without the player.
    const bool sampled =
        over_track && state == GameState::MainMenu && session->backdrop && frame_records.settle_frames == 0;
    const frame::MeasuredFrame measured =
        frame::measure_drawn_frame(frame_records.frame_driver, context, over_track, sampled,
                                   frame_records.frame_cap ? frame_records.frame_cap->load() : 0,
                                   [] { return client::app::load_average(); });
    parts::feed_perf(frame_records.perf, frame_records.frame_driver, measured);
    if (!over_track) return {};
    // Behind the menu only the backdrop drives on; a paused run stands, and
    // the ghost's tag over it goes.
    if (state != GameState::Playing && !session->backdrop) {
        if (session->run) client::app::place_hud(*this, context);
        return {};
    }
    session->water_rings.clear();
    frame::follow_room_hold(*session, now);
    const bool holding = frame_records.settle_frames > 0 || session->countdown_until > now;
    // While held the car stands where its run put it, never between a tick
    // start of an earlier run and this one.
    if (holding) client::session::save_tick_start(*session);
    frame_records.frame_driver.run_due(
        rate, holding,
        [this] {
            if (session) client::session::save_tick_start(*session);
            tick();
        },
        parts::paced_instant(*this));
    if (session)
        frame::rev_on_the_grid(*session, tuning.car_params, parts::grid_throttle(inputs.input),
                               session_records.watch_replay.has_value(), rate, now,
                               sound.audio_output ? &*sound.audio_output : nullptr);
    // The other drivers' cars, once a drawn frame, toward network time;
    // predicted ahead while a room race is live.
    if (session && session->net)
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
        scenario->before_rendering(context.scenes[*scene], *session, tuning.car_params,
                                   scenario::timeline_clock(hooks.monotonic(), started_at), settings,
                                   [this, &context] { repaint_local_car(context.scenes[*scene]); });
    // The car is drawn between its last two ticks and the camera follows it,
    // through the start hold as well.
    client::app::place_cars_and_camera(*this, context.scenes, frame_records.frame_driver.tick_fraction,
                                       measured.step);
    if (session && scene && frame::watch_drawn(*session, context.scenes[*scene].graph) && scenario)
        scenario->facts.surfaces.drawn(session->drawn->last);
    // The hologram groups take the car just followed and the ground under
    // them before the life moves.
    if (session) frame::sweep_frame_ground(*session);
    // The sky and the water on the frame's clock, the water with the rings the ticks raised.
    if (session && scene) frame::dress_frame_clocks(*session, context.scenes[*scene], now);
    if (session && scene) client::app::dress_track(*this, context.scenes[*scene]);
    // Last, once the camera stands where this frame draws from.
    if (session && session->run) client::app::place_hud(*this, context);
    return {};
}

void Game::tick() {
    namespace frame = client::session::frame;
    if (!(tuning.car_params == tuning.stock_params) && session) session->tuned = true;
    if (!session || !session->track) return;
    session::Session& s = *session;
    if (s.status && !s.waiting_on_finish()) return;
    frame::note_race_close(s);
    if (!s.run) return;
    // The track stays for the whole tick, whatever the finish path does.
    const std::shared_ptr<const game::track::Track> track = s.track;
    game::race::RunState& run = *s.run;
    const std::optional<game::wire::WireInput> wire = client::app::frame_parts::tick_input(*this, s, run);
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
    if (scenario) scenario->tick(s);
    client::scenario::walk_ticked(client::app::walker(*this));
    client::session::finish_path::checkpoints(*session, now, run, before.collected);
    frame::ring_water(s, run, tuning.car_params, now);
    frame::follow_backdrop_run(s, *track, tuning.car_params, session_records.backdrop.shown_ear,
                               sound.sound_tune, runs);
    if (frame::green_light_due(s, run, before) && !session_records.watch_replay)
        client::app::voice_green_light(*this);
    if (frame::finished_now(s, run, before)) client::app::finish_run(*this, *track);
    client::session::upload_tick(s);
    // The finish path may have started the session over; the cues follow
    // the run this tick drove only while it is still the session's.
    if (session && session->run)
        client::app::frame_parts::cues_and_sound(*this, *track, *session->run, throttle);
}

}  // namespace client::app
