#pragma once
// What the surface looks did to a loaded track, kept with its scene for
// the ambience and the scenario checks (all zeros with pretty mode off),
// and the watch on the drawn surfaces that the frame keeps: the counts at
// load against those of every drawn frame, a difference told once a load.

#include <cstdint>
#include <string_view>

namespace client::scene::surface_look {

struct Applied {
    std::uint64_t unnamed = 0;    // meshes the map file does not name, drawn plain
    std::uint64_t materials = 0;  // detail materials made
    std::uint64_t surfaces = 0;   // surfaces given detail
    std::uint64_t ground = 0;     // paint vertices lifted onto ground drawn with a depth
    friend bool operator==(const Applied&, const Applied&) = default;
};

struct Drawn {
    std::uint64_t surfaces = 0;
    std::uint64_t with_detail = 0;  // whose material binds "detailTexture"
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

struct DrawnWatch {
    Drawn at_load;
    Drawn last;

    static DrawnWatch of(Drawn at_load) { return {at_load, at_load}; }
    // The frame's counts: the first time they differ from those at load an
    // error line says so, and they become the last seen, so the line comes
    // at most once a load. Whether it was told now.
    bool see(Drawn now, std::string_view log_target);
};

}  // namespace client::scene::surface_look
