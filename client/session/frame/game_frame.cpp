// The client's frame and tick: `Game::before_rendering` runs the ticks real
// time calls for, `Game::tick` drives the player's run one tick.
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/upload.hpp"
#include "client/session/ghost.hpp"
#include "client/session/track_records.hpp"
#include "client/settings/config_dir.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/wire/version.hpp"

namespace velarkin_client {

namespace {

constexpr std::string_view FRAME_LOG = "velarkin_client::frame";

}  // namespace

namespace frame_tick {

std::string time_or_none(const std::optional<game::race::RaceTime>& time) {
    return time ? game::race::format_time(*time) : std::string("none");
}

// The player's run crossed the line in this tick: the log, the replay, the
// room's claim and, under a scenario, the replay driven again.
void finish(Game& game, const game::track::Track& track) {
    session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    if (!run.finish_tick) common::panic("finish ticks");
    if (!run.finish_time) common::panic("finish time");
    s.finished_at = game.now;
    common::log::info(FRAME_LOG, "finished run {} in {} on race tick {} ({} respawns)", s.run_number,
                      game::race::format_time(*run.finish_time), *run.finish_tick, run.respawns);
    s.backdrop_inputs = s.run_inputs;
    if (s.tuned) {
        common::log::info(FRAME_LOG, "run {} was driven with a tuned car: no replay, no claim, no record",
                          s.run_number);
        s.saved_run = s.run_number;
    } else if (auto saved = client::session::frame::save_finished_replay(
                   client::settings::config_dir(), run, track, s.run_inputs, game.config.car,
                   game.settings.player_name, game::wire::build_id(), s.run_number);
               saved) {
        s.saved_run = s.run_number;
        common::log::info(FRAME_LOG, "replay saved to {}", client::settings::display_path(*saved));
        client::session::offer_finished_run(game);
    } else {
        // The time still counts: only the file is missing.
        common::log::error(FRAME_LOG, "{}", saved.error().message);
        s.notice = "The replay could not be saved.";
        s.notice_until = game.now + 5.0;
        s.notice_color.reset();
    }
    client::session::claim_finish(s);
    if (!game.scenario) return;
    scenario::on_finish(game);
    const scenario::ScenarioFacts& facts = game.scenario->facts;
    std::fputs(fmt::format("[TICK:{}] replay re-simulation finish {} vs live {}: {}\n", run.ticks,
                           time_or_none(facts.replay_finish), time_or_none(run.finish_time),
                           facts.replay_reproduces.value_or(false) ? "identical" : "DIFFERENT")
                   .c_str(),
               stdout);
}

}  // namespace frame_tick

Game::GameResult Game::before_rendering(PluginContext& context) {
    // The frames just after play begins draw the track without moving it;
    // the start countdown waits for them.
    if (settle_frames > 0) {
        settle_frames -= 1;
        if (settle_frames == 0 && session && session->countdown_until > play_began_at)
            session->countdown_until += now - play_began_at;
    }
    if (state != GameState::Playing || !session || !session->track) return {};
    const bool holding = settle_frames > 0 || session->countdown_until > now;
    // While held the car stands where its run put it, never between a tick
    // start of an earlier run and this one.
    if (holding) client::session::save_tick_start(*session);
    frame_driver.run_due(config.clock_rate.value_or(1), holding, [this] {
        if (session) client::session::save_tick_start(*session);
        tick();
    });
    // The car is drawn between its last two ticks and the camera follows it,
    // through the start hold as well.
    client::session::place_cars_and_camera(*this, context.scenes, frame_driver.tick_fraction, context.dt);
    return {};
}

void Game::tick() {
    if (!(car_params == stock_params) && session) session->tuned = true;
    if (!session || !session->track) return;
    session::Session& s = *session;
    if (s.status && !s.waiting_on_finish()) return;
    if (!s.run) return;
    // The track stays for the whole tick, whatever the finish path does.
    const std::shared_ptr<const game::track::Track> track = s.track;
    game::race::RunState& run = *s.run;
    namespace frame = client::session::frame;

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
            break;
        default:
            break;
    }

    s.run_inputs.push_back(wire);
    const game::race::Phase phase_before = run.phase;
    frame::TickRun ghost;
    if (s.ghost) ghost = {&s.ghost->run, frame::input_at(s.ghost->inputs, s.ghost->run.ticks).decode()};
    frame::TickRun shown;
    if (s.backdrop_run && s.backdrop_inputs)
        shown = {&*s.backdrop_run, frame::input_at(*s.backdrop_inputs, s.backdrop_run->ticks).decode()};
    const frame::StepAnswers answers =
        frame::step_runs(car_params, *track, {&run, wire.decode()}, ghost, shown);
    if (answers.ghost) s.ghost.reset();
    if (answers.backdrop) {
        s.backdrop_run.reset();
        s.backdrop_end_tick.reset();
    }
    if (answers.player) {
        start_run();
        return;
    }
    scenario::after_tick(*this);
    if (phase_before != game::race::Phase::Finished && run.phase == game::race::Phase::Finished &&
        !s.race_closed_at && !s.backdrop)
        frame_tick::finish(*this, *track);
    client::session::upload_tick(s);
}

}  // namespace velarkin_client
