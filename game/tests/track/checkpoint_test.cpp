#include "game/track/checkpoint.hpp"
#include "game/tests/support/numbers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace game::track {
namespace {

using sim::Fixed;
using sim::Vec3;

using game::tests::v;

// An axis-aligned gate of half extents 1 around (x, 0, 0).
Obb gate_at(double x) {
    return {v(x, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), Fixed(1.0), Fixed(1.0), Fixed(1.0)};
}

TEST(Checkpoint, EnteredGateIsTheFirstGateAlongTheSegment) {
    const Checkpoint fork{{gate_at(6), gate_at(3), gate_at(3)}};
    const std::optional<GateEntry> entry = fork.entered_gate(v(0, 0, 0), v(10, 0, 0));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->gate, gate_at(3));
    EXPECT_EQ(entry->t.to_f64(), 0.2);

    // Two gates entered at the same fraction: the earlier one of the list.
    Obb higher = gate_at(3);
    higher.center.y = Fixed(0.5);
    const Checkpoint tie{{gate_at(3), higher}};
    const std::optional<GateEntry> first = tie.entered_gate(v(0, 0, 0), v(10, 0, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->gate, gate_at(3));
    const Checkpoint swapped{{higher, gate_at(3)}};
    EXPECT_EQ(swapped.entered_gate(v(0, 0, 0), v(10, 0, 0))->gate, higher);

    EXPECT_FALSE(fork.entered_gate(v(0, 5, 0), v(10, 5, 0)));
    EXPECT_FALSE(Checkpoint{}.entered_gate(v(0, 0, 0), v(10, 0, 0)));
}

TEST(Checkpoint, IndexReadsTheNumberAndAForkLetterFromTheKey) {
    const std::optional<CheckpointIndex> none;
    const struct {
        const char* key;
        std::optional<CheckpointIndex> index;
    } cases[] = {
        {"checkpoint_007", CheckpointIndex{7, std::nullopt}},
        {"checkpoint_3b", CheckpointIndex{3, 'b'}},
        {"checkpoint_3ab", CheckpointIndex{3, std::nullopt}},
        {"checkpoint_3a1", CheckpointIndex{3, std::nullopt}},
        {"checkpoint_3a.x", CheckpointIndex{3, 'a'}},
        {"checkpoint_3a_left", CheckpointIndex{3, 'a'}},
        {"checkpoint12", CheckpointIndex{12, std::nullopt}},
        {"checkpoint___12", CheckpointIndex{12, std::nullopt}},
        {"left_checkpoint_5.001", CheckpointIndex{5, std::nullopt}},
        {"checkpoint_2checkpoint_5", CheckpointIndex{2, std::nullopt}},
        {"checkpoint_18446744073709551615", CheckpointIndex{18446744073709551615u, std::nullopt}},
        {"checkpoint_18446744073709551616", none},
        {"checkpoint_", none},
        {"checkpoint_a", none},
        {"checkpoin_1", none},
        {"", none},
    };
    for (const auto& c : cases) EXPECT_EQ(checkpoint_index(c.key), c.index) << c.key;
}

// Gate markers named as map nodes would be; each box sits at x = its
// position in the walk, so the grouping can be read back from the boxes.
std::vector<GateMarker> markers(const std::vector<std::string>& names) {
    std::vector<GateMarker> out;
    for (const std::string& name : names) {
        const std::optional<CheckpointIndex> index = checkpoint_index(name);
        out.push_back({index->number, index->letter, name, gate_at(static_cast<double>(out.size()))});
    }
    return out;
}

std::vector<std::vector<double>> walk_positions(const std::vector<Checkpoint>& checkpoints) {
    std::vector<std::vector<double>> out;
    for (const Checkpoint& c : checkpoints) {
        out.emplace_back();
        for (const Obb& gate : c.gates) out.back().push_back(gate.center.x.to_f64());
    }
    return out;
}

TEST(Checkpoint, GroupingNumbersCheckpointsAndReportsMalformedOnes) {
    const struct {
        const char* what;
        std::vector<std::string> walk;
        std::vector<std::vector<double>> checkpoints;  // walk positions of each checkpoint's gates
        std::vector<std::string> problems;
    } cases[] = {
        {"no gates", {}, {}, {}},
        {"met out of order", {"checkpoint_2", "checkpoint_1"}, {{1}, {0}}, {}},
        {"a fork, met in any order",
         {"checkpoint_1", "checkpoint_2", "checkpoint_3b", "checkpoint_3a"},
         {{0}, {1}, {3, 2}},
         {}},
        {"a gap",
         {"checkpoint_1", "checkpoint_2", "checkpoint_4"},
         {{0}, {1}},
         {"checkpoint numbers must run 1..N without gaps, found [1, 2, 4]"}},
        {"starting at 0",
         {"checkpoint_0", "checkpoint_1"},
         {},
         {"checkpoint numbers must run 1..N without gaps, found [0, 1]"}},
        {"a lone lettered gate",
         {"checkpoint_1", "checkpoint_2", "checkpoint_3a"},
         {{0}, {1}, {2}},
         {"checkpoint 3 has one gate and it is lettered ('checkpoint_3a'): a lettered gate is one leg of a "
          "fork, "
          "so there must be one on every leg"}},
        {"a plain gate beside a lettered one",
         {"checkpoint_1b", "checkpoint_1"},
         {{1, 0}},
         {"checkpoint 1 has several gates ('checkpoint_1', 'checkpoint_1b') but not every one is lettered: a "
          "checkpoint is one plain gate, or one lettered gate on each leg of a fork (`checkpoint_1A`, "
          "`checkpoint_1B`)"}},
        {"two plain gates",
         {"checkpoint_1", "checkpoint_1.001"},
         {{0, 1}},
         {"checkpoint 1 has several gates ('checkpoint_1', 'checkpoint_1.001') but not every one is "
          "lettered: a "
          "checkpoint is one plain gate, or one lettered gate on each leg of a fork (`checkpoint_1A`, "
          "`checkpoint_1B`)"}},
        {"the same letter twice",
         {"checkpoint_1b", "checkpoint_1a", "checkpoint_1a.001"},
         {{1, 2, 0}},
         {"checkpoint 1 has two gates with the same letter ('checkpoint_1a', 'checkpoint_1a.001', "
          "'checkpoint_1b')"}},
        {"a malformed checkpoint, then a gap",
         {"checkpoint_1a", "checkpoint_3"},
         {{0}},
         {"checkpoint 1 has one gate and it is lettered ('checkpoint_1a'): a lettered gate is one leg of a "
          "fork, "
          "so there must be one on every leg",
          "checkpoint numbers must run 1..N without gaps, found [1, 3]"}},
    };
    for (const auto& c : cases) {
        const CheckpointGrouping grouping = group_checkpoints(markers(c.walk));
        EXPECT_EQ(walk_positions(grouping.checkpoints), c.checkpoints) << c.what;
        EXPECT_EQ(grouping.problems, c.problems) << c.what;
    }
}

}  // namespace
}  // namespace game::track
