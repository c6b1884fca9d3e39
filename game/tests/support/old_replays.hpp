#pragma once
// Replay files as older builds wrote them, for the tests of the conversion
// and as seeds of the fuzzing: any body framed as a file, and the bodies of
// formats 3 to 6.

#include <cstdint>
#include <optional>
#include <vector>

#include "game/race/replay/replay.hpp"

namespace game::tests {

// A file around any body: its length, then the body as one LZ4 block.
std::vector<std::uint8_t> file_of(const std::vector<std::uint8_t>& body);

// Writes the body of an older format, as the builds that wrote them did: the
// inputs of formats 3 and 4 in six bytes (the fourth axis as flag bit 0),
// assist changes with the selectors and fields of each format.
struct OldFormat {
    std::uint32_t version = 3;
    std::uint32_t selector = 2;                            // written in every selector slot
    std::optional<std::uint8_t> bool_byte = std::nullopt;  // written for auto_clutch in place of its value
};

std::vector<std::uint8_t> old_body(const race::Replay& replay, const OldFormat& format);

}  // namespace game::tests
