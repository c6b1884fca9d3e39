#include "client/tests/scene/water_map.hpp"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

namespace {

using game::tests::GlbBuilder;
using game::tests::NodeDesc;
using game::tests::Vec3f;

std::uint32_t water_node(GlbBuilder& glb, std::string name, std::optional<std::uint32_t> mesh,
                         Vec3f at = {0, 0, 0}, std::optional<std::string> extras = std::nullopt) {
    NodeDesc d;
    d.name = std::move(name);
    d.mesh = mesh;
    d.translation = at;
    d.extras = std::move(extras);
    return glb.add_node(d);
}

// A square of ground facing up, with its normals (the road's batching
// needs them).
std::uint32_t ground(GlbBuilder& glb, float half, std::uint32_t material) {
    const std::uint32_t mesh = glb.add_plane_mesh(half, material);
    glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s(std::vector<Vec3f>(4, Vec3f{0.0f, 1.0f, 0.0f})));
    return mesh;
}

}  // namespace

std::vector<std::uint8_t> water_map() {
    GlbBuilder glb;
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.18f, 0.18f, 0.2f, 1.0f});
    const std::uint32_t tiles = glb.add_material("Concrete_tiles", {0.7f, 0.72f, 0.75f, 1.0f});
    const std::uint32_t screen = glb.add_material("plastic_screen", {0.1f, 0.1f, 0.1f, 1.0f});
    const std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    water_node(glb, "Road", ground(glb, 40.0f, asphalt));
    water_node(glb, "Start", std::nullopt, {0, 0.5f, -10});
    water_node(glb, "Checkpoint_1", marker, {0, 2, 30});
    water_node(glb, "Checkpoint_2", marker, {0, 2, 34});
    water_node(glb, "Finish", marker, {0, 2, 38});

    // The water stands 5 cm above the road; the boxes reach below it.
    water_node(glb, "Pond_water_volume", glb.add_box_mesh({4.0f, 0.5f, 3.0f}, std::nullopt),
               {-6.0f, -0.45f, 4.0f});
    water_node(glb, "Pool_water_volume_round", glb.add_box_mesh({3.0f, 0.6f, 3.0f}, std::nullopt),
               {6.0f, -0.55f, 4.0f}, R"({"water_look":"pool"})");
    // A pale floor under the square pool, for its caustics to light.
    water_node(glb, "Pool_floor", ground(glb, 2.5f, tiles), {0.0f, 0.01f, 12.0f});
    water_node(glb, "Square_water_volume", glb.add_box_mesh({2.5f, 0.5f, 2.5f}, std::nullopt),
               {0.0f, -0.45f, 12.0f}, R"({"water_look":"pool"})");
    // The sea, far beyond the road.
    water_node(glb, "Sea_shader_dynamic_sea", glb.add_plane_mesh(200.0f, screen), {0.0f, -0.5f, 260.0f});

    nlohmann::json doc = nlohmann::json::parse(glb.json_text());
    doc["scenes"][0]["extras"] = {{"time_of_day", "day"}, {"water_color", {0.1, 0.35, 0.45}}};
    return game::tests::pack_glb(doc.dump(), std::span<const std::uint8_t>(glb.bin()));
}

}  // namespace client::testing
