#pragma once
// A map file read with the shared glTF reader, then held to what maps may
// be beyond any glTF file: a map is one self-contained file, so it requires no
// extension but punctual lights (its sun) and embeds every image it has. The
// messages are the map reader's own, as map authors have always seen them.

#include <cstdint>
#include <span>

#include "common/error.hpp"
#include "gltf/glb.hpp"

namespace game::track {

// The container and document of a map file, with the map's own refusals.
common::Result<gltf::Glb> read_map_glb(std::span<const std::uint8_t> bytes);

}  // namespace game::track
