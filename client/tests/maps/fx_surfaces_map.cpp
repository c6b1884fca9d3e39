#include "client/tests/maps/fx_surfaces_map.hpp"

#include <optional>
#include <string>

#include "client/tests/maps/map_parts.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

std::vector<std::uint8_t> fx_surfaces_map() {
    namespace parts = map_parts;
    using game::tests::GlbBuilder;
    GlbBuilder glb;
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.34f, 0.34f, 0.36f, 1.0f});
    const std::uint32_t dirt = glb.add_material("Dirt", {0.42f, 0.27f, 0.16f, 1.0f});
    const std::uint32_t steel = glb.add_material("Metal_pad", {0.3f, 0.32f, 0.36f, 1.0f});

    parts::node(glb, "Road_asphalt", parts::ground(glb, -12, -50, 0, 50, asphalt), {0, 0, 0});
    parts::node(glb, "Road_dirt", parts::ground(glb, 0, -50, 12, 50, dirt), {0, 0, 0});
    const std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    parts::node(glb, "Start", std::nullopt, {-0.8f, 0.5f, -40});
    parts::node(glb, "Checkpoint_1", marker, {0, 2, 40});
    parts::node(glb, "Finish", marker, {0, 2, 46});
    // From the road's surface up to 0.3 m, right across it.
    parts::node(glb, "Ford_water_volume", glb.add_box_mesh({12.0f, 0.15f, 4.0f}, std::nullopt),
                {0, 0.15f, 28});

    // Pieces stand at the origin, their bodies where they are in the world.
    // The pad beside the tarmac: its bells at its back (−z), its thrust forward.
    const std::uint32_t pad =
        parts::node(glb, "phys_piece_pad", std::nullopt, {0, 0, 0}, R"({"piece_kind": "launch_pad"})");
    glb.add_child(
        pad, parts::node(glb, "phys_body_pad", glb.add_box_mesh({1.5f, 0.25f, 2.0f}, steel), {-9, 0.25f, 14},
                         R"({"body_shape": "box", "body_size": [3, 4, 0.5], "body_mass": 6000, )"
                         R"("body_material": "iron"})"));
    parts::node(glb, "phys_thruster_pad", std::nullopt, {-9, 0.25f, 14},
                R"({"thruster_body": "phys_body_pad", "thruster_force": 10000, "thruster_burn_secs": 1, )"
                R"("when_secs": 2, "when_every_secs": 4})");

    // The turret beside the dirt, 2.5 m up, aiming along the road; its ball
    // waits on the verge behind it.
    const std::uint32_t balls =
        parts::node(glb, "phys_piece_balls", std::nullopt, {0, 0, 0}, R"({"piece_kind": "cannon_balls"})");
    glb.add_child(balls, parts::node(glb, "phys_body_ball", std::nullopt, {18, 0.6f, -8},
                                     R"({"body_shape": "sphere", "body_size": [1.2], "body_mass": 60, )"
                                     R"("body_material": "iron"})"));
    parts::node(glb, "phys_pool_turret", std::nullopt, {16, 2.5f, 0},
                R"({"pool_piece": "phys_piece_balls", "pool_speed": 30, "turret_turn_deg": 90, )"
                R"("turret_reach": 2.5, "turret_cone_deg": 30})");
    glb.set_scene_extras(R"({"time_of_day": "day"})");
    return glb.build();
}

std::string fx_surfaces_skid() {
    return "# fx_surfaces: the countdown, 1.3 s away in first gear along the tarmac's\n"
           "# edge by the dirt, a flick to the right with the handbrake pulled for\n"
           "# 0.2 s, then 1.5 s of full lock to the left at full throttle, sliding\n"
           "# round across the tarmac and onto the dirt.\n"
           "#\n"
           "# Each line: ticks, then the wire input held for them: steering (-32767 to\n"
           "# 32767), throttle, brake, clutch, handbrake (0 to 255) and the flag byte.\n"
           "240 0 0 0 0 0 0\n"
           "1 0 255 0 0 0 2\n"
           "259 0 255 0 0 0 0\n"
           "40 32767 255 0 0 255 0\n"
           "300 -32767 255 0 0 0 0\n";
}

}  // namespace client::testing
