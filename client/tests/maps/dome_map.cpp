#include "client/tests/maps/dome_map.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "client/tests/maps/map_parts.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

std::vector<std::uint8_t> dome_map() {
    namespace parts = map_parts;
    using game::tests::GlbBuilder;
    using game::tests::NodeDesc;
    GlbBuilder glb;
    const std::uint32_t grass = glb.add_material("Grass", {0.16f, 0.36f, 0.09f, 1.0f});
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.30f, 0.30f, 0.32f, 1.0f});
    const std::uint32_t wood = glb.add_material("Wood_crate", {0.55f, 0.36f, 0.18f, 1.0f});
    const std::uint32_t sky = glb.add_material("Sky", {0.5f, 0.6f, 0.8f, 1.0f});

    parts::node(glb, "Ground", parts::ground(glb, -100, -100, 100, 100, grass, -0.02f), {0, 0, 0});
    parts::node(glb, "Road", parts::ground(glb, -6, -90, 6, 90, asphalt), {0, 0, 0});
    const std::uint32_t marker = glb.add_box_mesh({6.0f, 2.0f, 0.5f}, std::nullopt);
    parts::node(glb, "Start", std::nullopt, {0, 0.5f, -70});
    parts::node(glb, "Checkpoint_1", marker, {0, 2, 40});
    parts::node(glb, "Finish", marker, {0, 2, 80});

    // The dome: its box 800 m across and 300 m high, its parent moved.
    const std::uint32_t sky_parent = parts::node(glb, "Sky", std::nullopt, {10, -20, 5});
    glb.add_child(sky_parent, parts::node(glb, "Sky_Dome_shader_dynamic_sky_dome",
                                          glb.add_box_mesh({400.0f, 150.0f, 400.0f}, sky), {0, 0, 0}));

    // The sun ahead of the start (+z), 5° above the horizon: its light runs
    // along the node's −z, turned 5° down about x.
    const float half = -2.5f * 3.14159265358979f / 180.0f;
    NodeDesc sun;
    sun.name = "Sun";
    sun.light = glb.add_directional_light({1.0f, 0.96f, 0.9f}, 2049.0f);  // 3 W/m², as 683 lm/W count it
    sun.rotation = std::array<float, 4>{std::sin(half), 0.0f, 0.0f, std::cos(half)};
    glb.add_node(sun);

    // Two crates on the tarmac ahead of the start, one piece each.
    for (int i = 0; i < 2; ++i) {
        const float x = i == 0 ? -3.0f : 3.5f;
        const float z = i == 0 ? -45.0f : -38.0f;
        const std::string n = std::to_string(i + 1);
        const std::uint32_t piece =
            parts::node(glb, "phys_piece_crate_" + n, std::nullopt, {0, 0, 0}, R"({"piece_kind": "crate"})");
        glb.add_child(
            piece,
            parts::node(glb, "phys_body_crate_" + n, glb.add_box_mesh({0.6f, 0.6f, 0.6f}, wood), {x, 0.6f, z},
                        R"({"body_shape": "box", "body_size": [1.2, 1.2, 1.2], "body_mass": 40, )"
                        R"("body_material": "wood"})"));
    }

    nlohmann::json doc = nlohmann::json::parse(glb.json_text());
    doc["scenes"][0]["extras"] = {{"time_of_day", "day"},
                                  {"fog_color", {0.7, 0.75, 0.8}},
                                  {"fog_start", 10},
                                  {"fog_end", 300},
                                  {"fog_density", 0.6}};
    return game::tests::pack_glb(doc.dump(), std::span<const std::uint8_t>(glb.bin()));
}

}  // namespace client::testing
