// The client's frame and tick: `Game::before_rendering` runs the ticks real
// time calls for, `Game::tick` drives the player's run one tick.
#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/ghost.hpp"
#include "client/session/track_records.hpp"
#include "client/settings/config_dir.hpp"
#include "common/log.hpp"
#include "game/wire/version.hpp"

namespace velarkin_client {

namespace {

constexpr std::string_view FRAME_LOG = "velarkin_client::frame";

}  // namespace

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
    const std::shared_ptr<const game::track::Track> track = s.track;
    const game::sim::Controls sampled = scenario::drive(
        *this, s.backdrop ? game::sim::Controls{} : input.sample(settings, car_params, *s.run, false));
    using client::session::frame::TickOutcome;
    const TickOutcome outcome =
        client::session::frame::tick_player(car_params, *track, *s.run, s.run_inputs, sampled);
    client::session::step_ghost(s, car_params);
    scenario::after_tick(*this);
    if (outcome == TickOutcome::StartOver) {
        start_run();
        return;
    }
    if (outcome != TickOutcome::Finished || s.backdrop) return;
    scenario::on_finish(*this);

    const game::race::RunState& run = *s.run;
    s.finished_at = now;
    common::log::info(FRAME_LOG, "finished run {} in {} on race tick {} ({} respawns)", s.run_number,
                      game::race::format_time(*run.finish_time), run.racing_ticks, run.respawns);
    if (s.tuned) {
        common::log::info(FRAME_LOG, "run {} was driven with a tuned car: no replay, no claim, no record",
                          s.run_number);
        return;
    }
    auto saved = client::session::frame::save_finished_replay(client::settings::config_dir(), run, *track,
                                                              s.run_inputs, config.car, settings.player_name,
                                                              game::wire::build_id(), s.run_number);
    if (!saved) {
        common::log::error(FRAME_LOG, "{}", saved.error().message);
        s.notice = "The replay could not be saved.";
        s.notice_until = now + 5.0;
        s.notice_color.reset();
        return;
    }
    s.saved_run = s.run_number;
    client::session::offer_finished_run(*this);
    common::log::info(FRAME_LOG, "saved the replay {}", client::settings::display_path(*saved));
}

}  // namespace velarkin_client
