#pragma once
// Maps from strangers with values no real track comes near, built in code:
// huge loose bodies, geometry thousands of kilometres out, a start with
// nothing to stand on. The track tests show each is refused with a problem
// naming its node, in little memory; the track benchmark times them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game::tests {

struct HostileMap {
    std::string what;
    std::vector<std::uint8_t> bytes;
    std::string problem;  // the start of the map's first problem
};

std::vector<HostileMap> hostile_maps();

// A road, a start, a finish and a piece with a loose cylinder 1 m across: a
// map of ordinary sizes beside them.
std::vector<std::uint8_t> ordinary_map();

}  // namespace game::tests
