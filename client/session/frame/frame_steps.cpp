// The session's steps of the drawn frame and of the tick; the game's frame
// driver and tick call them in their order.
#include "client/session/frame/frame_steps.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/audio/mix.hpp"
#include "client/audio/output.hpp"
#include "client/effects/piece_tells/piece_tells.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/finish_path.hpp"
#include "client/session/frame/backdrop_run.hpp"
#include "client/session/frame/gpu_preload.hpp"
#include "client/session/spectate/spectate.hpp"
#include "common/log.hpp"
#include "game/race/clock.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::session::frame {

namespace frame_steps_parts {

constexpr std::string_view FRAME_LOG = "velarkin_client::frame";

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

// The backdrop run from the line, heard afresh, the player's marks wiped.
void start_backdrop_run(Session& s, const game::sim::car::CarParams& params, const game::track::Track& track,
                        client::audio::AudioParams& shown_ear, const client::audio::SoundTune& tune) {
    s.backdrop.run = game::race::RunState::at_start(params, track);
    s.backdrop.end_tick.reset();
    save_tick_start(s);
    shown_ear = fresh_replay_ear(tune);
    if (s.effects.wheel) s.effects.wheel->world.reset();
}

// The backdrop run is there exactly while the aerial view shows a recording
// behind the menu or after the player's finish.
void keep_backdrop_run(Session& s, const game::sim::car::CarParams& params, const game::track::Track& track,
                       client::audio::AudioParams& shown_ear, const client::audio::SoundTune& tune) {
    const std::optional<std::uint32_t> view =
        s.drawing.aerial_view ? std::optional<std::uint32_t>(s.drawing.aerial_view->view) : std::nullopt;
    if (!backdrop_run_wanted(s.backdrop.on, s.run->phase, s.backdrop.inputs.has_value(), view)) {
        s.backdrop.run.reset();
        s.backdrop.end_tick.reset();
        return;
    }
    if (!s.backdrop.run) start_backdrop_run(s, params, track, shown_ear, tune);
}

}  // namespace frame_steps_parts

// ---- the frame ----

bool preload_frame(kelvane_impl::engine::PluginContext& context,
                   const effects::wheel_effects::WheelEffects* effects, const hud::Hud* hud) {
    kelvane_impl::engine::InitializedGraphicsContext* graphics = context.graphics_context.initialized();
    if (graphics == nullptr || !graphics->renderer) return false;
    const auto began = std::chrono::steady_clock::now();
    kelvane_impl::renderer::Renderer& renderer = *graphics->renderer;
    const kelvane_resource::ResourceManager& manager = context.resource_manager;
    (void)preload_scenes(renderer, context.scenes, manager);
    if (effects)
        for (const kelvane_material::MaterialResource* material :
             {&effects->puff_material, &effects->bit_material, &effects->spark_material,
              &effects->mark_material, &effects->rut_material})
            renderer.preload_material(manager, *material);
    if (hud) {
        // The HUD's pictures and materials, then its glyphs and the font
        // pages that hold them.
        preload_hud_pictures(renderer, *hud, manager);
        (void)rasterise_hud_glyphs(*hud);
        preload_hud_fonts(renderer, *hud, manager);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    common::log::info(frame_steps_parts::FRAME_LOG,
                      "preloaded the scenes and the HUD onto the GPU in {:.1f} ms", ms);
    return true;
}

void count_settle_frame(std::uint8_t& settle_frames, Countdown* countdown, double now, double play_began_at) {
    if (settle_frames == 0) return;
    settle_frames -= 1;
    if (settle_frames == 0 && countdown && countdown->until > play_began_at)
        countdown->until += now - play_began_at;
}

MeasuredFrame measure_drawn_frame(FrameDriver& driver, const kelvane_impl::engine::PluginContext& context,
                                  bool over_track, bool sampled, std::uint32_t frame_cap,
                                  const std::function<std::optional<float>()>& load) {
    // A track's first frame measures no gap from the last frame drawn
    // without it, which the track's load took; the menu over a paused run
    // stays over the track, so the first frame back in play measures no
    // pause as a hitch.
    if (std::exchange(driver.measured_over_track, over_track) != over_track) driver.gap_from.reset();
    float draw_ms = 0.0f;
    if (const auto* graphics = context.graphics_context.initialized(); graphics && graphics->renderer)
        draw_ms = graphics->renderer->statistics.frame_time * 1000.0f;
    const std::uint32_t hitches_before = driver.hitches;
    MeasuredFrame measured;
    measured.gap =
        driver.measure_frame(frame_cap, sampled ? CheckFrame::Sample : CheckFrame::StartOver, draw_ms, load);
    measured.new_hitches = driver.hitches - hitches_before;
    // The real gap since the last drawn frame, not the update's step.
    if (measured.gap && *measured.gap > 0.0f) measured.step = *measured.gap / 1000.0f;
    return measured;
}

void follow_room_hold(Session& s, double now) {
    if (s.this_run.room_hold && s.this_run.countdown.until > now) {
        const game::race::Clock clock = game::race::clock::current();
        s.this_run.countdown.until = spectate::room_hold_until(
            s.this_run.countdown.until, now, *s.this_run.room_hold, clock.now_ms(), clock.rate);
    } else {
        s.this_run.room_hold.reset();
    }
}

void rev_on_the_grid(Session& s, const game::sim::car::CarParams& params, float throttle,
                     bool watching_replay, std::uint32_t rate, double now,
                     client::audio::AudioOutput* audio) {
    if (!s.run || !s.track) return;
    const bool watching = s.backdrop.on || watching_replay || s.room.watched.has_value();
    if (!follow_start_hold(s.this_run.countdown.grid_preview, *s.run, watching,
                           s.this_run.countdown.until > now, now))
        return;
    step_grid_preview(*s.this_run.countdown.grid_preview, params, *s.track, throttle, rate, now);
    if (!audio) return;
    audio->write_params([&](client::audio::AudioParams& heard) {
        preview_sound(heard, s.this_run.countdown.grid_preview->run, params, throttle);
    });
}

// ---- the tick ----

void note_race_close(Session& s) {
    if (!s.this_run.race_closed_at && s.room.net && s.room.room_state && !s.backdrop.on && s.run &&
        s.run->phase == game::race::Phase::Racing && s.room.my_race == s.room.room_state->first.race)
        s.this_run.race_closed_at = race_closed_time(s.room.room_state->first, s.room.room_state->second,
                                                     game::race::clock::reading(), s.run->racing_ticks);
}

void show_back_to_start(Notices& notices, double now) {
    notices.show("Back to the start: the race clock keeps running", now, 3.0);
}

BeforeStep note_before_step(Session& s, const game::wire::WireInput& wire) {
    s.this_run.inputs.push_back(wire);
    const game::race::RunState& run = *s.run;
    return {run.phase, finish_path::collected(run), run.respawns};
}

TickRuns ready_runs(Session& s, const game::sim::car::CarParams& params, const game::track::Track& track,
                    client::audio::AudioParams& shown_ear, const client::audio::SoundTune& tune) {
    TickRuns runs;
    if (s.ghosts.run)
        runs.ghost = {&s.ghosts.run->run, input_at(s.ghosts.run->inputs, s.ghosts.run->run.ticks).decode()};
    frame_steps_parts::keep_backdrop_run(s, params, track, shown_ear, tune);
    if (s.backdrop.run && s.backdrop.inputs)
        runs.shown = {&*s.backdrop.run, input_at(*s.backdrop.inputs, s.backdrop.run->ticks).decode()};
    return runs;
}

bool step_tick_runs(Session& s, const game::sim::car::CarParams& params, const game::track::Track& track,
                    game::sim::CarInput input, TickRuns& runs) {
    game::race::RunState& run = *s.run;
    const StepAnswers answers = step_runs(params, track, {&run, input}, runs.ghost, runs.shown);
    // Before a run that ended is dropped: the bumpers ring for the player's
    // run (not behind the menu), the ghost and the backdrop run.
    if (run.car.impact.bumper && !s.backdrop.on) s.effects.track.hits.push_back(*run.car.impact.bumper);
    for (const TickRun* stepped : {&runs.ghost, &runs.shown})
        if (stepped->run && stepped->run->car.impact.bumper)
            s.effects.track.hits.push_back(*stepped->run->car.impact.bumper);
    if (answers.ghost) s.ghosts.run.reset();
    if (answers.backdrop) {
        s.backdrop.run.reset();
        s.backdrop.end_tick.reset();
    }
    return answers.player;
}

void after_respawn(Session& s, const game::race::RunState& run, const BeforeStep& before,
                   const game::wire::WireInput& wire) {
    if (run.respawns == before.respawns) return;
    save_player_tick_start(s);
    if ((wire.bytes[6] & BACK_TO_START_BIT) != 0 && s.effects.wheel) s.effects.wheel->world.reset();
}

void step_wheel_effects(Session& s, const game::race::RunState& run, const game::track::Track& track,
                        const game::sim::car::CarParams& params, const client::audio::SoundTune& tune) {
    if (!s.effects.wheel) return;
    auto& world = s.effects.wheel->world;
    world.exhausts.clear();
    if (s.drawing.map_extras && s.drawing.map_extras->tells &&
        run.ticks >= game::sim::bodies::countdown_ticks)
        s.drawing.map_extras->tells->exhausts(track.pieces, run.pieces,
                                              run.ticks - game::sim::bodies::countdown_ticks, world.exhausts);
    world.step_run(run, track, params, tune);
}

void ring_water(Effects& effects, const game::race::RunState& run, const game::sim::car::CarParams& params,
                double now) {
    std::array<WheelInWater, 4> wheels;
    for (std::size_t w = 0; w < wheels.size(); ++w) {
        const game::sim::Vec3 centre = run.car.wheel_center(params, w);
        wheels[w] = {{centre.x.to_f64(), centre.y.to_f64(), centre.z.to_f64()},
                     run.car.wheels[w].water_depth > game::sim::Fixed{}};
    }
    for (const WaterRing& ring :
         water_rings(effects.water_watch, wheels, static_cast<float>(run.car.speed().to_f64()), now))
        effects.water_rings.push_back(ring);
}

void follow_backdrop_run(Session& s, const game::track::Track& track, const game::sim::car::CarParams& params,
                         client::audio::AudioParams& shown_ear, const client::audio::SoundTune& tune,
                         const TickRuns& runs) {
    if (!s.backdrop.run || !s.backdrop.inputs) return;
    const float throttle = static_cast<float>(runs.shown.input.throttle.to_f64());
    const BackdropEnd end =
        follow_backdrop_end(*s.backdrop.run, s.backdrop.inputs->size(), s.backdrop.end_tick);
    if (end.ran_out && s.backdrop.on) {
        const game::race::RunState& shown = *s.backdrop.run;
        common::log::error(
            frame_steps_parts::FRAME_LOG,
            "the recording the menu drives on track {} (drive hash {:02x}...) ran out at tick {} without "
            "finishing, at [{:.1f}, {:.1f}, {:.1f}] and {:.1f} m/s: it did not drive here as it was recorded",
            track.name, fmt::join(std::span(track.drive_hash).first(6), ""), shown.ticks,
            shown.car.position.x.to_f64(), shown.car.position.y.to_f64(), shown.car.position.z.to_f64(),
            shown.car.speed().to_f64());
    }
    if (end.again) frame_steps_parts::start_backdrop_run(s, params, track, shown_ear, tune);
    shown_ear.follow_run(*s.backdrop.run, params);
    shown_ear.throttle_input = throttle;
}

bool green_light_due(const Countdown& countdown, const BackdropSide& backdrop,
                     const game::race::RunState& run, const BeforeStep& before) {
    return before.phase == game::race::Phase::Countdown && run.phase != game::race::Phase::Countdown &&
           countdown.running && !backdrop.on;
}

bool finished_now(const Session& s, const game::race::RunState& run, const BeforeStep& before) {
    return before.phase != game::race::Phase::Finished && run.phase == game::race::Phase::Finished &&
           !s.this_run.race_closed_at && !s.backdrop.on;
}

void step_music_cues_of(MusicCues& cues, const Session& s, const game::track::Track& track,
                        const game::race::RunState& run, const client::audio::SoundTune& tune,
                        std::uint32_t rate, double now) {
    if (s.backdrop.on) return;
    CueFacts facts;
    facts.in_countdown = run.phase == game::race::Phase::Countdown;
    facts.tick = run.ticks;
    facts.counting_down = s.this_run.countdown.running;
    facts.rate = static_cast<float>(rate);
    facts.countdown_left_s = s.this_run.countdown.until - now;
    facts.airborne = std::none_of(run.car.wheels.begin(), run.car.wheels.end(),
                                  [](const game::sim::car::WheelState& w) { return w.in_contact; });
    if (facts.airborne) facts.height = frame_steps_parts::height_above_ground(track, run);
    facts.speed_ms = static_cast<float>(run.car.speed().to_f64());
    step_music_cues(cues, facts, tune);
}

void sound_the_car(client::audio::AudioOutput* audio, const BackdropSide& backdrop,
                   const game::race::RunState& run, const game::sim::car::CarParams& params,
                   client::audio::AudioParams& shown_ear, const CarHearing& hearing, float throttle) {
    if (!audio) return;
    // The recording shown behind the menu is heard where it drives; the
    // player's car where the camera is.
    float gain = 0.0f;
    if (backdrop.run)
        gain = heard_at(hearing.listener, frame_steps_parts::position_of(*backdrop.run));
    else if (!backdrop.on)
        gain = heard_at(hearing.listener, frame_steps_parts::position_of(run));
    const float level = hearing.engine_volume * (backdrop.on ? 0.8f : 1.0f);
    audio->write_params([&](client::audio::AudioParams& heard) {
        follow_heard_car(heard, hearing.tune, run, params, throttle, gain, level);
        if (backdrop.run) take_shown_cues(heard, shown_ear);
    });
}

}  // namespace client::session::frame
