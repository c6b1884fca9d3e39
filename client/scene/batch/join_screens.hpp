#pragma once
// The trackside LED screens of a map (meshes drawn only with the
// "sign_screen" material) joined into one forward-drawn mesh "sign_screens"
// in world space, so that they cost one draw call. Each joined vertex keeps
// its picture coordinates in TexCoord2 and carries in TexCoord1 the world
// length of one picture unit along u and along v on its face, which a
// screen needs to keep its LED pitch once it no longer has a transform of
// its own.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/scene/screens.hpp"
#include "common/error.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-math/triangle.hpp"

namespace client::scene::map_batch {

// The world length of one unit of picture u and of v, per vertex, measured
// on each connected face from its widest picture triangle; a face whose
// picture coordinates span no area is a fault of the map.
common::Result<std::vector<glm::vec2>> picture_scales(
    std::span<const glm::vec3> world, std::span<const glm::vec2> picture,
    std::span<const kelvane_math::TriangleDefinition> triangles, std::string_view track,
    std::string_view screen);

// Joins the screens under `root`; none when the load has no "sign_screen"
// material, else the number of screens found (nothing is joined below two).
// A screen with children of its own stays as it is.
common::Result<std::optional<std::size_t>> join_screens(kelvane_impl::scene::graph::Graph& graph,
                                                        kelvane_impl::scene::graph::NodeHandle root,
                                                        std::string_view track,
                                                        const screens::Materials& materials);

}  // namespace client::scene::map_batch
