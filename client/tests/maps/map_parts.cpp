#include "client/tests/maps/map_parts.hpp"

namespace client::testing::map_parts {

using game::tests::GlbBuilder;
using game::tests::NodeDesc;
using game::tests::Vec3f;

std::uint32_t node(GlbBuilder& glb, std::string name, std::optional<std::uint32_t> mesh, Vec3f at,
                   std::optional<std::string> extras, std::optional<std::array<float, 4>> rotation) {
    NodeDesc d;
    d.name = std::move(name);
    d.mesh = mesh;
    d.translation = at;
    d.rotation = rotation;
    d.extras = std::move(extras);
    return glb.add_node(d);
}

std::uint32_t ground(GlbBuilder& glb, float x0, float z0, float x1, float z1, std::uint32_t material,
                     float y) {
    const std::uint32_t positions = glb.add_positions({{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
    const std::uint32_t mesh = glb.add_mesh(positions, glb.add_indices({0, 1, 2, 0, 2, 3}), material);
    glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}));
    glb.add_attribute(mesh, 0, "TEXCOORD_0", glb.add_vec2s({{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}}));
    return mesh;
}

}  // namespace client::testing::map_parts
