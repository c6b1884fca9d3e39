#include "client/tests/maps/moving_map.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "client/tests/maps/map_parts.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

// Named apart from the other test maps' helpers, which share this
// namespace in a unity build.
namespace moving_parts {

using game::tests::GlbBuilder;
using game::tests::NodeDesc;
using game::tests::Vec3f;

using map_parts::ground;
using map_parts::node;

// The turntable's mesh: a flat top of 7 m radius in "metal", 24 sides
// round its centre, and four arrows in "plastic_led_yellow" lying on it,
// pointing the way it turns.
std::uint32_t turntable(GlbBuilder& glb, std::uint32_t metal, std::uint32_t arrows) {
    constexpr int sides = 24;
    constexpr float radius = 7.0f;
    constexpr float pi = 3.14159265358979f;
    std::vector<Vec3f> top{{0, 0, 0}};
    std::vector<std::uint32_t> fan;
    for (int i = 0; i < sides; ++i) {
        const float a = 2.0f * pi * static_cast<float>(i) / sides;
        top.push_back({radius * std::cos(a), 0, radius * std::sin(a)});
        const auto rim = static_cast<std::uint32_t>(i + 1);
        fan.insert(fan.end(), {0, rim % sides + 1, rim});
    }
    const std::uint32_t mesh = glb.add_mesh(glb.add_positions(top), glb.add_indices(fan), metal);
    glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s(std::vector<Vec3f>(top.size(), {0, 1, 0})));

    std::vector<Vec3f> heads;
    std::vector<std::uint32_t> triangles;
    for (int i = 0; i < 4; ++i) {
        const float a = pi * 0.5f * static_cast<float>(i);
        const float c = std::cos(a), s = std::sin(a);
        // At 5 m out, pointing along the rim.
        const auto at = [&](float out, float along) {
            return Vec3f{c * out - s * along, 0.01f, s * out + c * along};
        };
        const auto first = static_cast<std::uint32_t>(heads.size());
        heads.insert(heads.end(), {at(4.2f, -0.8f), at(5.0f, 0.8f), at(5.8f, -0.8f)});
        triangles.insert(triangles.end(), {first, first + 1, first + 2});
    }
    glb.add_primitive(mesh, glb.add_positions(heads), glb.add_indices(triangles), arrows);
    glb.add_attribute(mesh, 1, "NORMAL", glb.add_vec3s(std::vector<Vec3f>(heads.size(), {0, 1, 0})));
    return mesh;
}

}  // namespace moving_parts

std::vector<std::uint8_t> moving_map() {
    namespace parts = moving_parts;
    using game::tests::GlbBuilder;
    GlbBuilder glb;
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.34f, 0.34f, 0.36f, 1.0f});
    const std::uint32_t steel = glb.add_material("Metal_press", {0.3f, 0.32f, 0.36f, 1.0f});
    const std::uint32_t red = glb.add_material("Plastic_red", {0.8f, 0.05f, 0.03f, 1.0f});
    const std::uint32_t green = glb.add_material("Plastic_green", {0.05f, 0.7f, 0.1f, 1.0f});
    const std::uint32_t yellow = glb.add_material("Plastic_yellow", {0.9f, 0.75f, 0.05f, 1.0f});
    const std::uint32_t wood = glb.add_material("Wood_crate", {0.55f, 0.36f, 0.18f, 1.0f});
    const std::uint32_t blue = glb.add_material("Plastic_blue", {0.1f, 0.25f, 0.8f, 1.0f});
    const std::uint32_t metal = glb.add_material("metal", {0.6f, 0.6f, 0.62f, 1.0f});
    const std::uint32_t led = glb.add_material("plastic_led_yellow", {1.0f, 0.85f, 0.1f, 1.0f});

    parts::node(glb, "Road", parts::ground(glb, -20, -30, 20, 30, asphalt), {0, 0, 0});
    const std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    parts::node(glb, "Start", std::nullopt, {0, 0.5f, -25});
    parts::node(glb, "Checkpoint_1", marker, {0, 2, 24});
    parts::node(glb, "Finish", marker, {0, 2, 28});

    // The press: held up 1 s, a shake of 0.5 s, a slam of 0.25 s 2 m down,
    // 1 s down and 1.25 s easing back up. On its top a red lamp (lit while
    // it moves: the shake, the slam and the hold after it), a green one
    // (lit the rest of the cycle) and a wheel between them.
    const std::uint32_t press =
        parts::node(glb, "Press_mover_stamp", glb.add_box_mesh({1.5f, 0.5f, 1.5f}, steel), {-10, 4, 0},
                    R"({"mover_period": 4, "mover_travel": 2, "mover_axis": [0, 0, -1], )"
                    R"("mover_times": [1, 0.5, 0.25, 1, 1.25], "mover_tell": [0.2, 0.05, 3]})");
    glb.add_child(press, parts::node(glb, "Press_lamp_alert_on", glb.add_box_mesh({0.6f, 0.6f, 0.6f}, red),
                                     {0.85f, 1.1f, 0}));
    glb.add_child(press, parts::node(glb, "Press_lamp_alert_off", glb.add_box_mesh({0.6f, 0.6f, 0.6f}, green),
                                     {-0.85f, 1.1f, 0}));
    glb.add_child(press, parts::node(glb, "Press_cycle_wheel", glb.add_box_mesh({0.2f, 0.1f, 0.6f}, yellow),
                                     {0, 0.6f, 0}));

    // The turntable, its top just above the tarmac, turning once in 8 s.
    parts::node(glb, "TurnTable_mover_spin", parts::turntable(glb, metal, led), {0, 0.02f, 6},
                R"({"mover_period": 8})");

    // The crate on its plate 2.6 m up; the plate slides 2.5 m along +x in
    // 0.5 s once the crate's piece is let go, 1 s after the countdown.
    const std::uint32_t crate = parts::node(glb, "phys_piece_crate", std::nullopt, {0, 0, 0},
                                            R"({"piece_kind": "crate", "piece_release_secs": 1})");
    glb.add_child(crate, parts::node(glb, "phys_body_crate", glb.add_box_mesh({0.5f, 0.5f, 0.5f}, wood),
                                     {-10, 3.1f, 10},
                                     R"({"body_shape": "box", "body_size": [1, 1, 1], "body_mass": 10, )"
                                     R"("body_material": "wood"})"));
    parts::node(glb, "Gate_mover_holder", glb.add_box_mesh({1.0f, 0.1f, 1.0f}, blue), {-10, 2.5f, 10},
                R"({"mover_holds": "phys_piece_crate", "mover_open_way": "slide", "mover_open": 2.5, )"
                R"("mover_open_secs": 0.5, "mover_axis": [1, 0, 0]})");

    // The gantry, its beam 5.5 m up, with a weight on a rope hung 0.8 m
    // to the side of its fixed end, so that it swings, and a block on a
    // chain beside it. The ends are given in Blender's axes (x, −z, y).
    parts::node(glb, "Gantry_beam", glb.add_box_mesh({2.5f, 0.15f, 0.15f}, steel), {10, 5.65f, 0});
    parts::node(glb, "Gantry_post_left", glb.add_box_mesh({0.15f, 2.9f, 0.15f}, steel), {7.35f, 2.9f, 0});
    parts::node(glb, "Gantry_post_right", glb.add_box_mesh({0.15f, 2.9f, 0.15f}, steel), {12.65f, 2.9f, 0});
    const std::uint32_t hung =
        parts::node(glb, "phys_piece_hung", std::nullopt, {0, 0, 0}, R"({"piece_kind": "hung_weights"})");
    glb.add_child(
        hung, parts::node(glb, "phys_body_weight", glb.add_box_mesh({0.4f, 0.4f, 0.4f}, red), {9.8f, 2, 0},
                          R"({"body_shape": "box", "body_size": [0.8, 0.8, 0.8], "body_mass": 40, )"
                          R"("body_material": "iron"})"));
    glb.add_child(hung,
                  parts::node(glb, "phys_joint_rope", std::nullopt, {9.8f, 2.4f, 0},
                              R"({"joint_a": "phys_body_weight", "joint_kind": "rope", )"
                              R"("rope_end": [9, 0, 5.5], "rope_links": 8, "rope_look": "rope", )"
                              R"("rope_link_mass": 0.2, "rope_link_drag": 0.1, "rope_thickness": 0.1})"));
    glb.add_child(hung, parts::node(glb, "phys_body_block", glb.add_box_mesh({0.35f, 0.35f, 0.35f}, yellow),
                                    {11.5f, 2.6f, 0},
                                    R"({"body_shape": "box", "body_size": [0.7, 0.7, 0.7], "body_mass": 30, )"
                                    R"("body_material": "iron"})"));
    glb.add_child(hung,
                  parts::node(glb, "phys_joint_chain", std::nullopt, {11.5f, 2.95f, 0},
                              R"({"joint_a": "phys_body_block", "joint_kind": "rope", )"
                              R"("rope_end": [11.5, 0, 5.5], "rope_links": 8, "rope_look": "chain", )"
                              R"("rope_link_mass": 0.5, "rope_link_drag": 0.1, "rope_thickness": 0.12})"));

    // The turret 2.5 m up beside the far corner, aiming along the tarmac;
    // its ball waits on the verge behind it.
    const std::uint32_t balls =
        parts::node(glb, "phys_piece_balls", std::nullopt, {0, 0, 0}, R"({"piece_kind": "cannon_balls"})");
    glb.add_child(balls, parts::node(glb, "phys_body_ball", std::nullopt, {16, 0.6f, 18},
                                     R"({"body_shape": "sphere", "body_size": [1.2], "body_mass": 60, )"
                                     R"("body_material": "iron"})"));
    parts::node(glb, "phys_pool_turret", std::nullopt, {14, 2.5f, 14},
                R"({"pool_piece": "phys_piece_balls", "pool_speed": 30, "turret_turn_deg": 90, )"
                R"("turret_reach": 2.5, "turret_cone_deg": 30})");

    // The launch pad left of the start, pushed forward by its thruster
    // every 4 s from 2 s after the countdown, too weakly to move it.
    const std::uint32_t pad =
        parts::node(glb, "phys_piece_pad", std::nullopt, {0, 0, 0}, R"({"piece_kind": "launch_pad"})");
    glb.add_child(
        pad, parts::node(glb, "phys_body_pad", glb.add_box_mesh({1.5f, 0.25f, 2.0f}, steel), {-6, 0.25f, -6},
                         R"({"body_shape": "box", "body_size": [3, 4, 0.5], "body_mass": 6000, )"
                         R"("body_material": "iron"})"));
    parts::node(glb, "phys_thruster_pad", std::nullopt, {-6, 0.25f, -6},
                R"({"thruster_body": "phys_body_pad", "thruster_force": 10000, "thruster_burn_secs": 1, )"
                R"("when_secs": 2, "when_every_secs": 4})");

    // The flipper right of the start: a bat 2 m long from its root, hinged
    // there about the vertical (the joint's x axis turned up), flicked 45°
    // for a second when a car touches it.
    const float half_turn = std::sqrt(0.5f);
    const std::uint32_t flipper =
        parts::node(glb, "phys_piece_flipper", std::nullopt, {0, 0, 0}, R"({"piece_kind": "flipper"})");
    glb.add_child(
        flipper,
        parts::node(glb, "phys_body_bat", glb.add_box_mesh({0.3f, 0.15f, 1.2f}, blue), {6, 0.15f, -6},
                    R"({"body_shape": "bat", "body_size": [0.4, 0.2, 2, 0.3], "body_sides": 8, )"
                    R"("body_mass": 5, "body_material": "plastic"})"));
    glb.add_child(flipper, parts::node(glb, "phys_joint_pin", std::nullopt, {6, 0.15f, -6},
                                       R"({"joint_a": "phys_body_bat", "joint_kind": "hinge"})",
                                       std::array<float, 4>{0, 0, half_turn, half_turn}));
    parts::node(glb, "phys_thruster_kick", std::nullopt, {7, 0.15f, -5},
                R"({"thruster_body": "phys_body_bat", "thruster_force": 100, "thruster_burn_secs": 0.1, )"
                R"("thruster_touch_secs": 1, "thruster_throw_deg": 45})");
    glb.set_scene_extras(R"({"time_of_day": "day"})");
    return glb.build();
}

}  // namespace client::testing
