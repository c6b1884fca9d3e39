// Where play meets a running scenario: the runner's hooks, each on the
// records it reads and writes.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "client/account/account.hpp"
#include "client/hud/hud.hpp"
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

namespace client::scenario {

namespace hook_parts {

constexpr std::string_view HOOK_LOG = "velarkin_client::scenario";

}  // namespace hook_parts

bool ScenarioRunner::hold_for_line(const client::session::SessionView& s,
                                   const game::sim::car::CarParams& params) {
    if (!s.own_run()) return false;
    // A room that announced its next track change is driven on the file's
    // first line: there is no time to learn.
    const bool learn = s.room->room_track_kind == 0;
    start_line(s.identity->track_path, s.track, params, learn);
    return true;
}

bool ScenarioRunner::line_arrived(const client::session::SessionView& s) {
    if (!line_thread) return false;
    if (!line_ready()) return false;
    if (!s.track) return false;
    if (!line)
        common::log::warn(hook_parts::HOOK_LOG,
                          "no racing line for {}: a driver that needs one stops the game",
                          s.identity->track_path);
    return true;
}

void ScenarioRunner::key_script(const client::session::SessionView& s, double now, const KeyHands& hands) {
    if (!scenario.keys || !s.run) return;
    const auto [first, next] = first_two_tracks();
    Keyboard keys{.actions = {},
                  .menu_keys = {},
                  .run = *s.run,
                  .track = s.identity->track_title.text(),
                  .step = key_step,
                  .since = key_since,
                  .pick_ghost = std::nullopt,
                  .runs = s.own->number,
                  .now = static_cast<float>(now),
                  .at_finish_menu = hands.finish_menu_up(),
                  .done = false,
                  .first_track = first.name,
                  .next_in_cup = next.name};
    scenario.keys(keys);
    facts.walk_done = facts.walk_done || keys.done;
    if (keys.pick_ghost) {
        facts.race_against_picks.emplace_back(*keys.pick_ghost);
        keys.actions.emplace_back(client::settings::Action::Menu, true);
    }
    for (const auto& [action, down] : keys.actions) {
        if (down) {
            hands.input.held.insert(action);
            hands.input.pressed.insert(action);
        } else {
            hands.input.held.erase(action);
        }
        hands.after_key(action, down);
    }
    // Asked again for every key: the one before may have closed the menu.
    for (const client::input::MenuKey key : keys.menu_keys)
        if (hands.finish_menu_up()) hands.finish_menu_key(key);
}

game::sim::Controls ScenarioRunner::drive(const client::session::SessionView& s,
                                          const game::sim::car::CarParams& params,
                                          game::sim::Controls sampled) {
    if (!s.run) return sampled;
    count_tick();
    if (s.backdrop || !scenario.driver) return sampled;
    DriveContext context{line ? &*line : nullptr, *s.run, params, pilot, sampled};
    return scenario.driver(context);
}

void ScenarioRunner::tick(const client::session::SessionView& s) {
    if (!s.own_run() || !s.run) return;
    ScenarioFacts& f = facts;
    const auto& at = s.run->car.position;
    f.min_y = std::min(f.min_y, static_cast<float>(at.y.to_f64()));
    if (s.effects->wheel) f.fx_stats = s.effects->wheel->world.stats;
    // How the car went on after the room changed track, until it came back
    // into the room a second time.
    if (!f.track_changes.empty() && f.welcomes < 2 && s.run->phase == game::race::Phase::Racing) {
        const auto& v = s.run->car.velocity;
        const double speed = std::sqrt(v.x.to_f64() * v.x.to_f64() + v.y.to_f64() * v.y.to_f64() +
                                       v.z.to_f64() * v.z.to_f64());  // m/s
        f.top_speed = std::max(f.top_speed, static_cast<float>(speed));
        f.acked_ticks = std::max(f.acked_ticks, s.this_run->acked_inputs);
    }
    std::optional<GhostSeen> ghost;
    if (const auto& raced = s.ghosts->run) {
        static constexpr std::array<std::string_view, 4> KINDS{"own", "kept", "shipped", "none"};
        const auto& g = raced->run.car.position;
        ghost = GhostSeen{RaceGhost{std::string(KINDS[std::min<std::size_t>(raced->source, 3)]), raced->name,
                                    raced->finish},
                          glm::dvec3(g.x.to_f64(), g.y.to_f64(), g.z.to_f64())};
    }
    record_run_ghost(f.run_ghosts, s.own->number, glm::dvec3(at.x.to_f64(), at.y.to_f64(), at.z.to_f64()),
                     ghost);
}

void ScenarioRunner::on_finish(const client::session::SessionView& s, const game::sim::car::CarParams& params,
                               const std::string& car, const std::string& player) {
    if (!s.own_run() || !s.run) return;
    const game::race::RunState& run = *s.run;
    const game::race::Replay replay =
        game::race::Replay::of_run(run, *s.track, car, player, game::wire::build_id(), s.this_run->inputs);
    auto again = replay.try_simulate(params, *s.track);
    ScenarioFacts& f = facts;
    if (!again) {
        common::log::error(hook_parts::HOOK_LOG, "the replay of run {} does not drive again: {}",
                           s.own->number, again.error().message);
        f.replay_finish.reset();
        f.replay_reproduces = false;
        return;
    }
    f.replay_finish = again->finish_time;
    f.replay_reproduces = again->finish_time == run.finish_time &&
                          again->checkpoint_times == run.checkpoint_times && again->car == run.car;
    common::log::info(hook_parts::HOOK_LOG, "the replay of run {}: finish {} vs live {}: {}", s.own->number,
                      shown(f.replay_finish), shown(run.finish_time),
                      *f.replay_reproduces ? "identical" : "different");
}

void ScenarioRunner::on_welcome(const client::session::RoomSide* room) {
    facts.connected = true;
    facts.welcomes += 1;
    // The room took the name the connection asked for. A sign-in that
    // lands later renames the driver for the connections after it (the
    // account's name), so the name judged is the one of the first welcome.
    if (!facts.room_driver_name && room && room->connect_sent)
        facts.room_driver_name = room->connect_sent->name;
}

void ScenarioRunner::on_server_finish(const client::session::OwnRun* own,
                                      std::optional<game::wire::PlayerId> own_id,
                                      const game::wire::messages::server::Finished& finished) {
    if (!own || !own_id) return;
    if (finished.player != *own_id || finished.run != own->number) return;
    facts.server_verified = finished.verified;
    facts.server_time = finished.time;
}

void ScenarioRunner::on_run_rejected() {
    facts.diverged = true;
}

void ScenarioRunner::chase_frame(const client::session::camera::CameraCheck& check, double now) {
    ScenarioFacts& f = facts;
    f.chase_frames = check.frames;
    f.looked_through = check.blocked;
    f.unguarded = check.unguarded_blocked;
    f.eye_lift = check.max_lift;
    f.near_plane = check.min_near;
    if (!f.view_first && check.failure) f.view_first = std::pair{static_cast<float>(now), *check.failure};
}

float timeline_clock(std::chrono::steady_clock::time_point monotonic,
                     std::chrono::steady_clock::time_point started) {
    const auto since = monotonic - started;
    return std::max(std::chrono::duration<float>(since).count(), 0.0f);
}

std::optional<int> ScenarioRunner::update(const game::race::RunState* run, bool at_menu, double now,
                                          std::chrono::steady_clock::time_point monotonic,
                                          bool exit_on_complete) {
    if (!verdict) {
        const bool due = ticks_counted >= scenario.ticks + 240 || walk_judged(*this, now);
        if (!due) return std::nullopt;
        if (!run && !at_menu) return std::nullopt;
        std::optional<std::string> failure = check(scenario.assertions, facts, run);
        // A failure's words (a server's, a file's) stay on the verdict's line.
        const std::string line = failure
                                     ? common::log::one_line("[TEST] {} FAILED: {}", name, *failure) + "\n"
                                     : fmt::format("[TEST] {} PASSED\n", name);
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        verdict = std::move(failure);
        judged_at = monotonic;
    }
    const bool passed = !verdict->has_value();
    if (!exit_on_complete) {
        const float secs = std::chrono::duration<float>(monotonic - *judged_at).count();
        if (!(secs > (passed ? 2.0f : 8.0f))) return std::nullopt;
    }
    return passed ? 0 : 1;
}

bool ScenarioRunner::track_refused(const std::string& cause) {
    if (verdict) return false;
    const std::string line = common::log::one_line("[TEST] {} FAILED: {}", name, cause) + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    verdict = std::optional<std::string>(cause);
    return true;
}

void ScenarioRunner::car_look_step(client::settings::GameSettings& settings,
                                   const client::session::OwnRun& own,
                                   const kelvane_impl::scene::graph::Graph& graph,
                                   const client::account::Account& account, float clock,
                                   const std::function<void()>& repaint,
                                   const std::function<void(const std::string&)>& photograph) {
    if (!scenario.asserts(AssertionKind::CarLooksLive) || !own.car) return;
    static const std::vector<CarLook> looks = car_looks();
    const CarLookHooks hooks{
        .put_on =
            [&](const game::wire::style::CarStyle& style) {
                settings.set_car_style(style);
                repaint();
            },
        .drawn = [&] { return own.car->mesh.drawn_looks(graph); },
        .race_flag = [&] { return account.race_flag(); },
        .photograph = photograph,
    };
    if (car_look_walk(facts.car_looks, looks, clock, hooks)) facts.walk_done = true;
}

void ScenarioRunner::hud_seen(const client::hud::Hud& h, const kelvane_ui::UserInterface& ui,
                              const client::session::SessionView& s, glm::vec2 screen, double now) {
    HudShown shown;
    shown.circuit = h.shown(ui, "circuit");
    // A medal table waiting for room is not shown, whatever it holds.
    shown.medals = h.waiting("medals") ? std::string() : h.shown(ui, "medals");
    shown.effects = h.shown(ui, "effects");
    if (!shown.effects.empty()) shown.effects_detail = h.shown(ui, "effects_detail");
    shown.finish = h.shown(ui, "finish");
    if (!shown.finish.empty()) facts.finish_menu_text = shown.finish;
    shown.award = h.shown(ui, "award");
    shown.award_line = h.shown(ui, "award_line");
    shown.circuit_at = h.bounds(ui, "circuit");
    shown.map_at = h.bounds(ui, "map");
    shown.medals_at = h.bounds(ui, "medals");
    if (s.identity) shown.track_title = s.identity->track_title.text();
    note_hud(facts.hud, shown, s.connected(), screen, static_cast<float>(now),
             [] { return neutral_circuit_titles(game::race::clock::current().now_ms()); });
}

}  // namespace client::scenario
