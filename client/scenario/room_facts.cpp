#include "client/scenario/room_facts.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/scenario/runner.hpp"

namespace client::scenario {

namespace {

using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;

constexpr auto DID_NOT_FINISH = static_cast<std::uint32_t>(DriverStatus::Kind::DidNotFinish);
constexpr auto KNOCKED_OUT = static_cast<std::uint32_t>(DriverStatus::Kind::KnockedOut);

}  // namespace

void RoomFacts::room_line(const std::string& line) {
    if (!lines.empty() && lines.back() == line) return;
    if (lines.size() >= MOST_ROOM_LINES) return;
    lines.push_back(line);
}

void RoomFacts::standings(std::span<const game::wire::messages::StandingRow> rows,
                          std::optional<game::wire::PlayerId> own) {
    if (!own || rows.empty()) return;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.player == *own; });
    if (row == rows.end()) return;
    const auto kind = static_cast<std::uint32_t>(row->status.kind);
    // Only an "out in round" status tells one round from another.
    const std::uint32_t round = kind == KNOCKED_OUT ? row->status.knocked_out_round : 0;
    const bool known = std::any_of(statuses.begin(), statuses.end(), [&](const auto& s) {
        return s.first == kind && (kind != KNOCKED_OUT || s.second == round);
    });
    if (!known) statuses.emplace_back(kind, round);

    if (!state || state->phase != RoomPhase::Results || !row->points) return;
    const std::uint32_t race = state->race;
    const bool started =
        std::any_of(grid.begin(), grid.end(), [&](const auto& g) { return g.first == race; });
    if (!started) return;
    if (!points.empty() && points.back().first == race)
        points.back().second = *row->points;
    else
        points.emplace_back(race, *row->points);
}

void RoomFacts::record_state(const game::wire::messages::RoomState& received) {
    state = received;
}

void RoomFacts::passed(std::uint32_t race, std::uint32_t count, std::uint32_t of) {
    if (checkpoints.empty() || checkpoints.back().race != race) checkpoints.push_back({race, 0, of});
    RaceCheckpoints& last = checkpoints.back();
    last.passed = std::max(last.passed, count);
    last.of = of;
}

void RoomFacts::back_to_start(std::uint32_t race) {
    if (!checkpoints.empty() && checkpoints.back().race == race) checkpoints.back().passed = 0;
}

std::pair<bool, std::string> rounds_check(const ScenarioFacts& facts, std::span<const std::uint32_t> wanted) {
    const RoomFacts& room = facts.room;
    std::vector<std::uint32_t> points;
    for (const auto& p : room.points) points.push_back(p.second);
    const bool points_ok =
        points.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), points.begin());
    const std::size_t grid_wanted = wanted.empty() ? 0 : wanted.size() - 1;
    const bool grid_ok =
        room.grid.size() >= grid_wanted &&
        std::all_of(room.grid.begin(), room.grid.end(), [](const auto& g) { return g.second > 0; });
    const bool not_finished = std::any_of(room.statuses.begin(), room.statuses.end(),
                                          [](const auto& s) { return s.first == DID_NOT_FINISH; });
    const bool refused = room.restarts_refused > 0;
    const bool warm_up = std::any_of(room.lines.begin(), room.lines.end(), [](const std::string& l) {
        return l.find("Warm-up") != std::string::npos;
    });
    // Each race whose total rises over the one before was finished, and a
    // finish is only timed past every checkpoint.
    std::size_t scoring = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] > (i == 0 ? 0 : wanted[i - 1])) ++scoring;
    const bool every_checkpoint = room.checkpoints.size() >= scoring &&
                                  std::all_of(room.checkpoints.begin(), room.checkpoints.end(),
                                              [](const RaceCheckpoints& c) { return c.passed == c.of; });
    std::vector<std::string> grid;
    for (const auto& [race, ms] : room.grid) grid.push_back(fmt::format("({}, {})", race, ms));
    std::vector<std::string> driven;
    for (const RaceCheckpoints& c : room.checkpoints)
        driven.push_back(fmt::format("race {}: {} of {}", c.race, c.passed, c.of));
    return {
        points_ok && grid_ok && not_finished && refused && warm_up && every_checkpoint,
        fmt::format("Rounds: points after each race [{}] (wanted [{}]), on the grid [{}], not finished shown "
                    "{}, a restart refused {} times, warm-up shown {}, checkpoints passed in the races "
                    "driven [{}] ({} wanted)",
                    fmt::join(points, ", "), fmt::join(wanted, ", "), fmt::join(grid, ", "), not_finished,
                    room.restarts_refused, warm_up, fmt::join(driven, ", "), scoring)};
}

}  // namespace client::scenario
