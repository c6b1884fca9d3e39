#pragma once
// The ghost side of a session: the recording the player races (chosen by
// the race-against setting, a medal, `--ghost` or the records service), the
// ghost run stepped from it beside the player's run, and the ghost car's
// nodes and poses. Made empty with the session and filled by the ghost
// choices (client/session/ghost.hpp); its nodes leave the scene with the
// session's other cars, never by dropping the record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/session/backdrop.hpp"
#include "client/session/car_nodes.hpp"
#include "game/race/race_time.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"
#include "game/wire/wire_input.hpp"

namespace client::session {

struct Ghosts;

// The recording raced beside the player's run: a run of its own, stepped
// with the recorded inputs at its own tick, idle once they have ended.
struct GhostRun {
    game::race::RunState run;
    std::optional<game::race::RaceTime> finish;
    std::vector<game::wire::WireInput> inputs;
    std::optional<std::string> name;
    std::uint8_t source = 3;

    // The recording chosen in `ghosts`, brought up to `tick` of a run just
    // started; none when nothing is chosen to race.
    static std::optional<GhostRun> start(const Ghosts& ghosts, const game::sim::car::CarParams& params,
                                         const game::track::Track& track, std::uint64_t tick);
};

// Where the raced recording comes from.
inline constexpr std::uint8_t GHOST_OWN_BEST = 0;
inline constexpr std::uint8_t GHOST_RECORD = 1;
inline constexpr std::uint8_t GHOST_SHIPPED = 2;
inline constexpr std::uint8_t GHOST_NONE = 3;

// What the ghost's nodes were built to wear: the ghost's kind (its
// recording's source) and the driver whose look it is.
struct GhostWorn {
    std::uint8_t kind = GHOST_NONE;
    std::optional<KeptDriver> driver;
};

// A medal choice: 1 bronze, 2 silver, 3 gold, 4 author; 5 for none.
inline constexpr std::uint8_t NO_MEDAL = 5;

struct Ghosts {
    std::optional<std::vector<game::wire::WireInput>> best_inputs;  // of the recording raced
    std::optional<std::vector<std::optional<game::race::RaceTime>>> splits;
    std::string race_against;
    std::optional<GhostRun> run;
    std::optional<CarNodes> car;
    std::optional<KeptDriver> driver;  // the record holder whose look the ghost wears
    std::optional<GhostWorn> worn;     // none until the ghost's nodes were first built
    std::optional<std::string> name;
    std::optional<game::race::RaceTime> time;
    std::uint8_t source = GHOST_NONE;
    std::uint8_t race_against_medal = NO_MEDAL;
    bool always = false;
    Pose pose;  // the ghost car at the start of the last tick
    // The ghost car as this frame drew it, and its opacity; none while not drawn.
    std::optional<std::pair<car::car_mesh::CarPose, float>> drawn;
};

}  // namespace client::session
