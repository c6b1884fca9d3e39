#include "client/tests/maps/blender_road_map.hpp"

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "client/tests/maps/map_parts.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

namespace {

using game::tests::GlbBuilder;
using game::tests::Vec3f;

// A flat rectangle from (x0, z0) to (x1, z1), `y` up, wound facing down with
// its normals down, its texture coordinates a metre to the metre.
std::uint32_t face_down(GlbBuilder& glb, float x0, float z0, float x1, float z1, std::uint32_t material,
                        float y) {
    const std::uint32_t positions = glb.add_positions({{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
    const std::uint32_t mesh = glb.add_mesh(positions, glb.add_indices({0, 2, 1, 0, 3, 2}), material);
    glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s({{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}}));
    glb.add_attribute(mesh, 0, "TEXCOORD_0", glb.add_vec2s({{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}}));
    return mesh;
}

// The same facing up, with positions and triangles only.
std::uint32_t bare(GlbBuilder& glb, float x0, float z0, float x1, float z1, std::uint32_t material) {
    const std::uint32_t positions = glb.add_positions({{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}});
    return glb.add_mesh(positions, glb.add_indices({0, 1, 2, 0, 2, 3}), material);
}

}  // namespace

std::vector<std::uint8_t> blender_road_map() {
    namespace parts = map_parts;
    GlbBuilder glb;
    const std::uint32_t grass = glb.add_material("Grass", {0.16f, 0.36f, 0.09f, 1.0f});
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.30f, 0.30f, 0.32f, 1.0f});
    const std::uint32_t kerb = glb.add_material("Kerb_red", {0.60f, 0.05f, 0.04f, 1.0f});
    const std::uint32_t concrete = glb.add_material("Concrete", {0.55f, 0.55f, 0.52f, 1.0f});

    parts::node(glb, "Ground", parts::ground(glb, -60, -100, 60, 100, grass, -0.02f), {0, 0, 0});
    parts::node(glb, "Road", face_down(glb, -6, -90, 6, 90, asphalt, 0.0f), {0, 0, 0});
    parts::node(glb, "Kerb_left", face_down(glb, 6, -90, 7, 90, kerb, 0.01f), {0, 0, 0});
    parts::node(glb, "Kerb_right", face_down(glb, -7, -90, -6, 90, kerb, 0.01f), {0, 0, 0});
    parts::node(glb, "Runoff", bare(glb, 7, -90, 15, 90, concrete), {0, 0, 0});
    const std::uint32_t marker = glb.add_box_mesh({6.0f, 2.0f, 0.5f}, std::nullopt);
    parts::node(glb, "Start", std::nullopt, {0, 0.5f, -70});
    parts::node(glb, "Checkpoint_1", marker, {0, 2, 40});
    parts::node(glb, "Finish", marker, {0, 2, 80});

    nlohmann::json doc = nlohmann::json::parse(glb.json_text());
    for (auto& material : doc["materials"]) material["doubleSided"] = true;
    doc["scenes"][0]["extras"] = {{"time_of_day", "day"}};
    return game::tests::pack_glb(doc.dump(), std::span<const std::uint8_t>(glb.bin()));
}

}  // namespace client::testing
