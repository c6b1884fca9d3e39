#pragma once
// The pieces the test maps built in code share: a named node and a flat
// rectangle of ground facing up.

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

}  // namespace client::testing::map_parts
