#pragma once
// Stand-ins for the painted pictures until they land: the split of a label
// into its plain text and the pictures inside it. The stand-in knows no
// flag atlas, so every pair of regional-indicator letters counts as a flag
// at atlas index 0; doubled thumbs characters are read as the real split
// reads them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace client::paint::flags {

enum class PicKind : std::uint8_t { Flag = 0, Thumbs = 1 };

// A picture found in a label: its two spaces begin at `position`
// (characters of the plain text).
struct Pic {
    PicKind kind = PicKind::Flag;
    bool down = false;  // thumbs: pointing down
    bool lit = false;   // thumbs: the chosen one
    std::uint32_t atlas_index = 0;
    std::uint32_t position = 0;

    friend bool operator==(const Pic&, const Pic&) = default;
};

struct Split {
    std::string plain;  // every picture replaced by two spaces
    std::vector<Pic> pictures;
};

Split split(std::string_view label);

}  // namespace client::paint::flags
