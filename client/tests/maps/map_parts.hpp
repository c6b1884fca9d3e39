#pragma once
// The pieces the test maps built in code share: a named node, a flat
// rectangle of ground facing up and a plain stretch of tarmac to race on.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game/tests/support/glb_builder.hpp"

namespace client::testing::map_parts {

// A root node of the map at `at`, with its mesh, extras (JSON text) and
// rotation (x, y, z, w) when given.
std::uint32_t node(game::tests::GlbBuilder& glb, std::string name, std::optional<std::uint32_t> mesh,
                   game::tests::Vec3f at, std::optional<std::string> extras = std::nullopt,
                   std::optional<std::array<float, 4>> rotation = std::nullopt);

// A flat rectangle `y` up from (x0, z0) to (x1, z1), facing up, its texture
// coordinates a metre to the metre (for the surface looks' detail).
std::uint32_t ground(game::tests::GlbBuilder& glb, float x0, float z0, float x1, float z1,
                     std::uint32_t material, float y = 0.0f);

// A 40 × 60 m stretch of asphalt centred on the origin, the start 5 m in
// from its near (−z) end and the checkpoint and finish gates at its far end.
void tarmac_stretch(game::tests::GlbBuilder& glb);

}  // namespace client::testing::map_parts
