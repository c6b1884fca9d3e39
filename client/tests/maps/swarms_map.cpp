#include "client/tests/maps/swarms_map.hpp"

#include <optional>

#include "client/tests/maps/map_parts.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

std::vector<std::uint8_t> swarms_map() {
    using game::tests::GlbBuilder;
    namespace parts = map_parts;
    GlbBuilder glb;
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.34f, 0.34f, 0.36f, 1.0f});
    const std::uint32_t white = glb.add_material("Plastic_white", {0.9f, 0.9f, 0.92f, 1.0f});
    parts::node(glb, "Road", parts::ground(glb, -20, -30, 20, 30, asphalt), {0, 0, 0});
    const std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    parts::node(glb, "Start", std::nullopt, {0, 0.5f, -25});
    parts::node(glb, "Checkpoint_1", marker, {0, 2, 24});
    parts::node(glb, "Finish", marker, {0, 2, 28});

    // A swarm's node only marks its place.
    const std::optional<std::uint32_t> dot;
    parts::node(glb, "Hill_life_starlings", dot, {-60, 60, 250},
                R"({"life_swarm": "murmuration", "life_count": 600, "life_radius": 40})");
    parts::node(glb, "Lake_life_geese", dot, {40, 70, 180},
                R"({"life_swarm": "skein", "life_count": 9, "life_heading": 0, "life_travel": 1200, )"
                R"("life_speed": 15, "life_every": 200, "life_phase": 0})");
    parts::node(glb, "Road_life_holograms", dot, {0, 60, 200},
                R"({"life_swarm": "holograms", "life_count": 12, "life_radius": 80})");
    parts::node(glb, "Bay_life_fishing", dot, {75, 0, 130},
                R"({"life_swarm": "fleet", "life_vessel": "fishing", "life_count": 3, "life_radius": 50, )"
                R"("life_speed": 5, "life_turn": 1, "life_phase": 0, "life_lit": 0})");
    parts::node(glb, "Beach_life_plane", dot, {-20, 70, 200},
                R"({"life_swarm": "flight", "life_craft": "plane", "life_count": 1, "life_heading": 0, )"
                R"("life_travel": 1500, "life_speed": 40, "life_every": 60, "life_phase": 2.6458, )"
                R"("life_circle": 300, "life_laps": 1, "life_circling": 0})");
    parts::node(glb, "High_life_jet", dot, {0, 350, 3000},
                R"({"life_swarm": "flight", "life_craft": "jet", "life_count": 2, "life_heading": 0, )"
                R"("life_travel": 8000, "life_speed": 200, "life_every": 120, "life_phase": 0.875, )"
                R"("life_circle": 300, "life_laps": 1, "life_circling": 0})");
    // The airliner's built trail reaches back past 40 m along its own z:
    // the load cuts it away and draws a far vapour trail instead.
    parts::node(glb, "Far_life_airliner", glb.add_box_mesh({1.0f, 1.0f, 60.0f}, white), {-300, 900, 3500},
                R"({"life_path": "line", "life_heading": 0, "life_travel": 30000, "life_period": 600, )"
                R"("life_phase": 0.4767, "life_bob": 0, "life_bob_period": 10})");
    return glb.build();
}

}  // namespace client::testing
