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

    // A swarm's node only marks its place. Every one stands at least as far
    // from the track as its kind keeps (life_kinds.csv), measured from the
    // track's columns: 16 m cells out to 32 m round the origin, reaching 30 m
    // over the road. So the load moves none of them and all stay in the view
    // up from behind the start:
    // - the starlings 900 m past the air they fill (1.7 × 40 m): 922 m;
    // - the geese 250 m from the lowest of their passes, 45 m under the node:
    //   265 m; the plane 250 m from 60 m under its node: 260 m; the jets
    //   700 m from 300 m under theirs: 770 m;
    // - the boats' circle 150 m: 243 m;
    // - the airliner's line 1200 m: 1356 m.
    const std::optional<std::uint32_t> dot;
    parts::node(glb, "Hill_life_starlings", dot, {-200, 150, 1000},
                R"({"life_swarm": "murmuration", "life_count": 600, "life_radius": 40})");
    parts::node(glb, "Lake_life_geese", dot, {-250, 340, 600},
                R"({"life_swarm": "skein", "life_count": 9, "life_heading": 0, "life_travel": 1200, )"
                R"("life_speed": 15, "life_every": 200, "life_phase": 0})");
    parts::node(glb, "Road_life_holograms", dot, {0, 60, 200},
                R"({"life_swarm": "holograms", "life_count": 12, "life_radius": 80})");
    parts::node(glb, "Bay_life_fishing", dot, {150, 0, 300},
                R"({"life_swarm": "fleet", "life_vessel": "fishing", "life_count": 3, "life_radius": 50, )"
                R"("life_speed": 5, "life_turn": 1, "life_phase": 0, "life_lit": 0})");
    parts::node(glb, "Beach_life_plane", dot, {40, 350, 620},
                R"({"life_swarm": "flight", "life_craft": "plane", "life_count": 1, "life_heading": 90, )"
                R"("life_travel": 1500, "life_speed": 40, "life_every": 60, "life_phase": 2.6458, )"
                R"("life_circle": 300, "life_laps": 1, "life_circling": 0})");
    parts::node(glb, "High_life_jet", dot, {0, 1100, 4000},
                R"({"life_swarm": "flight", "life_craft": "jet", "life_count": 2, "life_heading": 0, )"
                R"("life_travel": 8000, "life_speed": 200, "life_every": 120, "life_phase": 0.875, )"
                R"("life_circle": 300, "life_laps": 1, "life_circling": 0})");
    // The airliner's built trail reaches back past 40 m along its own z:
    // the load cuts it away and draws a far vapour trail instead. It is
    // decoration, no solid of the track: a solid would be a column of the
    // track its own line could never keep clear of.
    parts::node(glb, "Far_no_col_life_airliner", glb.add_box_mesh({1.0f, 1.0f, 60.0f}, white),
                {-600, 500, 1300},
                R"({"life_path": "line", "life_heading": 0, "life_travel": 30000, "life_period": 600, )"
                R"("life_phase": 0.4767, "life_bob": 0, "life_bob_period": 10})");
    glb.set_scene_extras(R"({"time_of_day": "day"})");
    return glb.build();
}

}  // namespace client::testing
