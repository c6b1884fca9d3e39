#pragma once
// The fixed-step loop of a drawn frame: real time turned into 5 ms ticks of
// game time (5 ms / clock rate on the wall clock), at most 40 × rate ticks a
// frame so a stalled frame never tries to catch up more than 0.2 s, and the
// fraction of the next tick for drawing between the last two.
//
//   FrameDriver driver;                       // driver.clock for tests
//   driver.run_due(rate, holding, [&] { step(); });
//
// One tick of the player's run: the sampled controls go through the wire
// form and back, so the run, its replay and every re-drive see the same
// numbers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/track/track.hpp"
#include "game/wire/wire_input.hpp"
#include "kelvane-impl/engine/clock.hpp"

namespace client::session::frame {

using kelvane_impl::engine::Instant;

inline constexpr float TICK_S = 0.005f;
inline constexpr std::uint32_t MOST_TICKS_PER_RATE = 40;

struct FrameDriver {
    kelvane_impl::engine::LoopClock clock;
    std::optional<Instant> tick_anchor;
    float tick_fraction = 0.0f;
    std::uint32_t physics_ticks = 0;  // ticks of the last frame that ran the loop

    // Runs the ticks due since the anchor (none while `holding`, which keeps
    // the anchor at the present so time held is never caught up) and gives
    // back how many ran. `rate` 0 counts as 1.
    std::uint32_t run_due(std::uint32_t rate, bool holding, const std::function<void()>& tick);
};

// What one tick did to the player's run.
enum class TickOutcome : std::uint8_t { Stepped, StartOver, Finished };

// Steps `run` one tick with `sampled` as it comes back from its wire form,
// appending that wire form to `inputs`. A restart asked for within the first
// 10 ticks is dropped; later, or a broken car, gives `StartOver` without a
// step being recorded past it.
TickOutcome tick_player(const game::sim::car::CarParams& params, const game::track::Track& track,
                        game::race::RunState& run, std::vector<game::wire::WireInput>& inputs,
                        game::sim::Controls sampled);

// "test_loop_0m42s1250_1.replay": the track, the finish time and the run.
std::string replay_file_name(std::string_view track, game::race::RaceTime finish, std::uint32_t run_number);

// Saves the finished run's replay under `<config dir>/replays/`, atomically;
// the path written or the save's error.
common::Result<std::filesystem::path> save_finished_replay(const std::filesystem::path& config_dir,
                                                           const game::race::RunState& run,
                                                           const game::track::Track& track,
                                                           std::vector<game::wire::WireInput> inputs,
                                                           std::string car, std::string driver,
                                                           std::string_view build, std::uint32_t run_number);

}  // namespace client::session::frame
