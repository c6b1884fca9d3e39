#pragma once
// Whole races driven by the pilot, and learning a map's lines from them.
//
// A track drive runs one race from the grid with the scripted driver, tick by
// tick through the race step, recording every tick's input as the wire input
// a replay stores, until the car finishes, gives up or runs out of time.
// Learning reads the road of every route beside a map, drives each with the
// 49 skills of the pool and keeps the route and drive that finished fastest.
// Parallel work is collected in index order and every tie is broken the same
// stated way, so the outcome never depends on the number of threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/pilot/line.hpp"
#include "game/pilot/pilot.hpp"
#include "game/race/race_time.hpp"
#include "game/race/run_state.hpp"
#include "game/race/tick.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/controls/car_input.hpp"
#include "game/track/track.hpp"
#include "game/wire/wire_input.hpp"

namespace game::pilot {

// Where and when a drive gave up.
struct GaveUp {
    std::uint64_t tick = 0;
    Vec3 position;
    std::size_t index = 0;
    friend bool operator==(const GaveUp&, const GaveUp&) = default;
};

// The outcome of one track drive.
struct Drive {
    std::optional<race::RaceTime> finish;
    std::optional<GaveUp> gave_up;
    race::RunState run;
    std::vector<std::optional<race::RaceTime>> splits;
    std::vector<wire::WireInput> inputs;  // one per tick driven
    std::uint64_t checkpoints_taken = 0;
    std::uint64_t race_ticks = 0;
    Vec3 position;
    Fixed speed;
    std::size_t index = 0;  // the line point the car was last nearest to
    std::uint32_t respawns = 0;
    bool clean = false;  // finished with every checkpoint taken
};

// One drive of a pool: none for the plain drive of the line as read.
struct Pooled {
    std::optional<Skill> skill;
    Drive drive;
};

// The drive kept by learning, with the line it drove.
struct PoolDriver {
    std::optional<Skill> skill;
    Line line;
    Drive drive;
};

// What learning a map gives: the chosen route, its kept driver and the other
// clean drives of that route's pool, fastest first.
struct Learned {
    std::size_t route = 0;
    PoolDriver driver;
    std::vector<Pooled> others;
};

// One step of the race: the race step itself outside tests.
using RaceStep = bool (*)(const sim::car::CarParams&, const track::Track&, race::RunState&,
                          const sim::CarInput&);

// The pool's time limit for one drive and its off-line distance.
inline constexpr std::uint64_t pool_time_limit_secs = 420;
inline const Fixed pool_off_line{18.0};

// Drives one race along a read line. A step that fails writes the run's
// replay to the temporary folder before the program stops; a step that asks
// for a restart ends the drive as given up, with a warning. `throttle_cap`
// holds the pilot's throttle below it before the input is quantised (the
// slower drives a map's medals are made from).
Drive drive_track_with(Pilot pilot, const sim::car::CarParams& params, const track::Track& track,
                       const Line& line, std::uint64_t time_limit_secs, Fixed off_line,
                       RaceStep step = &race::tick, float throttle_cap = 1.0f);

// The 49 skills of a pool: none (the plain drive) first.
std::vector<std::optional<Skill>> pool_skills();

// One drive per skill along a read line, in skill order.
common::Result<std::vector<Pooled>> pool(const Line& line, std::span<const std::optional<Skill>> skills,
                                         const track::Track& track, const sim::car::CarParams& params,
                                         std::uint64_t time_limit_secs, Fixed off_line);

// Learns a map from its routes: each route's road is read on a copy, each
// read line driven by the pool, and the fastest clean drive kept.
common::Result<Learned> learn_map(std::span<const RouteGuide> routes, const track::Track& track,
                                  const sim::car::CarParams& params);
// The same with a pool of the given skills, in their order (the whole pool is
// `pool_skills()`): a few of them learn what the whole pool would of those.
common::Result<Learned> learn_map(std::span<const RouteGuide> routes, const track::Track& track,
                                  const sim::car::CarParams& params,
                                  std::span<const std::optional<Skill>> skills);

// The file name of the replay a failed drive leaves: every character of the
// track's name but ASCII letters, digits, '-' and '_' becomes '_', so the
// file stays in its folder.
std::string panic_replay_name(std::string_view track_name, std::uint64_t tick);

}  // namespace game::pilot

namespace game::pilot {

// A map's medal drive: the fastest clean drive at least `ratio` of the
// author's time, from the pool or else from the kept line driven again with
// the throttle held lower; none when even the lowest cap is too fast.
struct MedalDrive {
    std::string name;  // "gold", "silver", "bronze"
    race::RaceTime at_least;
    std::optional<Drive> drive;
    std::optional<float> throttle_cap;  // set when made by a capped drive
};

// The author's drive (the kept one) and the three medal drives of a learned
// map. A learned map without a clean drive is refused.
struct MapDrives {
    Drive author;
    std::vector<MedalDrive> medals;
};
common::Result<MapDrives> map_drives(const Learned& learned, const track::Track& track,
                                     const sim::car::CarParams& params);

}  // namespace game::pilot
