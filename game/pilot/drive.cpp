// Whole races driven by the pilot along a read line, with the rules that end
// a drive that is going nowhere, and the replay a failed step leaves behind.

#include "game/pilot/drive.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "common/log.hpp"
#include "game/pilot/seams.hpp"
#include "game/race/replay/replay.hpp"
#include "game/wire/version.hpp"

namespace game::pilot {

namespace {

constexpr std::uint64_t ticks_per_second = 200;
constexpr std::uint64_t longest_off_line = 600;
constexpr std::uint64_t longest_slow = 599;
constexpr std::uint64_t longest_without_progress = 2000;
constexpr std::size_t behind = 8;
constexpr std::size_t ahead = 60;

std::filesystem::path temporary_folder() {
    if (const char* dir = std::getenv("TMPDIR"); dir != nullptr && *dir != '\0') return dir;
    std::error_code error;
    auto dir = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : dir;
}

// The run so far as a replay in the temporary folder, and a line saying where.
void leave_panic_replay(const race::RunState& run, const track::Track& track,
                        const std::vector<wire::WireInput>& inputs) {
    const auto path = temporary_folder() / panic_replay_name(track.name, run.ticks);
    const auto replay = race::Replay::of_run(run, track, "gt_v10", "pilot", wire::build_id(), inputs);
    (void)replay.save(path);
    const std::string text = common::log::one_line(
                                 "the simulation panicked on track {} at tick {}: the run that got there, "
                                 "played from the grid, is {}",
                                 track.name, run.ticks, path.string()) +
                             "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::uint64_t taken(const race::RunState& run) {
    std::uint64_t count = 0;
    for (const bool p : run.passed) count += p ? 1 : 0;
    return count;
}

bool on_ground(const race::RunState& run) {
    for (const auto& wheel : run.car.wheels)
        if (wheel.in_contact) return true;
    return false;
}

Fixed horizontal(Vec3 a, Vec3 b) {
    const Fixed dx = a.x - b.x;
    const Fixed dz = a.z - b.z;
    return (dx * dx + dz * dz).sqrt();
}

}  // namespace

std::string panic_replay_name(std::string_view track_name, std::uint64_t tick) {
    std::string safe(track_name);
    for (char& c : safe) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_';
        if (!kept) c = '_';
    }
    return fmt::format("sim_panic_{}_tick_{}.replay", safe, tick);
}

Drive drive_track_with(Pilot pilot, const sim::car::CarParams& params, const track::Track& track,
                       const Line& line, std::uint64_t time_limit_secs, Fixed off_line, RaceStep step,
                       float throttle_cap) {
    const std::size_t n = line.size();
    race::RunState run = race::RunState::at_start(params, track);
    std::size_t index = line.nearest_after(run.car.position, 0, n);
    std::size_t furthest = index;
    std::uint64_t furthest_tick = 0;
    // The tick since which the car is off the line, and the racing tick since
    // which it is slow; each held only while `off`, `slow`.
    bool off = false;
    std::uint64_t off_since = 0;
    bool slow = false;
    std::uint64_t slow_since = 0;
    std::vector<wire::WireInput> inputs;
    std::optional<GaveUp> gave_up;
    const std::uint64_t limit = time_limit_secs * ticks_per_second + race::countdown_ticks;

    while (run.phase != race::Phase::Finished && run.ticks < limit) {
        sim::Controls controls;
        pilot.drive(controls, line, params, run);
        controls.throttle = std::min(controls.throttle, throttle_cap);
        const wire::WireInput input = controls.to_wire();
        inputs.push_back(input);
        const sim::CarInput decoded = input.decode();
        const bool restart = seams::guarded_step([&] { return step(params, track, run, decoded); },
                                                 [&] { leave_panic_replay(run, track, inputs); });
        if (restart) {
            // The scripted driver never breaks the car on purpose: this skill's
            // drive ends, and learning goes on with the others.
            std::string reason;
            if (auto why = run.pieces.insanity()) {
                reason = *why;
            } else if (auto car_why = run.car.insanity()) {
                reason = *car_why;
            }
            common::log::warn("game::pilot", "the scripted driver never asks for a restart: {}", reason);
            gave_up = GaveUp{run.ticks, run.car.position, index};
            break;
        }

        index = line.nearest_after(run.car.position, index, ahead);
        Fixed d;
        if (on_ground(run)) {
            d = (run.car.position - line.points[index]).length();
            if (d > Fixed(25.0)) {
                std::size_t best = index;
                Fixed nearest = d;
                for (std::size_t k = index; k < n; ++k) {
                    const Fixed dk = (run.car.position - line.points[k]).length();
                    if (dk < nearest) {
                        nearest = dk;
                        best = k;
                    }
                }
                index = best;
                d = nearest;
            }
        } else {
            const std::size_t first = index >= behind ? index - behind : 0;
            const std::size_t last = std::min(index + ahead, n - 1);
            d = horizontal(run.car.position, line.points[first]);
            for (std::size_t k = first + 1; k <= last; ++k)
                d = d.min(horizontal(run.car.position, line.points[k]));
        }

        bool give_up = false;
        if (d > off_line) {
            if (!off) off_since = run.ticks;
            off = true;
            if (run.ticks > off_since + longest_off_line) give_up = true;
        } else {
            off = false;
        }
        if (run.phase == race::Phase::Racing) {
            if (run.car.velocity.length() < Fixed(1.0)) {
                if (!slow) slow_since = run.racing_ticks;
                slow = true;
                if (run.racing_ticks > slow_since + longest_slow) give_up = true;
            } else {
                slow = false;
            }
        }
        if (index > furthest) {
            furthest = index;
            furthest_tick = run.ticks;
        }
        if (run.phase == race::Phase::Racing &&
            run.ticks > std::max(furthest_tick, race::countdown_ticks) + longest_without_progress)
            give_up = true;
        if (give_up) {
            gave_up = GaveUp{run.ticks, run.car.position, index};
            break;
        }
    }

    Drive drive;
    drive.finish = run.finish_time;
    drive.gave_up = gave_up;
    drive.splits = run.checkpoint_times;
    drive.checkpoints_taken = taken(run);
    drive.race_ticks = run.racing_ticks;
    drive.position = run.car.position;
    drive.speed = run.car.velocity.length();
    drive.index = index;
    drive.respawns = run.respawns;
    drive.clean = run.phase == race::Phase::Finished && drive.checkpoints_taken == track.checkpoints.size();
    drive.inputs = std::move(inputs);
    drive.run = std::move(run);
    return drive;
}

}  // namespace game::pilot
