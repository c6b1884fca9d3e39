#pragma once
// Checkpoints: a run passes them in their numbered order. A checkpoint is one
// plain gate, or one lettered gate on each leg of a fork (checkpoint_3a,
// checkpoint_3b), any of which counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/obb.hpp"

namespace game::track {

struct GateEntry {
    Obb gate;
    sim::Fixed t;  // fraction of the segment at which the gate is entered
};

struct Checkpoint {
    // One plain gate, or one gate per leg of a fork in letter order. The
    // checkpoint's number is its position in the track's list plus one.
    std::vector<Obb> gates;

    friend bool operator==(const Checkpoint&, const Checkpoint&) = default;

    // The gate the segment from → to enters first, and where; on equal
    // fractions the earlier gate of the list wins.
    std::optional<GateEntry> entered_gate(sim::Vec3 from, sim::Vec3 to) const;
};

// The number of a checkpoint node and its fork letter, read from its key.
struct CheckpointIndex {
    std::uint64_t number = 0;
    std::optional<char> letter;

    friend bool operator==(const CheckpointIndex&, const CheckpointIndex&) = default;
};

// Reads "checkpoint", any underscores, the digits and an optional letter
// from a lower-case node key: "checkpoint_007" → 7, "checkpoint_3b" → (3, b).
// Nothing when there is no "checkpoint" or no number that fits 64 bits.
std::optional<CheckpointIndex> checkpoint_index(std::string_view key);

// A checkpoint gate as the node walk met it.
struct GateMarker {
    std::uint64_t number = 0;
    std::optional<char> letter;
    std::string node_name;
    Obb box;
};

struct CheckpointGrouping {
    std::vector<Checkpoint> checkpoints;
    std::vector<std::string> problems;  // one sentence each, collected with the map's others
};

// Sorts the gates by number and letter (stable) and groups runs of equal
// numbers into checkpoints 1, 2, …, N, reporting gaps and malformed forks.
CheckpointGrouping group_checkpoints(std::vector<GateMarker> markers);

}  // namespace game::track
