#pragma once
// Many small car parts gathered into one skinned surface. Each part's
// vertices follow one bone (an empty pivot of the car's tree) with full
// weight; moving or hiding a part means moving or scaling its bone, and all
// parts of one look are drawn together. The second bone-index byte is no
// bone: it carries the part's tag to the car shader.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-impl/scene/transform/transform.hpp"
#include "kelvane-material/material.hpp"

namespace client::car::car_mesh {

using NodeHandle = kelvane_impl::scene::graph::NodeHandle;
using AnimatedVertex = kelvane_impl::scene::mesh::vertex::AnimatedVertex;

// A vertex names its bone in one byte.
inline constexpr std::size_t most_bones = 255;

struct Bones {
    std::vector<NodeHandle> handles;

    struct Added {
        NodeHandle handle;
        std::uint8_t number = 0;
    };
    // A pivot of that name and transform under `parent`; stops the program
    // past 255 bones.
    Added add(kelvane_impl::scene::graph::Graph& graph, NodeHandle parent, std::string_view name,
              kelvane_impl::scene::transform::Transform transform);
};

// The tag a part vertex carries: the second component of its third texture
// coordinate, rounded and clamped to 0..255.
std::uint8_t part_tag(float value);

struct Skin {
    std::vector<AnimatedVertex> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;

    // Appends the surface's vertices bound to `bone`, and its triangles.
    void add(const kelvane_impl::scene::mesh::surface::SurfaceResource& surface, std::uint8_t bone);
    // Sets the tag byte of every vertex from `first` on.
    void tag_from(std::size_t first, std::uint8_t tag);

    kelvane_impl::scene::mesh::surface::Surface build(kelvane_material::MaterialResource material,
                                                      const Bones& bones) &&;
};

}  // namespace client::car::car_mesh
