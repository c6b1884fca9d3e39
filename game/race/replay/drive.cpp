// A replay made from a run, and a run re-driven from a replay.

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/race/tick.hpp"
#include "game/track/track.hpp"

namespace game::race {

Replay Replay::of_run(const RunState& run, const track::Track& track, std::string car, std::string driver,
                      std::string_view build, std::vector<wire::WireInput> inputs) {
    Replay replay;
    replay.build = std::string(build);
    replay.track = track.name;
    replay.track_hash = track.drive_hash;
    replay.car = std::move(car);
    replay.driver = std::move(driver);
    replay.inputs = std::move(inputs);
    if (run.finish_tick) {
        if (*run.finish_tick > std::uint64_t{UINT32_MAX}) {
            common::panic(fmt::format("finish tick {} does not fit a replay", *run.finish_tick));
        }
        replay.finish_tick = static_cast<std::uint32_t>(*run.finish_tick);
    }
    replay.finish = run.finish_time;
    replay.splits = run.checkpoint_times;
    return replay;
}

common::Result<RunState> Replay::try_simulate(const sim::car::CarParams& params,
                                              const track::Track& track) const {
    return try_simulate(params, track, nullptr);
}

common::Result<RunState> Replay::try_simulate(const sim::car::CarParams& params, const track::Track& track,
                                              const TickHook& after_tick) const {
    if (track_hash != track.drive_hash) {
        return common::fail(fmt::format("replay is for a different build of track '{}'", this->track));
    }
    RunState run = RunState::at_start(params, track);
    for (const wire::WireInput& input : inputs) {
        const sim::CarInput controls = input.decode();
        // Restarts are never recorded: a replay that holds one was not made
        // by this game.
        if (controls.restart) return common::fail("a replay never carries a restart");
        if (race::tick(params, track, run, controls)) break;
        if (after_tick && !after_tick(run)) break;
    }
    return run;
}

RunState Replay::simulate(const sim::car::CarParams& params, const track::Track& track) const {
    common::Result<RunState> run = try_simulate(params, track);
    if (!run) common::panic(run.error().message);
    return std::move(*run);
}

}  // namespace game::race
