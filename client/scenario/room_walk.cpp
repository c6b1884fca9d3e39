#include "client/scenario/room_walk.hpp"

#include <array>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/net/room_messages.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/replay/replay.hpp"

namespace client::scenario {

namespace {

constexpr std::string_view WALK_LOG = "velarkin_client::scenario";
constexpr std::string_view WALKED_SCENARIO = "rounds_room";
// The walk presses restart only this long after its step began.
constexpr float RESTART_AFTER_S = 1.0f;

using game::wire::messages::RoomPhase;

constexpr std::array<WalkStep, 11> SCRIPT{
    walk::Drive{"gold.replay"},      walk::Await{RoomPhase::Grid},
    walk::Await{RoomPhase::Race},    walk::TryRestart{},
    walk::Await{RoomPhase::Results}, walk::Await{RoomPhase::Grid},
    walk::Await{RoomPhase::Results}, walk::SitOut{},
    walk::Await{RoomPhase::Grid},    walk::Await{RoomPhase::Results},
    walk::Await{RoomPhase::Warmup},
};

const game::wire::messages::RoomState* room_of(const Game& game) {
    if (!game.session || !game.session->room_state) return nullptr;
    return &game.session->room_state->first;
}

// A track name that keeps the recording inside the runs folder: relative,
// with no empty, "." or ".." part.
bool stays_inside(const std::string& name) {
    const std::filesystem::path path(name);
    if (name.empty() || path.is_absolute()) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::span<const WalkStep> walk_script() {
    return SCRIPT;
}

std::string debug(const WalkStep& step) {
    return std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, walk::Drive>)
                return fmt::format("Drive(\"{}\")", s.file);
            else if constexpr (std::is_same_v<S, walk::Await>)
                return fmt::format("Await({})", client::net::phase_name(s.phase));
            else if constexpr (std::is_same_v<S, walk::SitOut>)
                return "SitOut";
            else
                return "TryRestart";
        },
        step);
}

void room_walk(Game& game) {
    if (!game.scenario || game.scenario->scenario.name != WALKED_SCENARIO) return;
    ScenarioRunner& r = *game.scenario;
    const auto now = game.hooks.monotonic();
    if (!r.walk_since) r.walk_since = now;
    if (r.walk_step >= SCRIPT.size()) {
        r.facts.walk_done = true;
        return;
    }
    const WalkStep& step = SCRIPT[r.walk_step];
    const game::wire::messages::RoomState* room = room_of(game);
    bool done = false;
    if (const auto* drive = std::get_if<walk::Drive>(&step)) {
        r.walk_recording = std::string(drive->file);
        load_walk_recording(game);
        done = true;
    } else if (const auto* await = std::get_if<walk::Await>(&step)) {
        done = room && room->phase == await->phase;
    } else if (std::holds_alternative<walk::SitOut>(step)) {
        r.sit_out_pending = true;
        done = true;
    } else if (game.state == velarkin_client::GameState::Playing && room && room->phase == RoomPhase::Race &&
               !r.walk_pressed) {
        // Pressed mid-race: a slow machine's own countdown may still run
        // when the room's race has begun, and a press it swallows would
        // leave the step waiting for a refusal that never comes.
        const bool racing =
            game.session && game.session->run && game.session->run->phase == game::race::Phase::Racing;
        if (racing && std::chrono::duration<float>(now - *r.walk_since).count() > RESTART_AFTER_S) {
            game.input.press_action(client::settings::Action::Restart);
            r.walk_pressed = true;
        }
    } else {
        done = r.walk_pressed && r.facts.room.restarts_refused > 0;
    }
    if (!done) return;
    common::log::info(WALK_LOG, "room walk: step {} ({}) done", r.walk_step, debug(step));
    ++r.walk_step;
    r.walk_since = now;
    r.walk_pressed = false;
}

void load_walk_recording(Game& game) {
    if (!game.scenario || !game.scenario->walk_recording || game.scenario->sat_out_race) return;
    if (!game.session || !game.session->track || game.session->track->name.empty()) return;
    const ScenarioRunner& r = *game.scenario;
    const game::track::Track& track = *game.session->track;
    if (!game.config.room_runs) common::panic("a room scenario is given the harness's runs with --room-runs");
    const std::filesystem::path path = *game.config.room_runs / track.name / *r.walk_recording;
    std::error_code ec;
    if (!stays_inside(track.name) || !std::filesystem::is_regular_file(path, ec))
        common::panic(fmt::format("the room walk drives {}, which the harness did not make", path.string()));
    game::race::Replay replay = game::race::Replay::load(path);
    if (replay.track_hash != track.drive_hash)
        common::panic(fmt::format("the run {} is of another build of its track", path.string()));
    common::log::info(WALK_LOG, "the room walk drives {} ({})", path.string(),
                      replay.finish ? game::race::to_string(*replay.finish) : std::string("no finish"));
    game.walk_replay = std::move(replay);
}

std::optional<game::wire::WireInput> walk_input(const Game& game, bool restart_pressed) {
    if (!game.scenario || !game.walk_replay || !game.session || !game.session->run) return std::nullopt;
    // A recording is a run from the start line, countdown and all. When the
    // room's race sends the car back to the start (its clock running on),
    // the recording is driven again from its first input, counted from the
    // tick that put the car back: a car on the start line drives what a car
    // on the start line did, not the inputs of a car seconds down the road.
    const std::uint64_t ticks = game.session->run->ticks;
    const std::uint64_t back_at = game.scenario->walk_back_at;
    game::wire::WireInput wire =
        client::session::frame::input_at(game.walk_replay->inputs, ticks > back_at ? ticks - back_at : 0);
    if (restart_pressed) wire.bytes[6] |= client::session::frame::RESTART_BIT;
    return wire;
}

void race_started(Game& game, std::uint32_t race, std::uint64_t green_ms) {
    if (!game.scenario) return;
    ScenarioRunner& r = *game.scenario;
    r.facts.room.grid.emplace_back(race, green_ms);
    r.walk_back_at = 0;
    if (r.sit_out_pending) {
        // The car stands on the grid for the whole race.
        r.sit_out_pending = false;
        r.sat_out_race = race;
        game.walk_replay.reset();
    } else if (r.sat_out_race && *r.sat_out_race != race) {
        r.sat_out_race.reset();
        load_walk_recording(game);
    }
}

void restart_refused(Game& game) {
    if (!game.scenario) return;
    ++game.scenario->facts.room.restarts_refused;
    if (game.session && game.session->run) game.scenario->walk_back_at = game.session->run->ticks;
}

}  // namespace client::scenario
