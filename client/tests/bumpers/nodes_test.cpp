// Pop bumpers and LED walls drawn from the batcher's measures: the heights
// of the band, cap, ring and dome, the colours, the lamps, skipped posts
// and the summary line, and the lettered walls' rows, copies and faces.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "client/effects/bumpers/nodes.hpp"
#include "client/effects/bumpers/rail.hpp"
#include "common/log.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client {
namespace bumper_nodes_test_cases {

namespace ks = kelvane_impl::scene;
using effects::bumpers::BumperKind;
using effects::bumpers::BumperNodes;
using effects::bumpers::BumperPost;
using scene::map_batch::CutBand;
using scene::map_batch::CutTriangle;
using scene::map_batch::PostCut;
using Rgba = std::array<std::uint8_t, 4>;

struct Logged {
    std::vector<std::pair<common::log::Level, std::string>> lines;
    Logged() {
        common::log::set_test_sink(
            [](std::string_view target, common::log::Level level, std::string_view message, void* user) {
                if (target == effects::bumpers::log_target)
                    static_cast<Logged*>(user)->lines.emplace_back(level, std::string(message));
            },
            this);
    }
    ~Logged() { common::log::set_test_sink(nullptr, nullptr); }
};

struct BumperScene : ::testing::Test {
    BumperScene() : before(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
        parent = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("scenery")).build(graph);
    }
    ~BumperScene() override { std::filesystem::current_path(before); }

    ks::graph::NodeHandle child(ks::graph::NodeHandle of, std::string_view name) {
        for (const auto& h : graph[of].base().children)
            if (graph[h].base().name().text() == name) return h;
        ADD_FAILURE() << "no node " << name;
        return {};
    }
    glm::vec3 position(ks::graph::NodeHandle h) {
        return *graph[h].base().local_transform().local_position();
    }
    const ks::mesh::Mesh& mesh(ks::graph::NodeHandle h) { return *graph[h].cast<ks::mesh::Mesh>(); }

    std::filesystem::path before;
    ks::graph::Graph graph;
    ks::graph::NodeHandle parent;
};

BumperPost round_post(glm::vec3 centre) {
    BumperPost p;
    p.kind = BumperKind::Round;
    p.axis = 1;
    p.centre = centre;
    p.half_extents = {1.0f, 1.0f, 1.0f};
    return p;
}

CutBand band(Rgba colour, float low, float high, float radius, float area,
             glm::vec3 emission = glm::vec3(0.0f)) {
    CutBand b;
    b.colour = colour;
    b.emission = emission;
    b.low = low;
    b.high = high;
    b.radius = radius;
    b.area = area;
    return b;
}

template <class T>
std::optional<T> property(const kelvane_material::MaterialResource& resource, std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr || binding->as_property_group() == nullptr) return std::nullopt;
    const auto* value = binding->as_property_group()->property_ref(name);
    if (value == nullptr) return std::nullopt;
    if constexpr (std::is_same_v<T, float>) {
        const auto* f = std::get_if<kelvane_material::material_property::Float>(value);
        return f ? std::optional<float>(f->value) : std::nullopt;
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        const auto* v = std::get_if<kelvane_material::material_property::Vector3>(value);
        return v ? std::optional<glm::vec3>(v->value) : std::nullopt;
    } else {
        const auto* c = std::get_if<kelvane_material::material_property::Color>(value);
        return c ? std::optional<kelvane_core::color::Color>(c->value) : std::nullopt;
    }
}

float top_of(const ks::mesh::Mesh& mesh, std::size_t surface = 0) {
    auto data = mesh.surfaces()[surface].data->data_ref();
    const auto& bytes = data->vertex_buffer.raw_data();
    std::vector<ks::mesh::vertex::StaticVertex> v(bytes.size() / sizeof(ks::mesh::vertex::StaticVertex));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(v[0]));
    float top = -1e30f;
    for (const auto& p : v) top = std::max(top, p.position.y);
    return top;
}

TEST_F(BumperScene, OneBandGivesTheStockLitBandCapRingAndDome) {
    Logged log;
    const std::vector<BumperPost> posts{round_post({2, 1, 3})};
    const std::vector<PostCut> cuts{{{band({30, 30, 200, 255}, -0.5f, 0.5f, 0.5f, 3.0f)}, {}}};
    const BumperNodes nodes = BumperNodes::build(graph, parent, posts, cuts, "f");
    ASSERT_EQ(nodes.drawn.size(), 1u);
    const effects::bumpers::Drawn& d = nodes.drawn[0];
    const auto* pop = std::get_if<effects::bumpers::PopBumper>(&d.shape);
    ASSERT_NE(pop, nullptr);
    EXPECT_FLOAT_EQ(pop->lit_top, 0.68f);
    EXPECT_EQ(pop->base, glm::vec3(2, 0.5f, 3));  // the post's centre lowered to the lowest corner
    EXPECT_EQ(d.zone.centre, posts[0].centre);
    EXPECT_FALSE(d.last_hit.has_value());
    EXPECT_TRUE(d.settled);
    ASSERT_EQ(d.lit.size(), 2u);
    EXPECT_NEAR(*property<float>(d.lit[0], "bandHeight"), 0.36f, 1e-6f);
    EXPECT_NEAR(*property<float>(d.lit[1], "bandHeight"), 0.192f, 1e-6f);
    EXPECT_EQ(*property<float>(d.lit[0], "mode"), 0.0f);
    EXPECT_EQ(*property<float>(d.lit[1], "mode"), 1.0f);
    EXPECT_NEAR(*property<float>(d.lit[0], "circumference"), 6.2831855f * 0.5f, 1e-6f);
    EXPECT_NEAR(*property<float>(d.lit[1], "circumference"), 6.2831855f * 0.515f, 1e-5f);
    const glm::vec3 led = *property<glm::vec3>(d.lit[0], "litColor");
    EXPECT_FLOAT_EQ(led.x, 1.0f);
    EXPECT_NEAR(led.y, std::pow(40.0f / 255.0f, 2.2f), 1e-6f);
    for (const char* name : {"glow", "idle", "rows", "copies", "lamps"})
        EXPECT_TRUE(property<float>(d.lit[1], name).has_value()) << name;
    EXPECT_EQ(*property<float>(d.lit[0], "glow"), 2.4f);
    EXPECT_EQ(*property<float>(d.lit[0], "idle"), 0.35f);
    EXPECT_EQ(*property<float>(d.lit[0], "rows"), 18.0f);
    EXPECT_EQ(*property<float>(d.lit[0], "copies"), 3.0f);

    const auto pivot = child(parent, "bumper_1");
    EXPECT_EQ(position(pivot), pop->base);
    EXPECT_EQ(pop->cap, child(pivot, "bumper_1_cap"));
    EXPECT_EQ(pop->skirt, child(pivot, "bumper_1_skirt"));
    EXPECT_FLOAT_EQ(position(pop->cap).y, 0.68f);
    EXPECT_NEAR(top_of(mesh(pop->skirt)), 0.32f, 1e-6f);
    EXPECT_NEAR(top_of(mesh(child(pivot, "bumper_1_body"))), 0.68f, 1e-6f);
    EXPECT_EQ(mesh(child(pivot, "bumper_1_body")).render_path(), ks::mesh::RenderPath::Forward);
    EXPECT_EQ(mesh(pop->skirt).render_path(), ks::mesh::RenderPath::Deferred);
    const auto ring = child(pop->cap, "bumper_1_ring");
    EXPECT_NEAR(top_of(mesh(ring)), 0.192f, 1e-6f);
    const auto dome = child(pop->cap, "bumper_1_dome");
    EXPECT_NEAR(top_of(mesh(dome)), 0.192f + 0.128f, 1e-6f);
    // The cap is closed below in the LED colour: the only band starts at the bottom.
    ASSERT_EQ(mesh(dome).surfaces().size(), 2u);
    EXPECT_EQ(*property<kelvane_core::color::Color>(*mesh(dome).surfaces()[1].material, "diffuseColor"),
              (kelvane_core::color::Color{255, 40, 40, 255}));
    EXPECT_EQ(*property<kelvane_core::color::Color>(*mesh(dome).surfaces()[0].material, "diffuseColor"),
              (kelvane_core::color::Color{30, 30, 200, 255}));
    EXPECT_EQ(*property<kelvane_core::color::Color>(*mesh(pop->skirt).surfaces()[0].material, "diffuseColor"),
              (kelvane_core::color::Color{30, 30, 200, 255}));

    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(
        log.lines[0].second,
        "track 'f': 1 pinball bumpers drawn as pop bumpers and 0 bouncy rails as LED walls saying BUMPER");
}

TEST_F(BumperScene, TooLittleDrawnInARoundZoneIsLeftUndrawn) {
    struct Case {
        const char* what;
        std::vector<CutBand> bands;
        bool drawn;
    };
    for (const Case& c : std::vector<Case>{
             {"0.09 high", {band({9, 9, 9, 255}, 0.0f, 0.09f, 0.5f, 1.0f)}, false},
             {"0.09 in radius", {band({9, 9, 9, 255}, 0.0f, 1.0f, 0.09f, 1.0f)}, false},
             {"nothing cut", {}, false},
             {"0.1 high", {band({9, 9, 9, 255}, 0.0f, 0.1f, 0.5f, 1.0f)}, true},
             {"0.1 in radius", {band({9, 9, 9, 255}, 0.0f, 1.0f, 0.1f, 1.0f)}, true},
         }) {
        Logged log;
        const std::vector<BumperPost> posts{round_post({0, 0, 0})};
        const std::vector<PostCut> cuts{{c.bands, {}}};
        const BumperNodes nodes = BumperNodes::build(graph, parent, posts, cuts, "f");
        EXPECT_EQ(nodes.drawn.size(), c.drawn ? 1u : 0u) << c.what;
        ASSERT_EQ(log.lines.size(), 1u) << c.what;
        if (!c.drawn) {
            EXPECT_EQ(log.lines[0].first, common::log::Level::error);
            EXPECT_EQ(log.lines[0].second,
                      "track 'f': bumper 1 has a round zone with nothing drawn in it, so it is left undrawn");
        }
    }
}

TEST_F(BumperScene, LampsCapAndColoursFollowTheBands) {
    struct Case {
        const char* what;
        std::vector<CutBand> bands;
        float lamps, cap;
        Rgba led, cap_colour;
    };
    const glm::vec3 glowing(1, 0.2f, 0.2f);
    for (const Case& c : std::vector<Case>{
             {"radius 0.3: six lamps",
              {band({9, 9, 9, 255}, 0, 1, 0.3f, 1)},
              6,
              0.872f,
              {255, 40, 40, 255},
              {255, 40, 40, 255}},
             {"radius 1.0: sixteen",
              {band({9, 9, 9, 255}, 0, 1, 1.0f, 1)},
              16,
              0.872f,
              {255, 40, 40, 255},
              {255, 40, 40, 255}},
             {"a top band just above the lit one: the cap 60 % of the way up",
              {band({9, 9, 9, 255}, 0, 0.3f, 0.5f, 1), band({0, 200, 0, 255}, 0.3f, 0.6f, 0.5f, 1, glowing),
               band({200, 200, 0, 255}, 0.61f, 1.0f, 0.5f, 1)},
              8,
              0.84f,
              {0, 200, 0, 255},
              {200, 200, 0, 255}},
             {"a top band well above: the cap starts at it",
              {band({9, 9, 9, 255}, 0, 0.3f, 0.5f, 1), band({0, 200, 0, 255}, 0.3f, 0.6f, 0.5f, 1, glowing),
               band({200, 200, 200, 255}, 0.7f, 1.0f, 0.5f, 1),
               band({0, 0, 250, 255}, 0.65f, 0.8f, 0.5f, 0.5f)},
              8,
              0.7f,
              {0, 200, 0, 255},
              {0, 0, 250, 255}},
         }) {
        const std::vector<BumperPost> posts{round_post({0, 0, 0})};
        const std::vector<PostCut> cuts{{c.bands, {}}};
        const BumperNodes nodes = BumperNodes::build(graph, parent, posts, cuts, "f");
        ASSERT_EQ(nodes.drawn.size(), 1u) << c.what;
        const auto& d = nodes.drawn[0];
        const auto& pop = std::get<effects::bumpers::PopBumper>(d.shape);
        EXPECT_EQ(*property<float>(d.lit[0], "lamps"), c.lamps) << c.what;
        EXPECT_EQ(*property<float>(d.lit[1], "lamps"), c.lamps) << c.what;
        EXPECT_NEAR(*property<float>(d.lit[1], "bandHeight") + pop.lit_top, c.cap, 1e-6f) << c.what;
        EXPECT_EQ(*property<glm::vec3>(d.lit[0], "litColor"), effects::bumpers::linear(c.led)) << c.what;
        const auto dome = child(pop.cap, "bumper_1_dome");
        const auto colour =
            *property<kelvane_core::color::Color>(*mesh(dome).surfaces()[1].material, "diffuseColor");
        EXPECT_EQ(colour, (kelvane_core::color::Color{c.cap_colour[0], c.cap_colour[1], c.cap_colour[2],
                                                      c.cap_colour[3]}))
            << c.what;
        graph.remove_node(child(parent, "bumper_1"));
    }
}

TEST_F(BumperScene, NoPostsDrawNothingAndSayNothing) {
    Logged log;
    const BumperNodes nodes = BumperNodes::build(graph, parent, {}, {}, "f");
    EXPECT_TRUE(nodes.drawn.empty());
    EXPECT_EQ(nodes.glow, 2.4f);
    EXPECT_EQ(nodes.idle, 0.35f);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(graph[parent].base().children.empty());
}

TEST_F(BumperScene, PostsAndMeasuresMustPair) {
    const std::vector<BumperPost> posts{round_post({0, 0, 0}), round_post({5, 0, 0})};
    const std::vector<PostCut> cuts(1);
    EXPECT_EQ(common::testing::panic_text([&] { (void)BumperNodes::build(graph, parent, posts, cuts, "f"); }),
              "track 'f': 2 bumpers cut and 1 measured");
}

// A rail along x at z = 0, its zone's middle on the +z side.
BumperPost rail_post(float length, bool road_behind = false) {
    BumperPost p;
    p.kind = BumperKind::Rail;
    p.names = std::vector<std::string>{"plastic_led_magenta", "plastic_tyre"};
    p.axis = 1;
    p.centre = {0.0f, 0.0f, road_behind ? -0.3f : 0.3f};
    p.half_extents = {length / 2.0f + 0.5f, 2.0f, 0.45f};
    return p;
}

// A flat face of the rail facing `normal`, `height` high from y = 0, along x.
void face(PostCut& cut, float length, float height, glm::vec3 normal, float z = 0.0f) {
    const glm::vec3 a(-length / 2, 0, z), b(length / 2, 0, z), c(length / 2, height, z),
        d(-length / 2, height, z);
    cut.triangles.push_back({a, b, c, normal});
    cut.triangles.push_back({a, c, d, normal});
}

TEST(BumperWalls, RowsAndCopiesFitTheWordAlongTheWall) {
    struct Case {
        const char* what;
        float height, length;
        std::uint32_t width;
        float rows, copies;
    };
    for (const Case& c : std::vector<Case>{{"10 m by 0.6 m, W 41", 0.6f, 10.0f, 41, 13, 2},
                                           {"1.5 m high", 1.5f, 10.0f, 41, 20, 1},
                                           {"a short wall", 0.6f, 2.0f, 41, 13, 1},
                                           {"a long wall", 0.6f, 50.0f, 41, 13, 10}}) {
        const effects::bumpers::WallLetters letters =
            effects::bumpers::wall_letters(c.height, c.length, c.width);
        EXPECT_EQ(letters.rows, c.rows) << c.what;
        EXPECT_EQ(letters.copies, c.copies) << c.what;
    }
}

TEST_F(BumperScene, AnLedWallLightsTheFaceTowardsTheRoad) {
    Logged log;
    PostCut cut;
    face(cut, 10.0f, 0.6f, {0, 0, 1});                                   // towards the zone's middle
    face(cut, 10.0f, 0.6f, {0, 0, -1}, -0.2f);                           // the back
    face(cut, 10.0f, 0.6f, glm::normalize(glm::vec3(0, 0.72f, 0.69f)));  // tilted past 45.6°
    cut.bands = {band({255, 0, 200, 255}, 0, 0.6f, 5, 12, {2, 0, 2}), band({30, 30, 30, 255}, 0, 0.6f, 5, 6)};
    const std::vector<BumperPost> posts{rail_post(10.0f)};
    const std::vector<PostCut> cuts{cut};
    const BumperNodes nodes = BumperNodes::build(graph, parent, posts, cuts, "f");
    ASSERT_EQ(nodes.drawn.size(), 1u);
    const auto& d = nodes.drawn[0];
    const auto& rail = std::get<effects::bumpers::Rail>(d.shape);
    EXPECT_EQ(rail.facing, glm::vec3(0, 0, 1));
    EXPECT_EQ(rail.position, posts[0].centre);
    EXPECT_FLOAT_EQ(d.zone.half_extents[2], 1.45f);
    EXPECT_FLOAT_EQ(d.zone.half_extents[0], posts[0].half_extents[0]);
    ASSERT_EQ(d.lit.size(), 1u);
    EXPECT_NEAR(*property<float>(d.lit[0], "bandHeight"), 0.6f, 1e-6f);
    EXPECT_NEAR(*property<float>(d.lit[0], "circumference"), 10.0f, 1e-5f);
    EXPECT_EQ(*property<float>(d.lit[0], "rows"), 13.0f);
    EXPECT_FALSE(property<float>(d.lit[0], "lamps").has_value());
    EXPECT_EQ(*property<glm::vec3>(d.lit[0], "litColor"), effects::bumpers::linear({255, 0, 200, 255}));

    const auto pivot = child(parent, "bumper_1_rail");
    EXPECT_EQ(rail.pivot, pivot);
    EXPECT_EQ(position(pivot), posts[0].centre);
    const auto& lit_face = mesh(child(pivot, "bumper_1_rail_face"));
    EXPECT_EQ(lit_face.render_path(), ks::mesh::RenderPath::Forward);
    ASSERT_EQ(lit_face.surfaces().size(), 2u);
    EXPECT_EQ(lit_face.surfaces()[0].data->data_ref()->geometry_buffer.size(), 2u);
    const auto& rubber = mesh(child(pivot, "bumper_1_rail_rubber"));
    EXPECT_EQ(rubber.surfaces()[0].data->data_ref()->geometry_buffer.size(), 4u);
    EXPECT_EQ(*property<kelvane_core::color::Color>(*rubber.surfaces()[0].material, "diffuseColor"),
              (kelvane_core::color::Color{30, 30, 30, 255}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(
        log.lines[0].second,
        "track 'f': 0 pinball bumpers drawn as pop bumpers and 1 bouncy rails as LED walls saying BUMPER");
}

TEST_F(BumperScene, TheRoadBehindTheRailTurnsTheWallAround) {
    PostCut cut;
    face(cut, 10.0f, 0.6f, {0, 0, 1});
    face(cut, 10.0f, 0.6f, {0, 0, -1}, -0.2f);
    const std::vector<BumperPost> posts{rail_post(10.0f, true)};
    const BumperNodes nodes = BumperNodes::build(graph, parent, posts, std::vector<PostCut>{cut}, "f");
    ASSERT_EQ(nodes.drawn.size(), 1u);
    EXPECT_EQ(std::get<effects::bumpers::Rail>(nodes.drawn[0].shape).facing, glm::vec3(0, 0, -1));
    EXPECT_EQ(effects::bumpers::outward(posts[0], cut), glm::vec3(0, 0, -1));
    // Stock colours without bands.
    EXPECT_EQ(*property<glm::vec3>(nodes.drawn[0].lit[0], "litColor"),
              effects::bumpers::linear({255, 30, 180, 255}));
    const auto rubber = child(child(parent, "bumper_1_rail"), "bumper_1_rail_rubber");
    EXPECT_EQ(*property<kelvane_core::color::Color>(*mesh(rubber).surfaces()[0].material, "diffuseColor"),
              (kelvane_core::color::Color{20, 20, 22, 255}));
}

TEST_F(BumperScene, ARailWithNothingFacingTheRoadIsLoggedAndLeftAsDrawn) {
    struct Case {
        const char* what;
        PostCut cut;
        bool rubber;
    };
    PostCut backs;
    face(backs, 10.0f, 0.6f, {0, 0, -1});
    face(backs, 10.0f, 0.6f, {0, 1, 0});
    for (const Case& c :
         std::vector<Case>{{"nothing cut", {}, false}, {"only backs and tops", backs, true}}) {
        Logged log;
        const std::vector<BumperPost> posts{rail_post(10.0f)};
        const BumperNodes nodes = BumperNodes::build(graph, parent, posts, std::vector<PostCut>{c.cut}, "f");
        EXPECT_TRUE(nodes.drawn.empty()) << c.what;
        ASSERT_EQ(log.lines.size(), 1u) << c.what;
        EXPECT_EQ(log.lines[0].first, common::log::Level::error);
        EXPECT_EQ(log.lines[0].second,
                  "track 'f': bumper 1 has a rail's zone with no rail of [\"plastic_led_magenta\", "
                  "\"plastic_tyre\"] drawn in it facing the road, so it is left as the file drew it")
            << c.what;
        if (c.rubber) {
            const auto rubber = child(child(parent, "bumper_1_rail"), "bumper_1_rail_rubber");
            EXPECT_EQ(mesh(rubber).surfaces()[0].data->data_ref()->geometry_buffer.size(), 4u);
            graph.remove_node(child(parent, "bumper_1_rail"));
        }
        EXPECT_TRUE(graph[parent].base().children.empty()) << c.what;
    }
}

}  // namespace bumper_nodes_test_cases
}  // namespace client
