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

void tarmac_stretch(GlbBuilder& glb) {
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.34f, 0.34f, 0.36f, 1.0f});
    node(glb, "Road", ground(glb, -20, -30, 20, 30, asphalt), {0, 0, 0});
    const std::uint32_t gate = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    node(glb, "Start", std::nullopt, {0, 0.5f, -25});
    node(glb, "Checkpoint_1", gate, {0, 2, 24});
    node(glb, "Finish", gate, {0, 2, 28});
}

}  // namespace client::testing::map_parts
