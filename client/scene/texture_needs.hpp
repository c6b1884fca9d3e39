#pragma once
// What a track's scene build will ask of the shared textures, read from the
// map file before the build: the cloud noise for a sky dome drawn by a
// shader, in pretty mode the detail texture of every surface look its
// materials name (with the grass blades when a look has them), and the
// caustics when one of its water volumes is a pool. The list may hold a
// little more than the build asks for (a material no mesh draws with), never
// less, so that a track that waits for these waits for nothing it lacks and
// no longer than it must.
//
//   auto needs = texture_needs::of_map(glb, "test_loop", pretty);
//   if (needs && texture_needs::made(*needs)) ... the build waits for none

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "client/scene/textures/detail_textures.hpp"
#include "common/error.hpp"

namespace client::scene::texture_needs {

struct Needs {
    bool clouds = false;
    // Each (pattern, relief) once, in the order the map names them.
    std::vector<std::pair<detail_textures::Pattern, float>> details;
    bool blades = false;
    bool caustics = false;

    bool operator==(const Needs&) const = default;
};

// Every detail texture a track build may ask for, in the order the shared
// textures' worker makes them: each surface kind's look in kind order, then
// the pool tile at 0, each distinct (pattern, relief bits) once.
std::vector<std::pair<detail_textures::Pattern, float>> detail_set();

// The needs of the map in `glb`; `map` names it in the errors of a file the
// build would refuse as well.
common::Result<Needs> of_map(std::span<const std::uint8_t> glb, std::string_view map, bool pretty);

}  // namespace client::scene::texture_needs
