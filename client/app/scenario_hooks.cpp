#include "client/app/scenario_hooks.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/scenario/campaign_checks.hpp"
#include "client/scenario/car_looks.hpp"
#include "client/scenario/check.hpp"
#include "client/scenario/drivers.hpp"
#include "client/scenario/hud_facts.hpp"
#include "client/scenario/keys.hpp"
#include "client/scenario/runner.hpp"
#include "common/log.hpp"
#include "game/race/clock.hpp"
#include "game/race/replay/replay.hpp"
#include "game/wire/version.hpp"

namespace client::app::scenario_hooks {

using namespace ::client::scenario;

namespace hook_parts {

constexpr std::string_view HOOK_LOG = "velarkin_client::scenario";

// The session whose ticks are the player's own: not the menu's backdrop.
bool playing_own_run(const Game& game) {
    return game.scenario && game.session && !game.session->backdrop && game.session->track;
}

}  // namespace hook_parts

bool hold_for_line(Game& game) {
    if (!hook_parts::playing_own_run(game)) return false;
    const session::Session& s = *game.session;
    // A room that announced its next track change is driven on the file's
    // first line: there is no time to learn.
    const bool learn = s.room_track_kind == 0;
    game.scenario->start_line(s.track_path, s.track, game.tuning.car_params, learn);
    return true;
}

void poll_line(Game& game) {
    if (!game.scenario || !game.scenario->line_thread) return;
    if (!game.scenario->line_ready()) return;
    if (!game.session || !game.session->track) return;
    if (!game.scenario->line)
        common::log::warn(hook_parts::HOOK_LOG,
                          "no racing line for {}: a driver that needs one stops the game",
                          game.session->track_path);
    game.begin_playing();
}

void key_script(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (!game.scenario || !game.scenario->scenario.keys || !game.session || !game.session->run) return;
    ScenarioRunner& r = *game.scenario;
    const session::Session& s = *game.session;
    const auto [first, next] = first_two_tracks();
    Keyboard keys{.actions = {},
                  .menu_keys = {},
                  .run = *s.run,
                  .track = s.track_title,
                  .step = r.key_step,
                  .since = r.key_since,
                  .pick_ghost = std::nullopt,
                  .runs = s.run_number,
                  .now = static_cast<float>(game.now),
                  .at_finish_menu = game.finish_menu_up(),
                  .done = false,
                  .first_track = first.name,
                  .next_in_cup = next.name};
    r.scenario.keys(keys);
    r.facts.walk_done = r.facts.walk_done || keys.done;
    if (keys.pick_ghost) {
        r.facts.race_against_picks.emplace_back(*keys.pick_ghost);
        keys.actions.emplace_back(client::settings::Action::Menu, true);
    }
    for (const auto& [action, down] : keys.actions) {
        if (down) {
            game.inputs.input.held.insert(action);
            game.inputs.input.pressed.insert(action);
        } else {
            game.inputs.input.held.erase(action);
        }
        game.after_key(std::span(&action, 1), down);
    }
    // Asked again for every key: the one before may have closed the menu.
    for (const client::input::MenuKey key : keys.menu_keys)
        if (game.finish_menu_up()) game.finish_menu_key(key, context);
}

game::sim::Controls drive(Game& game, game::sim::Controls sampled) {
    if (!game.scenario || !game.session || !game.session->run) return sampled;
    ScenarioRunner& r = *game.scenario;
    r.count_tick();
    if (game.session->backdrop || !r.scenario.driver) return sampled;
    DriveContext context{r.line ? &*r.line : nullptr, *game.session->run, game.tuning.car_params, r.pilot,
                         sampled};
    return r.scenario.driver(context);
}

void after_tick(Game& game) {
    if (!hook_parts::playing_own_run(game) || !game.session->run) return;
    ScenarioFacts& f = game.scenario->facts;
    const session::Session& s = *game.session;
    const auto& at = s.run->car.position;
    f.min_y = std::min(f.min_y, static_cast<float>(at.y.to_f64()));
    if (s.wheel_effects) f.fx_stats = s.wheel_effects->world.stats;
    // How the car went on after the room changed track, until it came back
    // into the room a second time.
    if (!f.track_changes.empty() && f.welcomes < 2 && s.run->phase == game::race::Phase::Racing) {
        const auto& v = s.run->car.velocity;
        const double speed = std::sqrt(v.x.to_f64() * v.x.to_f64() + v.y.to_f64() * v.y.to_f64() +
                                       v.z.to_f64() * v.z.to_f64());  // m/s
        f.top_speed = std::max(f.top_speed, static_cast<float>(speed));
        f.acked_ticks = std::max(f.acked_ticks, s.acked_inputs);
    }
    std::optional<GhostSeen> ghost;
    if (s.ghost) {
        static constexpr std::array<std::string_view, 4> KINDS{"own", "kept", "shipped", "none"};
        const auto& g = s.ghost->run.car.position;
        ghost = GhostSeen{RaceGhost{std::string(KINDS[std::min<std::size_t>(s.ghost->source, 3)]),
                                    s.ghost->name, s.ghost->finish},
                          glm::dvec3(g.x.to_f64(), g.y.to_f64(), g.z.to_f64())};
    }
    record_run_ghost(f.run_ghosts, s.run_number, glm::dvec3(at.x.to_f64(), at.y.to_f64(), at.z.to_f64()),
                     ghost);
}

void on_finish(Game& game) {
    if (!hook_parts::playing_own_run(game) || !game.session->run) return;
    const session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    const game::race::Replay replay = game::race::Replay::of_run(
        run, *s.track, game.config.car, game.settings.player_name, game::wire::build_id(), s.run_inputs);
    auto again = replay.try_simulate(game.tuning.car_params, *s.track);
    ScenarioFacts& f = game.scenario->facts;
    if (!again) {
        common::log::error(hook_parts::HOOK_LOG, "the replay of run {} does not drive again: {}",
                           s.run_number, again.error().message);
        f.replay_finish.reset();
        f.replay_reproduces = false;
        return;
    }
    f.replay_finish = again->finish_time;
    f.replay_reproduces = again->finish_time == run.finish_time &&
                          again->checkpoint_times == run.checkpoint_times && again->car == run.car;
    common::log::info(hook_parts::HOOK_LOG, "the replay of run {}: finish {} vs live {}: {}", s.run_number,
                      shown(f.replay_finish), shown(run.finish_time),
                      *f.replay_reproduces ? "identical" : "different");
}

void on_welcome(Game& game) {
    if (!game.scenario) return;
    ScenarioFacts& f = game.scenario->facts;
    f.connected = true;
    f.welcomes += 1;
    // The room took the name the connection asked for. A sign-in that
    // lands later renames the driver for the connections after it (the
    // account's name), so the name judged is the one of the first welcome.
    if (!f.room_driver_name && game.session && game.session->connect_sent)
        f.room_driver_name = game.session->connect_sent->name;
}

void on_server_finish(Game& game, const game::wire::messages::server::Finished& finished) {
    if (!game.scenario || !game.session || !game.room_link.room.own_id) return;
    if (finished.player != *game.room_link.room.own_id || finished.run != game.session->run_number) return;
    ScenarioFacts& f = game.scenario->facts;
    f.server_verified = finished.verified;
    f.server_time = finished.time;
}

void on_run_rejected(Game& game, const game::wire::messages::server::RunRejected&) {
    if (!game.scenario) return;
    game.scenario->facts.diverged = true;
}

void chase_frame(Game& game) {
    if (!game.scenario) return;
    ScenarioFacts& f = game.scenario->facts;
    const client::session::camera::CameraCheck& check = game.cameras.camera_check;
    f.chase_frames = check.frames;
    f.looked_through = check.blocked;
    f.unguarded = check.unguarded_blocked;
    f.eye_lift = check.max_lift;
    f.near_plane = check.min_near;
    if (!f.view_first && check.failure)
        f.view_first = std::pair{static_cast<float>(game.now), *check.failure};
}

float timeline_clock(const Game& game) {
    const auto since = game.hooks.monotonic() - game.started_at;
    return std::max(std::chrono::duration<float>(since).count(), 0.0f);
}

void scenario_step(Game& game, kelvane_impl::scene::SceneContainer& scenes) {
    if (!game.scenario) return;
    ScenarioRunner& r = *game.scenario;
    if (!r.verdict) {
        const bool due = r.tick >= r.scenario.ticks + 240 || walk_judged(r, game.now);
        if (!due) return;
        const game::race::RunState* run = nullptr;
        if (game.session && game.session->run && game.session->track && game.state != GameState::Loading)
            run = &*game.session->run;
        if (!run && game.state != GameState::MainMenu) return;
        std::optional<std::string> failure = check(r.scenario.assertions, r.facts, run);
        const std::string line = failure ? fmt::format("[TEST] {} FAILED: {}\n", r.name, *failure)
                                         : fmt::format("[TEST] {} PASSED\n", r.name);
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        r.verdict = std::move(failure);
        r.judged_at = game.hooks.monotonic();
    }
    const bool passed = !r.verdict->has_value();
    if (!game.config.exit_on_complete) {
        const auto passed_time = game.hooks.monotonic() - *r.judged_at;
        const float secs = std::chrono::duration<float>(passed_time).count();
        if (!(secs > (passed ? 2.0f : 8.0f))) return;
    }
    game.leave(scenes);
    game.exit_process(passed ? 0 : 1);
}

void track_refused(Game& game, const std::string& cause) {
    if (!game.scenario || game.scenario->verdict) return;
    const std::string line = fmt::format("[TEST] {} FAILED: {}\n", game.scenario->name, cause);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    game.scenario->verdict = std::optional<std::string>(cause);
    game.exit_process(1);
}

void car_look_step(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (!game.scenario || !game.scenario->scenario.asserts(AssertionKind::CarLooksLive)) return;
    if (!game.session || !game.session->car_nodes || !game.scene) return;
    static const std::vector<CarLook> looks = car_looks();
    ScenarioRunner& r = *game.scenario;
    const CarLookHooks hooks{
        .put_on =
            [&](const game::wire::style::CarStyle& style) {
                game.settings.set_car_style(style);
                game.repaint_local_car(context.scenes[*game.scene]);
            },
        .drawn = [&] { return game.session->car_nodes->mesh.drawn_looks(context.scenes[*game.scene].graph); },
        .race_flag = [&] { return game.account_records.account.race_flag(); },
        .photograph =
            [&](const std::string& name) { game.capture_screenshot(context.graphics_context, name); },
    };
    if (car_look_walk(r.facts.car_looks, looks, timeline_clock(game), hooks)) r.facts.walk_done = true;
}

void hud_seen(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (!game.scenario || !game.hud_records.hud || game.state != GameState::Playing) return;
    kelvane_impl::engine::EngineUserInterface* engine_ui = context.user_interfaces.at(game.hud_records.ui);
    if (engine_ui == nullptr) return;
    const kelvane_ui::UserInterface& ui = engine_ui->ui;
    const client::hud::Hud& h = *game.hud_records.hud;
    HudShown shown;
    shown.circuit = h.shown(ui, "circuit");
    shown.medals = h.shown(ui, "medals");
    shown.effects = h.shown(ui, "effects");
    if (!shown.effects.empty()) shown.effects_detail = h.shown(ui, "effects_detail");
    shown.finish = h.shown(ui, "finish");
    if (!shown.finish.empty()) game.scenario->facts.finish_menu_text = shown.finish;
    shown.award = h.shown(ui, "award");
    shown.award_line = h.shown(ui, "award_line");
    shown.circuit_at = h.bounds(ui, "circuit");
    shown.map_at = h.bounds(ui, "map");
    shown.medals_at = h.bounds(ui, "medals");
    const client::session::Session* s = game.session ? &*game.session : nullptr;
    if (s) shown.track_title = s->track_title;
    const bool online = s && s->net && !s->backdrop;
    note_hud(game.scenario->facts.hud, shown, online, game.inputs.window.screen_size,
             static_cast<float>(game.now),
             [] { return neutral_circuit_titles(game::race::clock::current().now_ms()); });
}

}  // namespace client::app::scenario_hooks
