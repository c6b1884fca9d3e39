#pragma once
// The campaign index built into the program, and the released tracks sorted
// into their tiers. Both are built on first use, by whichever thread asks
// first, and read without locking afterwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game::race {

// One released track, as much of it as the race rules read.
struct IndexMap {
    std::string id;
    std::string difficulty;
    std::uint64_t author_ms = 0;

    bool operator==(const IndexMap&) const = default;
};

struct Index {
    std::vector<IndexMap> maps;
};

// Ids of one tier's tracks, ascending; one list per tier, in tier order.
using TierLists = std::vector<std::vector<std::string>>;

// Reads an index text. The shipped text always reads; a text that does not
// stops the program, naming what is wrong.
Index parse_index(std::string_view text);

namespace circuit {

// The built-in index.
const Index& index();

// The ids of every map whose difficulty is exactly the tier's name, per tier,
// sorted by byte order. A tier without tracks stops the program: no circuit
// of the day could be picked.
TierLists tracks_by_tier(const Index& index);

// The built-in index's tier lists.
const TierLists& tiers();

}  // namespace circuit

}  // namespace game::race
