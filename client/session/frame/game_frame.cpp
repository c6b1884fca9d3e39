// The client's frame and tick: `Game::before_rendering` runs the ticks real
// time calls for, `Game::tick` drives the player's run one tick.
#include <algorithm>
#include <chrono>
#include <limits>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/app/finish_in_game.hpp"
#include "client/app/game.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/audio/mix.hpp"
#include "client/content/config_dir.hpp"
#include "client/effects/piece_tells/piece_tells.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/mirror_hooks.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/finish_path.hpp"
#include "client/session/frame/backdrop_run.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/frame/gpu_preload.hpp"
#include "client/session/frame/hud_placement.hpp"
#include "client/session/frame/remote_cars.hpp"
#include "client/session/frame/scene_dressing.hpp"
#include "client/session/ghost.hpp"
#include "client/session/remote/session_remotes.hpp"
#include "client/session/spectate/spectate.hpp"
#include "client/session/upload.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/clock.hpp"
#include "game/wire/version.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace velarkin_client {

namespace {

constexpr std::string_view FRAME_LOG = "velarkin_client::frame";

}  // namespace

namespace frame_tick {

// The frame's gap into the counters the next PERF line shows: the smoothed
// gap, and the worst gap and hitches since the last line.
void feed_perf(Game& game, std::optional<float> gap, std::uint32_t hitches_before) {
    const client::session::frame::FrameDriver& driver = game.frame_driver;
    client::app::PerfCounters& perf = game.perf;
    perf.frame_ms = driver.frame_ms;
    if (gap) perf.worst_ms = std::max(perf.worst_ms, *gap);
    perf.hitches += driver.hitches - hitches_before;
}

// The player's wheels dipping into water ring it.
void water(Game& game, const game::race::RunState& run) {
    session::Session& s = *game.session;
    std::array<client::session::frame::WheelInWater, 4> wheels;
    for (std::size_t w = 0; w < wheels.size(); ++w) {
        const game::sim::Vec3 centre = run.car.wheel_center(game.car_params, w);
        wheels[w] = {{centre.x.to_f64(), centre.y.to_f64(), centre.z.to_f64()},
                     run.car.wheels[w].water_depth > game::sim::Fixed{}};
    }
    for (const client::session::frame::WaterRing& ring : client::session::frame::water_rings(
             s.water_watch, wheels, static_cast<float>(run.car.speed().to_f64()), game.now))
        s.water_rings.push_back(ring);
}

// How far the car floats above the ground under it; 100 m when nothing is
// below within that.
float height_above_ground(const game::track::Track& track, const game::race::RunState& run) {
    constexpr double reach_m = 100.0;
    const auto hit = track.collision.raycast(run.car.position, game::sim::Vec3::from_f32(0.0f, -1.0f, 0.0f),
                                             game::sim::Fixed::from_f64(reach_m));
    return hit ? static_cast<float>(hit->distance.to_f64()) : static_cast<float>(reach_m);
}

glm::dvec3 position_of(const game::race::RunState& run) {
    return {run.car.position.x.to_f64(), run.car.position.y.to_f64(), run.car.position.z.to_f64()};
}

// The music's cues, the pads' rumble and the car sound after the tick.
void cues_and_sound(Game& game, const game::track::Track& track, const game::race::RunState& run,
                    float throttle) {
    namespace frame = client::session::frame;
    session::Session& s = *game.session;
    if (!s.backdrop) {
        frame::CueFacts facts;
        facts.in_countdown = run.phase == game::race::Phase::Countdown;
        facts.tick = run.ticks;
        facts.counting_down = s.counting_down;
        facts.rate = static_cast<float>(game.config.clock_rate.value_or(1));
        facts.countdown_left_s = s.countdown_until - game.now;
        facts.airborne = std::none_of(run.car.wheels.begin(), run.car.wheels.end(),
                                      [](const game::sim::car::WheelState& w) { return w.in_contact; });
        if (facts.airborne) facts.height = height_above_ground(track, run);
        facts.speed_ms = static_cast<float>(run.car.speed().to_f64());
        frame::step_music_cues(game.music_cues, facts, game.sound_tune);
    }
    if (!s.backdrop_run && !s.backdrop)
        game.rumble.follow(run, s.run_number, game.car_params, game.sound_tune, track.effect_zones);
    else
        game.rumble.rest();
    if (!game.audio_output) return;
    // The recording shown behind the menu is heard where it drives; the
    // player's car where the camera is.
    const glm::dvec3 listener = game.chase_camera.eye;
    float gain = 0.0f;
    if (s.backdrop_run)
        gain = frame::heard_at(listener, position_of(*s.backdrop_run));
    else if (!s.backdrop)
        gain = frame::heard_at(listener, position_of(run));
    const float level = game.settings.engine_volume * (s.backdrop ? 0.8f : 1.0f);
    const std::shared_ptr<::audio::SharedParams>& shared = game.audio_output->params();
    const std::lock_guard lock(shared->mutex);
    frame::follow_heard_car(shared->params, game.sound_tune, run, game.car_params, throttle, gain, level);
    if (s.backdrop_run) frame::take_shown_cues(shared->params, game.shown_ear);
}

// The backdrop run from the line, heard afresh, the player's marks wiped.
void start_backdrop_run(Game& game, const game::track::Track& track) {
    session::Session& s = *game.session;
    s.backdrop_run = game::race::RunState::at_start(game.car_params, track);
    s.backdrop_end_tick.reset();
    client::session::save_tick_start(s);
    game.shown_ear = client::session::frame::fresh_replay_ear(game.sound_tune);
    if (s.wheel_effects) s.wheel_effects->world.reset();
}

// The backdrop run is there exactly while the aerial view shows a recording
// behind the menu or after the player's finish.
void keep_backdrop_run(Game& game, const game::track::Track& track) {
    session::Session& s = *game.session;
    const std::optional<std::uint32_t> view =
        s.aerial_view ? std::optional<std::uint32_t>(s.aerial_view->view) : std::nullopt;
    if (!client::session::frame::backdrop_run_wanted(s.backdrop, s.run->phase, s.backdrop_inputs.has_value(),
                                                     view)) {
        s.backdrop_run.reset();
        s.backdrop_end_tick.reset();
        return;
    }
    if (!s.backdrop_run) start_backdrop_run(game, track);
}

// After its step: the recording's end noted, its new start 3 s later, and
// its car heard.
void follow_backdrop_run(Game& game, const game::track::Track& track, float throttle) {
    namespace frame = client::session::frame;
    session::Session& s = *game.session;
    const frame::BackdropEnd end =
        frame::follow_backdrop_end(*s.backdrop_run, s.backdrop_inputs->size(), s.backdrop_end_tick);
    if (end.ran_out && s.backdrop) {
        const game::race::RunState& shown = *s.backdrop_run;
        common::log::error(
            FRAME_LOG,
            "the recording the menu drives on track {} (drive hash {:02x}...) ran out at tick {} without "
            "finishing, at [{:.1f}, {:.1f}, {:.1f}] and {:.1f} m/s: it did not drive here as it was recorded",
            track.name, fmt::join(std::span(track.drive_hash).first(6), ""), shown.ticks,
            shown.car.position.x.to_f64(), shown.car.position.y.to_f64(), shown.car.position.z.to_f64(),
            shown.car.speed().to_f64());
    }
    if (end.again) start_backdrop_run(game, track);
    game.shown_ear.follow_run(*s.backdrop_run, game.car_params);
    game.shown_ear.throttle_input = throttle;
}

// While the run waits at the start its copy revs with the throttle, and the
// car sound follows the copy.
void rev_on_the_grid(Game& game) {
    namespace frame = client::session::frame;
    session::Session& s = *game.session;
    if (!s.run || !s.track) return;
    const float throttle =
        game.input.is_held(client::settings::Action::Throttle) ? 1.0f : game.input.pad_throttle;
    const bool watching = s.backdrop || game.watch_replay.has_value() || s.watched.has_value();
    if (!frame::follow_start_hold(s.grid_preview, *s.run, watching, s.countdown_until > game.now, game.now))
        return;
    frame::step_grid_preview(*s.grid_preview, game.car_params, *s.track, throttle,
                             game.config.clock_rate.value_or(1), game.now);
    if (!game.audio_output) return;
    const std::shared_ptr<::audio::SharedParams>& shared = game.audio_output->params();
    const std::lock_guard lock(shared->mutex);
    frame::preview_sound(shared->params, s.grid_preview->run, game.car_params, throttle);
}

// Everything the scenes draw made on the GPU at once, so that the first
// frames of a track do not each stall on their uploads and shader builds.
void preload_when_pending(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (!game.preload_pending) return;
    kelvane_impl::engine::InitializedGraphicsContext* graphics = context.graphics_context.initialized();
    if (graphics == nullptr || !graphics->renderer) return;
    game.preload_pending = false;
    const auto began = std::chrono::steady_clock::now();
    kelvane_impl::renderer::Renderer& renderer = *graphics->renderer;
    const kelvane_resource::ResourceManager& manager = context.resource_manager;
    (void)client::session::frame::preload_scenes(renderer, context.scenes, manager);
    if (game.session && game.session->wheel_effects) {
        const client::wheel_effects::WheelEffects& effects = *game.session->wheel_effects;
        for (const kelvane_material::MaterialResource* material :
             {&effects.puff_material, &effects.bit_material, &effects.spark_material, &effects.mark_material,
              &effects.rut_material})
            renderer.preload_material(manager, *material);
    }
    if (game.hud) {
        // The HUD's pictures and materials, then its glyphs and the font
        // pages that hold them.
        client::session::frame::preload_hud_pictures(renderer, *game.hud, manager);
        (void)client::session::frame::rasterise_hud_glyphs(*game.hud);
        client::session::frame::preload_hud_fonts(renderer, *game.hud, manager);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    common::log::info(FRAME_LOG, "preloaded the scenes and the HUD onto the GPU in {:.1f} ms", ms);
}

}  // namespace frame_tick

Game::GameResult Game::before_rendering(PluginContext& context) {
    frame_tick::preload_when_pending(*this, context);
    // The frames just after play begins draw the track without moving it;
    // the start countdown waits for them.
    if (settle_frames > 0) {
        settle_frames -= 1;
        if (settle_frames == 0 && session && session->countdown_until > play_began_at)
            session->countdown_until += now - play_began_at;
    }
    client::hud_placement::place_flags(*this, context);
    const bool over_track =
        (state == GameState::Playing || state == GameState::MainMenu) && session && session->track;
    // Every drawn frame is measured, the still menu's too, so its PERF line
    // tells how fast it draws. A track's first frame measures no gap from
    // the last frame drawn without it, which the track's load took; the
    // menu over a paused run stays over the track, so the first frame back
    // in play measures no pause as a hitch.
    if (std::exchange(frame_driver.measured_over_track, over_track) != over_track)
        frame_driver.gap_from.reset();
    // The frame step the cars and the camera move by: the real gap since
    // the last drawn frame (1/60 s on the first), not the update's step.
    float frame_step = 1.0f / 60.0f;
    {
        namespace frame = client::session::frame;
        // Only the menu's backdrop, drawing its recording, tells how fast the
        // game draws without the player.
        const bool sampled =
            over_track && state == GameState::MainMenu && session->backdrop && settle_frames == 0;
        float draw_ms = 0.0f;
        if (const auto* graphics = context.graphics_context.initialized(); graphics && graphics->renderer)
            draw_ms = graphics->renderer->statistics.frame_time * 1000.0f;
        const std::uint32_t hitches_before = frame_driver.hitches;
        const std::optional<float> gap =
            frame_driver.measure_frame(frame_cap ? frame_cap->load() : 0,
                                       sampled ? frame::CheckFrame::Sample : frame::CheckFrame::StartOver,
                                       draw_ms, [] { return client::app::load_average(); });
        frame_tick::feed_perf(*this, gap, hitches_before);
        if (gap && *gap > 0.0f) frame_step = *gap / 1000.0f;
    }
    if (!over_track) return {};
    // Behind the menu only the backdrop drives on; a paused run stands, and
    // the ghost's tag over it goes.
    if (state != GameState::Playing && !session->backdrop) {
        if (session->run) client::hud_placement::place_hud(*this, context);
        return {};
    }
    session->water_rings.clear();
    if (session->room_hold && session->countdown_until > now) {
        const game::race::Clock clock = game::race::clock::current();
        session->countdown_until = client::session::spectate::room_hold_until(
            session->countdown_until, now, *session->room_hold, clock.now_ms(), clock.rate);
    } else {
        session->room_hold.reset();
    }
    const bool holding = settle_frames > 0 || session->countdown_until > now;
    // While held the car stands where its run put it, never between a tick
    // start of an earlier run and this one.
    if (holding) client::session::save_tick_start(*session);
    // A scenario that judges the announcer keeps its solo race on the
    // client's clock, on which the lines are heard and the key script waits:
    // a game drawing too slowly for the update steps to keep real time
    // (under 30 frames a second) slows its race with them, so the start,
    // the green light and the finish fall where they fall at full speed.
    // A room's race keeps the room's time.
    std::optional<kelvane_impl::engine::Instant> paced;
    if (scenario && scenario->scenario.asserts(client::scenario::AssertionKind::Voice) && !session->net)
        paced = client::session::frame::client_instant(now);
    frame_driver.run_due(
        config.clock_rate.value_or(1), holding,
        [this] {
            if (session) client::session::save_tick_start(*session);
            tick();
        },
        paced);
    if (session) frame_tick::rev_on_the_grid(*this);
    // The other drivers' cars, once a drawn frame, toward network time;
    // predicted ahead while a room race is live.
    if (session && session->net)
        client::session::remote::step_remotes(*session, car_params, frame_driver.clock.now(),
                                              config.clock_rate.value_or(1),
                                              client::session::frame::remote_lead_of(*this), &sound_tune);
    perf.physics_ms = frame_driver.physics_ms_avg;
    perf.physics_ticks = frame_driver.physics_ticks;
    // The mirror box hangs its ball before the camera is placed, which it
    // may take over.
    client::scenario::mirror_box_frame(*this, context.scenes);
    // The car is drawn between its last two ticks and the camera follows it,
    // through the start hold as well.
    client::session::place_cars_and_camera(*this, context.scenes, frame_driver.tick_fraction, frame_step);
    client::session::frame::watch_drawn(*this, context.scenes);
    // The hologram groups take the car just followed and the ground under
    // them before the life moves.
    client::session::frame::sweep_frame_ground(*this);
    // The sky and the water on the frame's clock, the water with the rings the ticks raised.
    client::session::frame::dress_frame_clocks(*this, context.scenes);
    if (session && scene) client::session::frame::dress_track(*this, context.scenes[*scene]);
    // Last, once the camera stands where this frame draws from.
    if (session && session->run) client::hud_placement::place_hud(*this, context);
    return {};
}

void Game::tick() {
    if (!(car_params == stock_params) && session) session->tuned = true;
    if (!session || !session->track) return;
    session::Session& s = *session;
    if (s.status && !s.waiting_on_finish()) return;
    namespace frame = client::session::frame;
    // Once the room's race has run out the run drives on idle, its time the
    // one it had at the close.
    if (!s.race_closed_at && s.net && s.room_state && !s.backdrop && s.run &&
        s.run->phase == game::race::Phase::Racing && s.my_race == s.room_state->first.race)
        s.race_closed_at =
            frame::race_closed_time(s.room_state->first, s.room_state->second,
                                    game::race::clock::current().now_ms(), s.run->racing_ticks);
    if (!s.run) return;
    // The track stays for the whole tick, whatever the finish path does.
    const std::shared_ptr<const game::track::Track> track = s.track;
    game::race::RunState& run = *s.run;

    // This tick's wire input: idle behind the menu and once the room's race
    // ran out, the watched replay's while one is watched, else the driver's.
    const bool idle = s.backdrop || s.race_closed_at.has_value();
    const bool live = !idle && !watch_replay;
    game::sim::Controls sampled{};
    // While the player flies the free camera the driving keys fly it, and
    // the car is left to come to rest.
    const bool flying = s.aerial_view && s.aerial_view->view == client::session::camera::VIEW_FREE;
    if (live) sampled = input.sample(settings, car_params, run, flying);
    // A scenario counts every tick and drives the live ones.
    const game::sim::Controls driven = scenario::drive(*this, sampled);
    game::wire::WireInput wire{};
    if (live) {
        wire = driven.to_wire();
        // A room scenario's walk drives the harness's recording, restart
        // presses and all: the walk presses Restart as the player would, so
        // the press is the player's input, which the room scenario's parked
        // driver does not pass on.
        if (const auto walked =
                scenario::walk_input(client::app::walker(*this), driven.flag_4 || sampled.flag_4))
            wire = *walked;
    } else if (!idle) {
        wire = frame::input_at(watch_replay->inputs, run.ticks);
        if (input.take(client::settings::Action::Restart)) wire.bytes[6] |= frame::RESTART_BIT;
    }
    std::optional<game::wire::messages::RoomPhase> room_phase;
    if (s.room_state) room_phase = s.room_state->first.phase;
    switch (frame::apply_restart_rules(wire, room_phase, run.phase, run.ticks)) {
        case frame::RestartPress::StartOver:
            start_run();
            return;
        case frame::RestartPress::BackToStart:
            s.notice = "Back to the start: the race clock keeps running";
            s.notice_until = now + 3.0;
            s.notice_color.reset();
            scenario::restart_refused(client::app::walker(*this));
            // The tick that puts the car back on the start line drives the
            // walk's recording from its first input again.
            if (live) {
                if (const auto walked = scenario::walk_input(client::app::walker(*this), false)) {
                    wire = *walked;
                    wire.bytes[6] |= frame::BACK_TO_START_BIT;
                }
            }
            break;
        default:
            break;
    }

    s.run_inputs.push_back(wire);
    const game::race::Phase phase_before = run.phase;
    frame::TickRun ghost;
    if (s.ghost) ghost = {&s.ghost->run, frame::input_at(s.ghost->inputs, s.ghost->run.ticks).decode()};
    frame_tick::keep_backdrop_run(*this, *track);
    frame::TickRun shown;
    if (s.backdrop_run && s.backdrop_inputs)
        shown = {&*s.backdrop_run, frame::input_at(*s.backdrop_inputs, s.backdrop_run->ticks).decode()};
    const game::sim::CarInput decoded = wire.decode();
    const float throttle = static_cast<float>(decoded.throttle.to_f64());
    const std::size_t collected_before = client::session::finish_path::collected(run);
    const std::uint32_t respawns_before = run.respawns;
    const frame::StepAnswers answers = frame::step_runs(car_params, *track, {&run, decoded}, ghost, shown);
    // Before a run that ended is dropped: the bumpers ring for the player's
    // run (not behind the menu), the ghost and the backdrop run.
    if (run.car.impact.bumper && !s.backdrop) s.track_effects.hits.push_back(*run.car.impact.bumper);
    for (const frame::TickRun* stepped : {&ghost, &shown})
        if (stepped->run && stepped->run->car.impact.bumper)
            s.track_effects.hits.push_back(*stepped->run->car.impact.bumper);
    if (answers.ghost) s.ghost.reset();
    if (answers.backdrop) {
        s.backdrop_run.reset();
        s.backdrop_end_tick.reset();
    }
    if (answers.player) {
        start_run();
        return;
    }
    // A respawn jumps the car: it is drawn where it went from this tick on,
    // and back at the start its marks and dust start afresh.
    if (run.respawns != respawns_before) {
        client::session::save_player_tick_start(s);
        if ((wire.bytes[6] & frame::BACK_TO_START_BIT) != 0 && s.wheel_effects)
            s.wheel_effects->world.reset();
    }
    // The wheels' dust and marks follow the tick they came from; they only read the run.
    if (s.wheel_effects) {
        // The pieces' smoke goes with the player's world, on the features' clock.
        auto& world = s.wheel_effects->world;
        world.exhausts.clear();
        if (s.map_nodes && s.map_nodes->tells && run.ticks >= game::sim::bodies::countdown_ticks)
            s.map_nodes->tells->exhausts(track->pieces, run.pieces,
                                         run.ticks - game::sim::bodies::countdown_ticks, world.exhausts);
        world.step_run(run, *track, car_params, sound_tune);
    }
    scenario::after_tick(*this);
    client::session::finish_path::checkpoints(*session, now, run, collected_before);
    frame_tick::water(*this, run);
    if (s.backdrop_run && s.backdrop_inputs)
        frame_tick::follow_backdrop_run(*this, *track, static_cast<float>(shown.input.throttle.to_f64()));
    // The green light is called only for a run that counted down to it.
    if (phase_before == game::race::Phase::Countdown && run.phase != game::race::Phase::Countdown &&
        s.counting_down && !s.backdrop && !watch_replay)
        client::app::voice_green_light(*this);
    if (phase_before != game::race::Phase::Finished && run.phase == game::race::Phase::Finished &&
        !s.race_closed_at && !s.backdrop)
        client::app::finish_run(*this, *track);
    client::session::upload_tick(s);
    // The finish path may have started the session over; the cues follow
    // the run this tick drove only while it is still the session's.
    if (session && session->run) frame_tick::cues_and_sound(*this, *track, *session->run, throttle);
}

}  // namespace velarkin_client
