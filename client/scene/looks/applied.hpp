#pragma once
// What the surface looks did to a loaded track, kept with its scene for
// the ambience and the scenario checks; all zeros with pretty mode off.

#include <cstdint>

namespace client::surface_look {

struct Applied {
    std::uint64_t unnamed = 0;    // meshes the map file does not name, drawn plain
    std::uint64_t materials = 0;  // detail materials made
    std::uint64_t surfaces = 0;   // surfaces given detail
    std::uint64_t ground = 0;     // paint vertices lifted onto ground drawn with a depth
    friend bool operator==(const Applied&, const Applied&) = default;
};

}  // namespace client::surface_look
