#include "game/tests/support/hostile_maps.hpp"

#include <functional>

#include "game/tests/support/glb_builder.hpp"

namespace game::tests {
namespace {

struct Map {
    GlbBuilder glb;
    std::uint32_t road = glb.add_plane_mesh(20.0f, glb.add_material("Road"));
    std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    std::uint32_t metal_box = glb.add_box_mesh({1.0f, 0.5f, 1.0f}, glb.add_material("Metal"));

    std::uint32_t node(NodeDesc d) { return glb.add_node(d); }
    std::uint32_t node(std::string name, std::optional<std::uint32_t> mesh = std::nullopt,
                       Vec3f at = {0, 0, 0}, std::optional<std::string> extras = std::nullopt) {
        return glb.add_node(
            {.name = std::move(name), .translation = at, .mesh = mesh, .extras = std::move(extras)});
    }

    // A road, a finish and, unless the case places its own, a start.
    explicit Map(bool with_start = true) {
        node("Road", road);
        node("Finish", marker, {0, 2, 10});
        if (with_start) node("Start", std::nullopt, {0, 0.5f, -10});
    }

    // A piece of one loose body with these extras.
    void body(const std::string& extras, Vec3f at = {0, 1, 0}) {
        const std::uint32_t piece =
            node("phys_piece_crate", std::nullopt, {0, 0, 0}, R"({"piece_kind": "crate"})");
        glb.add_child(piece, node("phys_body_big", std::nullopt, at, extras));
    }
};

std::string body_extras(const std::string& shape, const std::string& size, int sides = 0) {
    std::string extras = R"({"body_shape": ")" + shape + R"(", "body_size": )" + size +
                         R"(, "body_mass": 10, "body_material": "wood")";
    if (sides != 0) extras += R"(, "body_sides": )" + std::to_string(sides);
    return extras + "}";
}

struct Case {
    const char* what;
    std::function<void(Map&)> add;
    bool with_start = true;
    std::string problem;
};

}  // namespace

std::vector<HostileMap> hostile_maps() {
    const Case cases[] = {
        {"a cylinder 300 m across with 32 sides",
         [](Map& m) { m.body(body_extras("cylinder", "[300, 2]", 32)); }, true,
         "'phys_body_big': `body_size` 300 is past the 250 m a body may measure"},
        {"a cylinder 100 m across with 6 sides, whose corners drift off their faces",
         [](Map& m) { m.body(body_extras("cylinder", "[100, 2]", 6)); }, true,
         "body 'phys_body_big': its cylinder 100.00 m across, 2.00 m long, 6 sides cannot be given faces: a "
         "face along"},
        {"a box body of 1e20 m", [](Map& m) { m.body(body_extras("box", "[1e20, 1, 1]")); }, true,
         "'phys_body_big': `body_size` 100000000000000000000 is past the 250 m a body may measure"},
        {"a sphere of 1e15 m", [](Map& m) { m.body(body_extras("sphere", "[1e15]")); }, true,
         "'phys_body_big': `body_size` 1000000000000000 is past the 250 m a body may measure"},
        {"a body 20 km out",
         [](Map& m) {
             m.body(body_extras("box", "[1, 1, 1]"), {20000, 1, 0});
         },
         true, "'phys_body_big': it lies at Vec3 { x: 20000.000000"},
        {"a road node scaled by 1e30",
         [](Map& m) {
             NodeDesc d{.name = "Huge road", .mesh = m.road};
             d.scale = Vec3f{1e30f, 1.0f, 1e30f};
             m.node(d);
         },
         true, "'Huge road': a vertex lies at Vec3 { x: -"},
        {"one vertex of a mover at 3.5e20 m",
         [](Map& m) {
             const std::uint32_t far =
                 m.glb.add_mesh(m.glb.add_positions({{0, 0, 0}, {1, 0, 0}, {3.5e20f, 0, 1}}), std::nullopt,
                                m.glb.add_material("Metal"));
             const std::uint32_t mover =
                 m.node("Fan_mover_spin", m.metal_box, {0, 3, 0}, R"({"mover_period": 2})");
             m.glb.add_child(mover, m.node("Blade", far));
         },
         true, "'Fan_mover_spin': a vertex lies at Vec3 { x: 3"},
        {"two triangles 400 km across",
         [](Map& m) {
             const std::uint32_t plain = m.glb.add_plane_mesh(200000.0f, m.glb.add_material("Grass"));
             m.node("Plain", plain, {0, -1, 0});
         },
         true, "'Plain': a vertex lies at Vec3 { x: -200000.000000"},
        {"a start over nothing",
         [](Map& m) {
             m.node("Start", std::nullopt, {100, 0.5f, 0});
         },
         false, "'Start': no ground below spawn point Vec3 { x: 100.000000, y: 0.500000, z: 0.000000 }"},
        {"a start facing straight up",
         [](Map& m) {
             // Its own +z, the way a start faces, turned to point up.
             m.node(NodeDesc{
                 .name = "Start",
                 .matrix = std::array<float, 16>{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0.5f, -10, 1}});
         },
         false,
         "'Start': spawn forward Vec3 { x: 0.000000, y: 1.000000, z: 0.000000 } is parallel to the ground "
         "normal"},
    };
    std::vector<HostileMap> out;
    for (const Case& c : cases) {
        Map map(c.with_start);
        c.add(map);
        out.push_back({c.what, map.glb.build(), c.problem});
    }
    return out;
}

std::vector<std::uint8_t> ordinary_map() {
    Map map;
    map.body(body_extras("cylinder", "[1, 2]", 12));
    map.node("Far barrier", map.metal_box, {9000, 0, -9000});
    return map.glb.build();
}

}  // namespace game::tests
