#include "client/scenario/room_walk.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "client/net/room_messages.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"

namespace client::scenario {

namespace {

constexpr std::string_view WALK_LOG = "velarkin_client::scenario";
constexpr std::string_view WALKED_SCENARIO = "rounds_room";
// The walk presses restart once the run has raced this many ticks (1.0 s
// of its race clock), a moment the run decides, not the frame rate: the
// car's place in the race follows from it.
constexpr std::uint64_t RESTART_AFTER_TICKS = 200;

// A car sent back to the start is held this long (0.6 s) before its
// recording drives it on from its green light; the countdown had the engine
// revving and the wheels turned as they stood at the green light by then.
constexpr std::uint64_t BACK_HOLD_TICKS = 120;
static_assert(BACK_HOLD_TICKS <= game::race::countdown_ticks);
// The wire input's brake, clutch and handbrake axes.
constexpr std::size_t BRAKE_BYTE = 3;
constexpr std::size_t CLUTCH_BYTE = 4;
constexpr std::size_t HANDBRAKE_BYTE = 5;

using game::wire::messages::RoomPhase;

constexpr std::array<WalkStep, 11> SCRIPT{
    walk::Drive{"gold.replay"},      walk::Await{RoomPhase::Grid},
    walk::Await{RoomPhase::Race},    walk::TryRestart{},
    walk::Await{RoomPhase::Results}, walk::Await{RoomPhase::Grid},
    walk::Await{RoomPhase::Results}, walk::SitOut{},
    walk::Await{RoomPhase::Grid},    walk::Await{RoomPhase::Results},
    walk::Await{RoomPhase::Warmup},
};

const game::wire::messages::RoomState* room_of(const Walker& w) {
    if (!w.session.room || !w.session.room->room_state) return nullptr;
    return &w.session.room->room_state->first;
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

void room_walk(const Walker& w, std::chrono::steady_clock::time_point now) {
    if (!w.runner || w.runner->scenario.name != WALKED_SCENARIO) return;
    ScenarioRunner& r = *w.runner;
    if (!r.walk_since) r.walk_since = now;
    if (r.walk_step >= SCRIPT.size()) {
        r.facts.walk_done = true;
        return;
    }
    const WalkStep& step = SCRIPT[r.walk_step];
    const game::wire::messages::RoomState* room = room_of(w);
    bool done = false;
    if (const auto* drive = std::get_if<walk::Drive>(&step)) {
        r.walk_recording = std::string(drive->file);
        load_walk_recording(w);
        done = true;
    } else if (const auto* await = std::get_if<walk::Await>(&step)) {
        done = room && room->phase == await->phase;
    } else if (std::holds_alternative<walk::SitOut>(step)) {
        r.sit_out_pending = true;
        done = true;
    } else if (w.playing && room && room->phase == RoomPhase::Race && !r.walk_pressed) {
        // Pressed mid-race: a slow machine's own countdown may still run
        // when the room's race has begun, and a press it swallows would
        // leave the step waiting for a refusal that never comes.
        const game::race::RunState* run = w.session.run;
        const bool racing = run && run->phase == game::race::Phase::Racing;
        if (racing && run->racing_ticks > RESTART_AFTER_TICKS) {
            w.input.press_action(client::settings::Action::Restart);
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

void load_walk_recording(const Walker& w) {
    if (!w.runner || !w.runner->walk_recording || w.runner->sat_out_race) return;
    if (!w.session.track || w.session.track->name.empty()) return;
    const ScenarioRunner& r = *w.runner;
    const game::track::Track& track = *w.session.track;
    if (!w.room_runs) common::panic("a room scenario is given the harness's runs with --room-runs");
    const std::filesystem::path path = *w.room_runs / track.name / *r.walk_recording;
    std::error_code ec;
    if (!stays_inside(track.name) || !std::filesystem::is_regular_file(path, ec))
        common::panic(fmt::format("the room walk drives {}, which the harness did not make", path.string()));
    game::race::Replay replay = game::race::Replay::load(path);
    if (replay.track_hash != track.drive_hash)
        common::panic(fmt::format("the run {} is of another build of its track", path.string()));
    common::log::info(WALK_LOG, "the room walk drives {} ({})", path.string(),
                      replay.finish ? game::race::to_string(*replay.finish) : std::string("no finish"));
    w.runner->walk_replay = std::move(replay);
}

std::optional<game::wire::WireInput> walk_input(const Walker& w, bool restart_pressed) {
    if (!w.runner || !w.runner->walk_replay || !w.session.run) return std::nullopt;
    // A recording is a run from the start line, countdown and all. When the
    // room's race sends the car back to the start (its clock running on),
    // nothing holds the car there any more, and it stands with its engine
    // idling in first gear, where the recording's car stood at its green
    // light revving on the countdown's throttle with its wheels turned. So
    // the walk first holds it as the countdown held it (brakes and clutch
    // down) through the countdown's last inputs, then drives the recording
    // on from the input of the tick its car first went: the car follows its
    // recorded line to the finish. Sent off at once, or held through the
    // countdown's first inputs, whose shift out of neutral takes a car put
    // back in first gear to second, it leaves that line.
    const std::uint64_t ticks = w.session.run->ticks;
    const std::uint64_t back_at = w.runner->walk_back_at;
    const std::uint64_t since = ticks > back_at ? ticks - back_at : 0;
    game::wire::WireInput wire;
    if (back_at == 0) {
        wire = client::session::frame::input_at(w.runner->walk_replay->inputs, ticks);
    } else if (since < BACK_HOLD_TICKS) {
        wire = client::session::frame::input_at(w.runner->walk_replay->inputs,
                                                game::race::countdown_ticks - BACK_HOLD_TICKS + since);
        for (std::size_t axis : {BRAKE_BYTE, CLUTCH_BYTE, HANDBRAKE_BYTE}) wire.bytes[axis] = 255;
    } else {
        wire = client::session::frame::input_at(w.runner->walk_replay->inputs,
                                                game::race::countdown_ticks + since - BACK_HOLD_TICKS);
    }
    if (restart_pressed) wire.bytes[6] |= client::session::frame::RESTART_BIT;
    return wire;
}

void race_started(const Walker& w, std::uint32_t race, std::uint64_t green_ms) {
    if (!w.runner) return;
    ScenarioRunner& r = *w.runner;
    r.facts.room.grid.emplace_back(race, green_ms);
    r.walk_back_at = 0;
    if (r.sit_out_pending) {
        // The car stands on the grid for the whole race.
        r.sit_out_pending = false;
        r.sat_out_race = race;
        w.runner->walk_replay.reset();
    } else if (r.sat_out_race && *r.sat_out_race != race) {
        r.sat_out_race.reset();
        load_walk_recording(w);
    }
}

void restart_refused(const Walker& w) {
    if (!w.runner) return;
    ++w.runner->facts.room.restarts_refused;
    if (!w.session.run) return;
    w.runner->walk_back_at = w.session.run->ticks;
    // The checkpoints of the race count again from the start line.
    if (w.session.room->my_race) w.runner->facts.room.back_to_start(*w.session.room->my_race);
}

void walk_ticked(const Walker& w) {
    if (!w.runner || !w.runner->walk_replay || !w.session.run || !w.session.track) return;
    const game::wire::messages::RoomState* room = room_of(w);
    const client::session::SessionView& s = w.session;
    if (!room || room->phase != RoomPhase::Race || s.room->my_race != room->race) return;
    const auto passed = std::count(s.run->passed.begin(), s.run->passed.end(), true);
    w.runner->facts.room.passed(room->race, static_cast<std::uint32_t>(passed),
                                static_cast<std::uint32_t>(s.track->checkpoints.size()));
}

}  // namespace client::scenario
