#include "client/tests/scene/screens_map.hpp"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

namespace {

using game::tests::GlbBuilder;
using game::tests::NodeDesc;
using game::tests::Vec2f;
using game::tests::Vec3f;

// A mesh of quads, each four corners with their screen coordinates
// (TEXCOORD_2) in corner order, two triangles a quad.
struct Quads {
    std::vector<Vec3f> positions, normals;
    std::vector<Vec2f> uv0, uv2;
    std::vector<std::uint32_t> indices;

    void add(const std::array<Vec3f, 4>& corners, const std::array<Vec2f, 4>& screen, Vec3f normal) {
        const auto first = static_cast<std::uint32_t>(positions.size());
        for (int i = 0; i < 4; ++i) {
            positions.push_back(corners[i]);
            normals.push_back(normal);
            uv0.push_back(screen[i]);
            uv2.push_back(screen[i]);
        }
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(first + k);
    }

    std::uint32_t build(GlbBuilder& glb, std::uint32_t material) const {
        const std::uint32_t mesh =
            glb.add_mesh(glb.add_positions(positions), glb.add_indices(indices), material);
        glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s(normals));
        glb.add_attribute(mesh, 0, "TEXCOORD_0", glb.add_vec2s(uv0));
        glb.add_third_texcoords(mesh, 0, uv2);
        return mesh;
    }
};

constexpr Vec3f up{0, 1, 0};
constexpr Vec3f towards_start{0, 0, -1};

// A flat screen on the ground, read from the start: u grows to the
// viewer's right (from x0 towards x1, x0 > x1), v from its far edge to its
// near one.
void ground(Quads& q, float x0, float x1, float z_near, float z_far, float y, Vec2f u, Vec2f v) {
    q.add({Vec3f{x0, y, z_far}, Vec3f{x1, y, z_far}, Vec3f{x1, y, z_near}, Vec3f{x0, y, z_near}},
          {Vec2f{u[0], v[0]}, Vec2f{u[1], v[0]}, Vec2f{u[1], v[1]}, Vec2f{u[0], v[1]}}, up);
}

// A belt on the ground running away from the start: u along it (0 at the
// near end, 1 at the far one), v across it from x0 (0) to x1 (1).
void belt_strip(Quads& q, float x0, float x1, float z_near, float z_far, float y) {
    q.add({Vec3f{x0, y, z_near}, Vec3f{x0, y, z_far}, Vec3f{x1, y, z_far}, Vec3f{x1, y, z_near}},
          {Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}, Vec2f{0, 1}}, up);
}

// An upright screen facing the start: u to the viewer's right, v downwards.
void upright(Quads& q, float x_left, float width, float y_top, float height, float z, Vec2f u, Vec2f v) {
    const float x_right = x_left - width;
    q.add({Vec3f{x_left, y_top, z}, Vec3f{x_right, y_top, z}, Vec3f{x_right, y_top - height, z},
           Vec3f{x_left, y_top - height, z}},
          {Vec2f{u[0], v[0]}, Vec2f{u[1], v[0]}, Vec2f{u[1], v[1]}, Vec2f{u[0], v[1]}}, towards_start);
}

std::uint32_t node(GlbBuilder& glb, std::string name, std::optional<std::uint32_t> mesh,
                   Vec3f at = {0, 0, 0}) {
    NodeDesc d;
    d.name = std::move(name);
    d.mesh = mesh;
    d.translation = at;
    return glb.add_node(d);
}

}  // namespace

std::vector<std::uint8_t> screens_map() {
    GlbBuilder glb;
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.18f, 0.18f, 0.2f, 1.0f});
    const std::uint32_t screen = glb.add_material("plastic_screen", {0.1f, 0.1f, 0.1f, 1.0f});
    const std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    node(glb, "Road", glb.add_plane_mesh(40.0f, asphalt));
    node(glb, "Start", std::nullopt, {0, 0.5f, -10});
    node(glb, "Checkpoint_1", marker, {0, 2, 30});
    node(glb, "Checkpoint_2", marker, {0, 2, 34});
    node(glb, "Finish", marker, {0, 2, 38});

    // A speed band 8 m across the road and 4 m along it, with its entry.
    Quads band;
    ground(band, 4.0f, -4.0f, -8.0f, -4.0f, 0.02f, {0, 1}, {0, 1});
    node(glb, "Band_shader_dynamic_pad_screen_speed_band", band.build(glb, screen));

    // Pads, 3 × 1.5 m, either side of the band.
    Quads turbo, spring;
    ground(turbo, 8.0f, 5.0f, -7.5f, -6.0f, 0.02f, {0, 1}, {0, 1});
    ground(spring, -5.0f, -8.0f, -7.5f, -6.0f, 0.02f, {0, 1}, {0, 1});
    node(glb, "Pad_shader_dynamic_pad_screen_turbo_a", turbo.build(glb, screen));
    node(glb, "Pad_shader_no_shadow_pad_screen_spring1_a", spring.build(glb, screen));

    // Two belts 3 m wide sharing one mesh, and a slow belt 4 m wide.
    Quads belt, slow;
    belt_strip(belt, 1.5f, -1.5f, 0.0f, 6.0f, 0.02f);
    belt_strip(slow, 2.0f, -2.0f, 0.0f, 6.0f, 0.02f);
    const std::uint32_t belt_mesh = belt.build(glb, screen);
    node(glb, "Belt_shader_dynamic_belt_left", belt_mesh, {8, 0, -2});
    node(glb, "Belt_shader_dynamic_belt_right", belt_mesh, {-8, 0, -2});
    node(glb, "Conveyor_belt_slow_shader_dynamic_belt", slow.build(glb, screen), {0, 0, -2});

    // LED panels, one under each prefix.
    Quads panel;
    upright(panel, 2.0f, 4.0f, 2.5f, 2.0f, 0.0f, {0, 1}, {0, 1});
    const std::uint32_t panel_mesh = panel.build(glb, screen);
    node(glb, "Screen_shader_no_shadow_led_panel.003", panel_mesh, {10, 0, 10});
    node(glb, "x_shader_dynamic_led_panel", panel_mesh, {-10, 0, 10});

    // The sign wall: two wide billboards and a tall one on their
    // placeholders, the logo and the flat-out strip fixed.
    Quads signs;
    const float wide_w = 6.0f, wide_h = wide_w * 0.52734375f / 0.9375f;
    upright(signs, 10.0f, wide_w, 6.5f, wide_h, 16.0f, {128.03125f, 128.96875f},
            {0.236328125f, 0.763671875f});
    upright(signs, 3.5f, wide_w, 6.5f, wide_h, 16.0f, {128.03125f, 128.96875f}, {0.236328125f, 0.763671875f});
    upright(signs, -3.0f, wide_h, 6.5f, wide_w, 16.0f, {144.236328125f, 144.763671875f},
            {0.03125f, 0.96875f});
    upright(signs, -7.0f, 3.0f, 6.5f, 3.0f * 0.2379807692f / 0.9375f, 16.0f, {0.03125f, 0.96875f},
            {0.3810096153846154f, 0.6189903846153847f});
    upright(signs, 10.0f, 7.0f, 2.4f, 7.0f * 0.234375f / 0.9375f, 16.0f, {80.03125f, 80.96875f},
            {0.3828125f, 0.6171875f});
    node(glb, "Signs_shader_dynamic_sign_screen", signs.build(glb, screen));

    // The band's entry, in the modelling tool's frame (z up): the band's
    // middle (0, 0.02, -6) is (0, 6, 0.02) there.
    nlohmann::json doc = nlohmann::json::parse(glb.json_text());
    doc["scenes"][0]["extras"] = {
        {"speed_bands", nlohmann::json::array(
                            {{{"at", {0.0, 6.0, 0.02}}, {"speed", 3330}, {"limit", "max"}, {"light", 0.5}}})},
        {"speed_band_round_to", 10},
        {"time_of_day", "day"}};
    return game::tests::pack_glb(doc.dump(), std::span<const std::uint8_t>(glb.bin()));
}

}  // namespace client::testing
