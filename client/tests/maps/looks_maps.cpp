#include "client/tests/maps/looks_maps.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "client/tests/maps/map_parts.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

// Named apart from the other test maps' helpers, which share this
// namespace in a unity build.
namespace looks_parts {

using game::tests::GlbBuilder;
using game::tests::NodeDesc;
using game::tests::Vec2f;
using game::tests::Vec3f;
using map_parts::node;

std::vector<std::uint8_t> packed(const GlbBuilder& glb, const nlohmann::json& extras) {
    nlohmann::json doc = nlohmann::json::parse(glb.json_text());
    doc["scenes"][0]["extras"] = extras;
    return game::tests::pack_glb(doc.dump(), std::span<const std::uint8_t>(glb.bin()));
}

// A flat screen from (x0, z0) to (x1, z1) just above the ground, facing up,
// its screen coordinates (TEXCOORD_2) 0 to 1 across it and TEXCOORD_0 its
// size in metres, as the pad screens and belts read them.
std::uint32_t flat_screen(GlbBuilder& glb, float x0, float z0, float x1, float z1, std::uint32_t material) {
    constexpr float y = 0.02f;
    const std::uint32_t positions = glb.add_positions({{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
    const std::uint32_t mesh = glb.add_mesh(positions, glb.add_indices({0, 1, 2, 0, 2, 3}), material);
    glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}));
    const float w = std::abs(x1 - x0), l = std::abs(z1 - z0);
    glb.add_attribute(mesh, 0, "TEXCOORD_0", glb.add_vec2s({{w, l}, {w, l}, {w, l}, {w, l}}));
    glb.add_third_texcoords(mesh, 0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    return mesh;
}

// A sun whose light runs along the node's −z turned `down` degrees below
// the horizon about x, from ahead of the start (+z), of that colour.
void sun(GlbBuilder& glb, float down, std::array<float, 3> colour) {
    const float half = -0.5f * down * 3.14159265358979f / 180.0f;
    NodeDesc d;
    d.name = "Sun";
    d.light = glb.add_directional_light(colour, 2049.0f);  // 3 W/m², as 683 lm/W count it
    d.rotation = std::array<float, 4>{std::sin(half), 0.0f, 0.0f, std::cos(half)};
    glb.add_node(d);
}

}  // namespace looks_parts

std::vector<std::uint8_t> crate_cylinder_map() {
    using namespace looks_parts;
    GlbBuilder glb;
    map_parts::tarmac_stretch(glb);
    const std::uint32_t wood = glb.add_material("Wood_crate", {0.55f, 0.36f, 0.18f, 1.0f});
    const std::uint32_t piece =
        node(glb, "phys_piece_crate_1", std::nullopt, {0, 0, 0}, R"({"piece_kind": "crate"})");
    glb.add_child(piece, node(glb, "phys_body_crate_1", glb.add_box_mesh({0.5f, 0.5f, 0.5f}, wood),
                              {2.0f, 0.5f, -12.0f},
                              R"({"body_shape": "cylinder", "body_size": [1, 1], "body_sides": 32, )"
                              R"("body_mass": 40, "body_material": "wood"})"));
    return packed(glb, {{"time_of_day", "day"}});
}

std::vector<std::uint8_t> lit_screens_map(ScreensLight light) {
    using namespace looks_parts;
    GlbBuilder glb;
    const std::uint32_t grass = glb.add_material("Grass", {0.16f, 0.36f, 0.09f, 1.0f});
    const std::uint32_t screen = glb.add_material("plastic_screen", {0.1f, 0.1f, 0.1f, 1.0f});
    map_parts::tarmac_stretch(glb);
    node(glb, "Ground", map_parts::ground(glb, -60, -60, 60, 60, grass, -0.02f), {0, 0, 0});
    // Ahead of the start and left of it (+x): a turbo pad 4 × 3 m, and
    // right of it a belt 3 m wide and 8 m long.
    node(glb, "Pad_shader_dynamic_pad_screen_turbo_a", flat_screen(glb, 4, -16, 0, -13, screen), {0, 0, 0});
    node(glb, "Belt_shader_dynamic_belt", flat_screen(glb, -1, -20, -4, -12, screen), {0, 0, 0});
    // The sky dome, so the sky behind them is the one their glass shows.
    const std::uint32_t sky = glb.add_material("Sky", {0.5f, 0.6f, 0.8f, 1.0f});
    node(glb, "Sky_Dome_shader_dynamic_sky_dome", glb.add_box_mesh({400.0f, 150.0f, 400.0f}, sky),
         {0, -20, 0});
    const bool dusk = light == ScreensLight::Dusk;
    if (dusk)
        sun(glb, 6.0f, {1.0f, 0.55f, 0.3f});
    else
        sun(glb, 70.0f, {1.0f, 0.97f, 0.92f});
    nlohmann::json extras = {
        {"time_of_day", dusk ? "dusk" : "day"},
        {"sky_zenith", dusk ? std::array{0.12, 0.14, 0.32} : std::array{0.2, 0.42, 0.82}},
        {"sky_horizon", dusk ? std::array{0.95, 0.5, 0.25} : std::array{0.72, 0.83, 0.95}},
        {"sky_haze", 0.45},
        {"sky_sun_disc", 1.0},
        {"sky_sun_glow", 1.0},
        {"sky_clouds", 0.0},
        {"sky_cloud_color", {1, 1, 1}},
        {"sky_cloud_shade", 0.1},
        {"sky_cloud_speed", 1.0},
        {"sky_stars", 0.0},
        {"sky_light", 1.0}};
    return packed(glb, extras);
}

}  // namespace client::testing
