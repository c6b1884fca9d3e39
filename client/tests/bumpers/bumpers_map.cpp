#include "client/tests/bumpers/bumpers_map.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

// Named apart from the other test maps' helpers, which share this
// namespace in a unity build.
namespace bumpers_map_parts {

using game::tests::GlbBuilder;
using game::tests::NodeDesc;
using game::tests::Vec3f;

// Triangles with their own corners and normals.
struct Faces {
    std::vector<Vec3f> positions, normals;
    std::vector<std::uint32_t> indices;

    // Wound counter-clockwise seen from the side `normal` points to.
    void triangle(Vec3f a, Vec3f b, Vec3f c, Vec3f normal) {
        const Vec3f u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const Vec3f n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] < 0.0f) std::swap(b, c);
        const auto first = static_cast<std::uint32_t>(positions.size());
        for (const Vec3f& p : {a, b, c}) {
            positions.push_back(p);
            normals.push_back(normal);
        }
        indices.insert(indices.end(), {first, first + 1, first + 2});
    }
    void quad(const std::array<Vec3f, 4>& c, Vec3f normal) {
        triangle(c[0], c[1], c[2], normal);
        triangle(c[0], c[2], c[3], normal);
    }
};

void primitive(GlbBuilder& glb, std::optional<std::uint32_t>& mesh, const Faces& f, std::uint32_t material) {
    const std::uint32_t positions = glb.add_positions(f.positions);
    const std::uint32_t indices = glb.add_indices(f.indices);
    std::uint32_t index = 0;
    if (!mesh) {
        mesh = glb.add_mesh(positions, indices, material);
    } else {
        glb.add_primitive(*mesh, positions, indices, material);
        index = static_cast<std::uint32_t>(glb.json()["meshes"][*mesh]["primitives"].size() - 1);
    }
    glb.add_attribute(*mesh, index, "NORMAL", glb.add_vec3s(f.normals));
}

constexpr int sides = 32;
constexpr float turn = 6.28318530718f;

// The wall of a cylinder of radius r from y0 to y1, facing out.
Faces wall(float r, float y0, float y1) {
    Faces f;
    for (int k = 0; k < sides; ++k) {
        const float a0 = turn * static_cast<float>(k) / sides, a1 = turn * static_cast<float>(k + 1) / sides;
        const float am = 0.5f * (a0 + a1);
        const Vec3f p0{r * std::cos(a0), y0, r * std::sin(a0)}, p1{r * std::cos(a1), y0, r * std::sin(a1)};
        f.quad({p0, Vec3f{p0[0], y1, p0[2]}, Vec3f{p1[0], y1, p1[2]}, p1},
               {std::cos(am), 0.0f, std::sin(am)});
    }
    return f;
}

// A cone roof from radius r at y0 up to a point at y1.
Faces roof(float r, float y0, float y1) {
    Faces f;
    for (int k = 0; k < sides; ++k) {
        const float a0 = turn * static_cast<float>(k) / sides, a1 = turn * static_cast<float>(k + 1) / sides;
        const Vec3f p0{r * std::cos(a0), y0, r * std::sin(a0)}, p1{r * std::cos(a1), y0, r * std::sin(a1)};
        f.triangle(p0, Vec3f{0.0f, y1, 0.0f}, p1, {0.0f, 1.0f, 0.0f});
    }
    return f;
}

std::uint32_t node(GlbBuilder& glb, std::string name, std::optional<std::uint32_t> mesh,
                   Vec3f at = {0, 0, 0}) {
    NodeDesc d;
    d.name = std::move(name);
    d.mesh = mesh;
    d.translation = at;
    return glb.add_node(d);
}

}  // namespace bumpers_map_parts

std::vector<std::uint8_t> bumpers_map(const BumpersMapShape& shape) {
    namespace parts = bumpers_map_parts;
    using game::tests::GlbBuilder;
    using game::tests::Vec3f;
    using parts::Faces;
    GlbBuilder glb;
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.18f, 0.18f, 0.2f, 1.0f});
    const std::uint32_t skirt = glb.add_material("plastic_bumper_skirt", {0.05f, 0.06f, 0.12f, 1.0f});
    const std::uint32_t lit = glb.add_material("plastic_bumper_lit", {0.8f, 0.02f, 0.02f, 1.0f});
    const std::uint32_t cap = glb.add_material("plastic_bumper_cap", {0.9f, 0.6f, 0.02f, 1.0f});
    const std::uint32_t top = glb.add_material("plastic_bumper_top", {0.85f, 0.85f, 0.85f, 1.0f});
    const std::uint32_t led = glb.add_material("plastic_led_magenta", {0.8f, 0.02f, 0.5f, 1.0f});
    const std::uint32_t rubber = glb.add_material("plastic_tyre", {0.02f, 0.02f, 0.025f, 1.0f});
    const std::uint32_t crate = glb.add_material("wood_crate", {0.4f, 0.25f, 0.1f, 1.0f});
    glb.json()["materials"][lit]["emissiveFactor"] = {1.0, 0.05, 0.05};
    glb.json()["materials"][led]["emissiveFactor"] = {1.0, 0.05, 0.7};

    const std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    {
        const float h = shape.road_half;
        Faces road;
        road.quad({Vec3f{-h, 0, -h}, Vec3f{h, 0, -h}, Vec3f{h, 0, h}, Vec3f{-h, 0, h}}, {0, 1, 0});
        std::optional<std::uint32_t> mesh;
        parts::primitive(glb, mesh, road, asphalt);
        parts::node(glb, "Road", mesh);
    }
    parts::node(glb, "Start", std::nullopt, {0, 0.5f, -6});
    const float far = std::min(shape.road_half - 3.0f, 30.0f);
    parts::node(glb, "Checkpoint_1", marker, {0, 2, far - 8});
    parts::node(glb, "Checkpoint_2", marker, {0, 2, far - 4});
    parts::node(glb, "Finish", marker, {0, 2, far});

    // A round bumper 0.6 m in radius and 0.9 m high, its zone a little
    // wider and taller.
    if (shape.round_bumpers) {
        std::optional<std::uint32_t> bumper;
        parts::primitive(glb, bumper, parts::wall(0.6f, 0.0f, 0.3f), skirt);
        parts::primitive(glb, bumper, parts::wall(0.6f, 0.3f, 0.6f), lit);
        parts::primitive(glb, bumper, parts::wall(0.6f, 0.6f, 0.72f), cap);
        parts::primitive(glb, bumper, parts::roof(0.6f, 0.72f, 0.9f), top);
        const std::uint32_t zone = glb.add_box_mesh({0.65f, 0.5f, 0.65f}, std::nullopt);
        int n = 0;
        for (const Vec3f at : {Vec3f{-3.0f, 0, 0}, Vec3f{0.0f, 0, 3.0f}, Vec3f{3.0f, 0, 0}}) {
            ++n;
            parts::node(glb, "Bumper_round_" + std::to_string(n), bumper, at);
            parts::node(glb, "Bumper_zone_" + std::to_string(n), zone, {at[0], 0.5f, at[2]});
        }
    }

    // A rail 10 m long along x at z = 9: a lit face 0.6 m high towards the
    // road on a rubber body 0.8 m high and 0.2 m thick without a front.
    if (shape.rail) {
        Faces face, body;
        face.quad(
            {Vec3f{5, 0.1f, 8.89f}, Vec3f{5, 0.7f, 8.89f}, Vec3f{-5, 0.7f, 8.89f}, Vec3f{-5, 0.1f, 8.89f}},
            {0, 0, -1});
        body.quad({Vec3f{-5, 0.8f, 8.9f}, Vec3f{-5, 0.8f, 9.1f}, Vec3f{5, 0.8f, 9.1f}, Vec3f{5, 0.8f, 8.9f}},
                  {0, 1, 0});
        body.quad({Vec3f{-5, 0, 9.1f}, Vec3f{5, 0, 9.1f}, Vec3f{5, 0.8f, 9.1f}, Vec3f{-5, 0.8f, 9.1f}},
                  {0, 0, 1});
        body.quad({Vec3f{-5, 0, 8.9f}, Vec3f{-5, 0, 9.1f}, Vec3f{-5, 0.8f, 9.1f}, Vec3f{-5, 0.8f, 8.9f}},
                  {-1, 0, 0});
        body.quad({Vec3f{5, 0, 9.1f}, Vec3f{5, 0, 8.9f}, Vec3f{5, 0.8f, 8.9f}, Vec3f{5, 0.8f, 9.1f}},
                  {1, 0, 0});
        std::optional<std::uint32_t> face_mesh, body_mesh;
        parts::primitive(glb, face_mesh, face, led);
        parts::primitive(glb, body_mesh, body, rubber);
        parts::node(glb, "Rail_plastic_led_magenta", face_mesh);
        parts::node(glb, "Rail_plastic_tyre", body_mesh);
        parts::node(glb, "Rail_bumper_zone", glb.add_box_mesh({5.2f, 0.5f, 0.5f}, std::nullopt),
                    {0, 0.5f, 8.7f});
    }

    // A crate in a zone that is neither round nor long: no bumper.
    parts::node(glb, "Crate", glb.add_box_mesh({0.8f, 0.8f, 0.8f}, crate), {9, 0.8f, 4});
    parts::node(glb, "Crate_bumper_zone", glb.add_box_mesh({2.0f, 1.5f, 1.5f}, std::nullopt), {9, 1.5f, 4});
    if (shape.fourth_bumper) {
        std::optional<std::uint32_t> bumper;
        parts::primitive(glb, bumper, parts::wall(0.6f, 0.0f, 0.6f), lit);
        parts::node(glb, "Bumper_round_4", bumper, {-6, 0, 6});
        parts::node(glb, "Bumper_zone_4", glb.add_box_mesh({0.65f, 0.5f, 0.65f}, std::nullopt),
                    {-6, 0.5f, 6});
    }
    glb.set_scene_extras(R"({"time_of_day": "day"})");
    return glb.build();
}

}  // namespace client::testing
