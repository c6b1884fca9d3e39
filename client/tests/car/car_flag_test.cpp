// Flags on the car: the flag list and its atlas cells, one flag's nodes and
// meshes, the mounts of a style, and what frames do to a flag (the first
// frame's settling, long frames, jumps, a frozen parent, frame rates).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <glm/geometric.hpp>

#include "client/car/car_flag/car_flag.hpp"
#include "client/car/car_flag/flag_list.hpp"
#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/car_nodes.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/wire/style/car_style.hpp"
#include "game/wire/style/countries.hpp"
#include "game/wire/style/special_flags.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-material/builtin.hpp"

namespace car_flag_test {

namespace ks = kelvane_impl::scene;
namespace cf = client::car::car_flag;
namespace cm = client::car::car_mesh;
using kelvane_core::color::Color;

// The list players choose from, in atlas order.
constexpr std::array<std::string_view, 143> country_codes{
    "AF", "AX", "AL", "DZ", "AD", "AO", "AR", "AM", "AW", "AU", "AT", "AZ", "BS", "BH", "BD", "BY",
    "BE", "BZ", "BO", "BA", "BW", "BR", "BG", "KH", "CM", "CA", "CL", "CN", "CO", "CR", "HR", "CU",
    "CW", "CY", "CZ", "CD", "DK", "DO", "EC", "EG", "SV", "EE", "ET", "FI", "FR", "PF", "GE", "DE",
    "GH", "GR", "GU", "GT", "HK", "HU", "IS", "IN", "ID", "IR", "IQ", "IE", "IL", "IT", "CI", "JM",
    "JP", "JO", "KZ", "KE", "KW", "KG", "LV", "LB", "LI", "LT", "LU", "MO", "MY", "MX", "MD", "MC",
    "MN", "ME", "MA", "MZ", "MM", "NA", "NP", "NL", "NZ", "NG", "KP", "MK", "NO", "OM", "PK", "PS",
    "PA", "PY", "PE", "PH", "PL", "PT", "PR", "QA", "RO", "RU", "RW", "SM", "SA", "SN", "RS", "SG",
    "SK", "SI", "SO", "ZA", "KR", "ES", "LK", "SD", "SR", "SE", "CH", "SY", "TW", "TJ", "TZ", "TH",
    "TN", "TR", "TM", "UA", "AE", "GB", "US", "UY", "UZ", "VE", "VN", "VI", "YE", "ZM", "ZW"};
constexpr std::array<std::string_view, 67> further_keys{"velarkin",       "checkered",
                                                        "green",          "race_yellow",
                                                        "race_red",       "race_blue",
                                                        "race_white",     "race_black",
                                                        "pirate",         "straw_hat",
                                                        "rainbow",        "peace",
                                                        "earth",          "eu",
                                                        "esperanto",      "heart",
                                                        "yin_yang",       "radioactive",
                                                        "diver_down",     "space_invader",
                                                        "pac_man",        "super_mushroom",
                                                        "creeper",        "crewmate",
                                                        "tetris",         "poke_ball",
                                                        "dragon_ball",    "triforce",
                                                        "starfleet",      "bat_signal",
                                                        "survey_corps",   "hidden_leaf",
                                                        "ghostbusters",   "ufo",
                                                        "rocket",         "hot_rod",
                                                        "wrenches",       "smiley",
                                                        "rubber_duck",    "paw_print",
                                                        "hazard",         "death_star",
                                                        "flux_capacitor", "police_box",
                                                        "spider_web",     "arc_reactor",
                                                        "super_star",     "question_block",
                                                        "portals",        "companion_cube",
                                                        "diamond_sword",  "heart_containers",
                                                        "pong",           "arcade_ghost",
                                                        "red_cloud",      "soot_sprites",
                                                        "green_checks",   "pink_donut",
                                                        "green_portal",   "hal_9000",
                                                        "neon_grid",      "digital_rain",
                                                        "nyan_cat",       "wizard_hat",
                                                        "one_ring",       "floppy_disk",
                                                        "cassette"};

TEST(CarFlagList, KeysNameFlagsInAtlasOrder) {
    for (std::size_t i = 0; i < country_codes.size(); ++i)
        ASSERT_EQ(game::wire::style::COUNTRIES[i].code, country_codes[i]) << i;
    for (std::size_t i = 0; i < further_keys.size(); ++i)
        ASSERT_EQ(game::wire::style::SPECIAL_FLAGS[i].id, further_keys[i]) << i;

    struct Case {
        std::string_view key;
        std::optional<std::uint32_t> index;
    };
    const std::vector<Case> cases{{"de", 47},        {"DE", 47},        {"De", 47},       {"af", 0},
                                  {"zw", 142},       {"velarkin", 143}, {"Velarkin", {}}, {"race_white", 149},
                                  {"cassette", 209}, {"CASSETTE", {}},  {"", {}},         {"d", {}},
                                  {"dee", {}},       {"zz", {}}};
    for (const Case& c : cases) EXPECT_EQ(cf::flag_index(c.key), c.index) << c.key;

    struct Cell {
        std::uint32_t index, column, row;
    };
    for (const Cell& c : {Cell{0, 0, 0}, Cell{47, 15, 2}, Cell{143, 15, 8}, Cell{209, 1, 13}})
        EXPECT_EQ(cf::atlas_cell(c.index), (cf::AtlasCell{c.column, c.row})) << c.index;
    // From the centre of the picture's first pixel, 4 in from its cell's corner.
    const glm::vec2 first = cf::picture_origin(143);
    EXPECT_FLOAT_EQ(first.x, (15.0f * 264.0f + 4.5f) / 4224.0f);
    EXPECT_FLOAT_EQ(first.y, (8.0f * 200.0f + 4.5f) / 2800.0f);
}

class CarFlags : public ::testing::Test {
protected:
    CarFlags() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
        root = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("car")).build(scene.graph);
        body = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("body")).build(scene.graph);
        scene.graph.link_nodes(body, root);
    }
    ~CarFlags() override { std::filesystem::current_path(before_); }

    static cm::MaterialResource plain() {
        return cm::embed(
            kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource));
    }

    std::optional<cf::CarFlag> flag(std::string_view key = "de", bool big = true, float lean = 0.0f) {
        return cf::CarFlag::build(scene.graph, body, {-0.5f, 0.775f, -1.3f}, big, lean,
                                  cm::body_box().max.y + 0.05f, key, plain(), plain());
    }

    std::size_t nodes_under(cm::NodeHandle from) const {
        std::vector<cm::NodeHandle> stack{from};
        std::size_t count = 0;
        while (!stack.empty()) {
            const auto* node = scene.graph.try_get(stack.back());
            stack.pop_back();
            ++count;
            for (auto child : node->base().children) stack.push_back(child);
        }
        return count;
    }

    const ks::mesh::surface::SurfaceResource& surface_of(cm::NodeHandle handle) const {
        return *scene.graph.try_get(handle)->cast<ks::mesh::Mesh>()->surfaces().front().data;
    }

    std::uint64_t changes_of(cm::NodeHandle handle) const {
        return surface_of(handle).data_ref()->vertex_buffer.modifications_count();
    }

    void place(glm::vec3 position, float yaw = 0.0f) {
        auto& base = scene.graph.try_get_mut(root)->base_mut();
        base.local_transform_mut().set_local_position(position);
        base.local_transform_mut().set_local_rotation(
            glm::quat(std::cos(yaw / 2), 0.0f, std::sin(yaw / 2), 0.0f));
        scene.graph.update_hierarchical_data_for(root);
    }

    ks::Scene scene = ks::Scene::create();
    cm::NodeHandle root, body;

private:
    std::filesystem::path before_;
};

TEST_F(CarFlags, AFlagIsAPivotWithAMastAndADoubleSidedCloth) {
    struct Case {
        bool big;
        float w, h;
    };
    for (const Case& c : {Case{true, 0.68f, 0.51f}, Case{false, 0.4f, 0.3f}}) {
        auto made = flag("checkered", c.big);
        ASSERT_TRUE(made.has_value());
        EXPECT_NEAR(made->cloth.width, c.w, 1e-6f);
        EXPECT_FLOAT_EQ(made->cloth.height, c.h);
        EXPECT_FLOAT_EQ(made->length, cm::body_box().max.y + 0.05f - 0.775f + c.h);
        EXPECT_EQ(made->cloth.seed, (body.index * 0x9E3779B9u) ^ 144u);
        // The free edge 0.68 m behind the mast, the bottom row the flag's height below its top.
        EXPECT_NEAR(made->cloth_vertices[15].position.z, -c.w, 1e-6f);
        EXPECT_NEAR(made->cloth_vertices[160].position.y, made->length - c.h, 1e-6f);
        EXPECT_EQ(made->cloth_vertices[176 + 20].normal, glm::vec3(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(made->cloth_vertices[20].tangent, glm::vec4(0.0f, 0.0f, -1.0f, 1.0f));

        const auto* pivot = scene.graph.try_get(made->pivot);
        EXPECT_EQ(pivot->base().name().text(), "car_flag");
        EXPECT_EQ(pivot->base().parent, body);
        struct Mesh {
            cm::NodeHandle node;
            std::string_view name;
            std::size_t vertices, triangles;
            bool shadows;
        };
        for (const Mesh& m : {Mesh{made->mast_node, "car_flag_mast", 91, 136, true},
                              Mesh{made->cloth_node, "car_flag_cloth", 352, 600, false}}) {
            const auto* node = scene.graph.try_get(m.node);
            EXPECT_EQ(node->base().name().text(), m.name);
            EXPECT_EQ(node->base().parent, made->pivot);
            EXPECT_FALSE(*node->base().frustum_culling) << m.name;
            EXPECT_EQ(*node->base().cast_shadows, m.shadows) << m.name;
            EXPECT_EQ(node->base().render_mask->bits, 2u) << m.name;
            const auto data = surface_of(m.node).data_ref();
            EXPECT_EQ(data->vertex_buffer.vertex_count(), m.vertices) << m.name;
            EXPECT_EQ(data->geometry_buffer.size(), m.triangles) << m.name;
            EXPECT_TRUE(data->index_problem().empty()) << m.name;
        }
        EXPECT_EQ(pivot->base().render_mask->bits, 2u);
    }
}

TEST_F(CarFlags, AKeyOfNoFlagMakesNothingAndAShortMastStops) {
    const std::size_t before = nodes_under(root);
    auto cloth = plain(), mast = plain();
    EXPECT_EQ(cloth.untyped.use_count(), 1);
    EXPECT_FALSE(cf::CarFlag::build(scene.graph, body, {0.0f, 0.775f, -1.3f}, true, 0.0f, 1.2f, "Velarkin",
                                    cloth, mast)
                     .has_value());
    EXPECT_EQ(nodes_under(root), before);
    EXPECT_EQ(cloth.untyped.use_count(), 1);
    EXPECT_EQ(mast.untyped.use_count(), 1);
    EXPECT_EQ(common::testing::panic_text([&] {
                  (void)cf::CarFlag::build(scene.graph, body, {0.0f, 0.775f, -1.3f}, false, 0.0f, 0.775f,
                                           "de", plain(), plain());
              }),
              "the flag's mast would be 0.3 m tall for a flag 0.3 m high");
}

TEST(CarFlagMast, TheTubeFollowsItsBend) {
    struct Case {
        glm::vec3 bend;
        float length;
    };
    std::vector<cf::StaticVertex> vertices(3);  // emptied first
    for (const Case& c : {Case{glm::vec3(0.0f), 1.0f}, Case{{0.05f, 0.0f, -0.03f}, 0.8f}}) {
        cf::mast_tube(c.bend, vertices, c.length);
        ASSERT_EQ(vertices.size(), 91u);
        for (int e = 0; e <= 8; ++e) {
            const float g = static_cast<float>(e) / 8.0f;
            const glm::vec3 centre = g * g * c.bend + glm::vec3(0.0f, g * c.length, 0.0f);
            for (int k = 0; k <= 8; ++k) {
                const auto& v = vertices[static_cast<std::size_t>(9 * e + k)];
                EXPECT_NEAR(glm::distance(v.position, centre), 0.012f, 1e-6f) << e << " " << k;
                EXPECT_NEAR(glm::dot(glm::vec3(v.tangent), v.normal), 0.0f, 1e-5f);
                EXPECT_FLOAT_EQ(v.tex_coord.x, static_cast<float>(k) * 0.125f);
                EXPECT_FLOAT_EQ(v.tex_coord.y, g);
            }
            // The ninth vertex of a ring repeats the first for the texture's seam.
            EXPECT_NEAR(glm::distance(vertices[static_cast<std::size_t>(9 * e)].position,
                                      vertices[static_cast<std::size_t>(9 * e + 8)].position),
                        0.0f, 1e-6f);
        }
        const glm::vec3 tip = c.bend + glm::vec3(0.0f, c.length, 0.0f);
        EXPECT_NEAR(glm::distance(vertices[81].position, tip), 0.0f, 1e-6f);
        EXPECT_EQ(vertices[81].tex_coord, glm::vec2(0.5f, 1.0f));
        for (std::size_t k = 82; k < 91; ++k)
            EXPECT_NEAR(glm::distance(vertices[k].position, tip), 0.012f, 1e-6f);
    }
}

TEST(CarFlagMounts, SidesPlaceTheMastsAndBadNamesStop) {
    const float top = 1.1f;
    struct Mount {
        float x, lean;
        bool right;
    };
    struct Case {
        std::string_view size, side;
        std::vector<Mount> mounts;
    };
    const float d30 = (top + 0.05f - 0.775f) * 0.5773502588272095f - 0.1f;
    const float d60 = (top + 0.05f - 0.775f) * 1.732050895690918f - 0.1f;
    const std::vector<Case> cases{
        {"big", "right", {{-0.5f, 0.0f, true}}},
        {"small", "left", {{0.5f, 0.0f, false}}},
        {"big", "both", {{-0.5f, 0.0f, true}, {0.5f, 0.0f, false}}},
        {"big",
         "crossed 45",
         {{top - 0.825f, 0.7853981852531433f, true}, {0.825f - top, -0.7853981852531433f, false}}},
        {"small", "crossed 30", {{d30, 0.5235987901687622f, true}, {-d30, -0.5235987901687622f, false}}},
        {"small", "crossed 60", {{d60, 1.0471975803375244f, true}, {-d60, -1.0471975803375244f, false}}},
        {"off", "both", {}},
    };
    for (const Case& c : cases) {
        const auto mounts = cm::flag_mounts(c.size, c.side, top);
        ASSERT_EQ(mounts.size(), c.mounts.size()) << c.side;
        for (std::size_t i = 0; i < mounts.size(); ++i) {
            EXPECT_NEAR(mounts[i].position.x, c.mounts[i].x, 1e-6f) << c.side << " " << i;
            EXPECT_FLOAT_EQ(mounts[i].position.y, 0.775f);
            EXPECT_FLOAT_EQ(mounts[i].position.z, -1.3f);
            EXPECT_FLOAT_EQ(mounts[i].lean, c.mounts[i].lean) << c.side;
            EXPECT_EQ(mounts[i].flies_right, c.mounts[i].right) << c.side;
        }
    }
    EXPECT_EQ(common::testing::panic_text([] { (void)cm::flag_mounts("huge", "right", 1.0f); }),
              "'huge' is not a flag on a car, they are [\"off\", \"small\", \"big\"]");
    EXPECT_EQ(common::testing::panic_text([] { (void)cm::flag_mounts("off", "sideways", 1.0f); }),
              "'sideways' is not a flag side, they are [\"right\", \"left\", \"both\", \"crossed 30\", "
              "\"crossed 45\", \"crossed 60\"]");
}

TEST_F(CarFlags, TheFirstFrameLaysTheFlagOutAndSettlesIt) {
    auto made = flag();
    place({3.0f, 0.0f, 4.0f});
    const std::uint64_t before = changes_of(made->cloth_node);
    made->advance(scene.graph, 0.0f, glm::vec3(0.0f));
    EXPECT_EQ(made->cloth.time, 0.0);  // settling runs no real substep
    EXPECT_FLOAT_EQ(made->cloth.wind, 1.5f);
    EXPECT_FLOAT_EQ(made->cloth.damping, 0.002f);
    ASSERT_TRUE(made->cloth.last_frame.has_value());
    EXPECT_EQ(changes_of(made->cloth_node), before + 1);
    // The mesh shows the settled cloth: hanging, in the pivot's space.
    const auto data = surface_of(made->cloth_node).data_ref();
    const auto* vertices = reinterpret_cast<const cf::StaticVertex*>(data->vertex_buffer.raw_data().data());
    for (std::size_t i = 0; i < 352; ++i) {
        EXPECT_NEAR(glm::distance(vertices[i].position, made->local_positions[i % 176]), 0.0f, 1e-6f);
        EXPECT_NEAR(glm::length(vertices[i].normal), 1.0f, 1e-4f);
    }
    EXPECT_LT(vertices[15].position.y, made->length - 0.2f);  // the free top corner hangs
    EXPECT_EQ(made->cloth.positions[0], made->cloth.previous[0]);
}

TEST_F(CarFlags, LongFramesAndJumps) {
    auto made = flag();
    place({0.0f, 0.0f, 0.0f});
    made->cloth.wind = 0.0f;  // so that a flag at rest keeps a straight mast
    // The car climbs straight up the mast's axis: no air across the mast.
    const glm::vec3 up(0.0f, 10.0f, 0.0f);
    made->advance(scene.graph, 0.0f, up);
    struct Case {
        const char* what;
        double carried;
        float side;  // how far beyond 0.2 s of its speed the car moved
        std::size_t substeps;
        bool laid_out;
    };
    const std::vector<Case> cases{
        {"a 0.2 s frame counts 0.05 s", 0.0, 0.0f, 6, false},
        {"with a carried remainder, seven", 0.008333332, 0.0f, 7, false},
        {"3.9 m off is no jump at 0.2 s", 0.0, 3.9f, 6, false},
        {"4.1 m off is a jump", 0.0, 4.1f, 6, true},
    };
    glm::vec3 at(0.0f);
    for (const Case& c : cases) {
        made->cloth.accumulator = c.carried;
        made->cloth.bend = glm::vec2(0.02f, 0.0f);
        made->cloth.bend_velocity = glm::vec2(0.0f);
        const double time = made->cloth.time;
        at += up * 0.2f + glm::vec3(c.side, 0.0f, 0.0f);
        place(at);
        made->advance(scene.graph, 0.2f, up);
        EXPECT_EQ(std::lround((made->cloth.time - time) * 120.0), static_cast<long>(c.substeps)) << c.what;
        // Laid out afresh, the mast stands straight in still air.
        EXPECT_EQ(made->cloth.bend == glm::vec2(0.0f), c.laid_out) << c.what;
    }
    // The substep comes as soon as the remainder reaches 1/120 s less a nanosecond.
    for (const auto& [carried, substeps] : {std::pair{0.008333332333333334, 1}, std::pair{0.0083333323, 0}}) {
        made->cloth.accumulator = carried;
        const double time = made->cloth.time;
        made->advance(scene.graph, 0.0f, up);
        EXPECT_EQ(std::lround((made->cloth.time - time) * 120.0), substeps) << carried;
    }
    // A cloth gone non-finite is laid out again.
    made->cloth.positions[40].x = NAN;
    made->cloth.bend = glm::vec2(0.02f, 0.0f);
    made->advance(scene.graph, 0.0f, up);
    EXPECT_TRUE(std::isfinite(made->cloth.positions[40].x));
    EXPECT_EQ(made->cloth.bend, glm::vec2(0.0f));
}

TEST_F(CarFlags, AParentScaledToNothingFreezesTheFlag) {
    auto made = flag();
    place({0.0f, 0.0f, 0.0f});
    made->advance(scene.graph, 0.0f, glm::vec3(0.0f));
    made->advance(scene.graph, 1.0f / 60.0f, glm::vec3(0.0f));
    const auto positions = made->cloth.positions;
    const double time = made->cloth.time;
    const std::uint64_t cloth = changes_of(made->cloth_node), mast = changes_of(made->mast_node);
    scene.graph.try_get_mut(body)->base_mut().local_transform_mut().set_local_scale(glm::vec3(0.0f));
    scene.graph.update_hierarchical_data_for(root);
    made->advance(scene.graph, 1.0f / 60.0f, glm::vec3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(made->cloth.time, time);
    EXPECT_EQ(made->cloth.positions, positions);
    EXPECT_EQ(changes_of(made->cloth_node), cloth);
    EXPECT_EQ(changes_of(made->mast_node), mast);
}

TEST_F(CarFlags, OverTenSecondsOfFishtailingTheMastAndClothKeepTheirBounds) {
    auto made = flag();
    const float limit = 0.5f * made->length * 0.17632699f;
    place({0.0f, 0.0f, 0.0f});
    made->advance(scene.graph, 0.0f, glm::vec3(0.0f));
    glm::vec3 at(0.0f);
    for (int frame = 1; frame <= 600; ++frame) {
        const float t = static_cast<float>(frame) / 60.0f;
        const float yaw = 0.6f * std::sin(6.2831855f * 1.5f * t);
        const glm::vec3 velocity(25.0f * std::sin(yaw) + 6.0f * std::cos(9.0f * t), 0.0f,
                                 25.0f * std::cos(yaw));
        at += velocity / 60.0f;
        place(at, yaw);
        made->advance(scene.graph, 1.0f / 60.0f, velocity);
        ASSERT_LE(glm::length(made->cloth.bend), limit * (1.0f + 1e-6f)) << frame;
        const cf::FlagFrame& f = made->cloth.last_frame->frame;
        for (std::size_t k = 0; k < cf::cloth_particles; ++k) {
            if (k % 16 == 0) continue;
            const glm::vec3 p = made->cloth.positions[k];
            const float s = std::clamp(glm::dot(p, f.a) / f.length + 1.0f, 0.0f, 1.0f);
            ASSERT_GE(glm::length(p - cf::mast_line(f, made->cloth.bend, s)), cf::mast_clearance - 1e-6f)
                << frame << " " << k;
        }
    }
    EXPECT_EQ(std::lround(made->cloth.time * 120.0), 1200);
}

// The car's own frames: flags of a style built with the car, stepped by `apply`.
class CarWithFlags : public CarFlags {
protected:
    cm::CarNodes car(std::string_view size, std::string_view side, std::string right = "DE",
                     std::string left = "checkered", std::string country = "PT") {
        game::wire::style::CarStyle style;
        style.car_flag = size;
        style.flag_side = side;
        style.flag_right = right;
        style.flag_left = left;
        const auto appearance = cm::CarAppearance::of(style, Color::opaque(200, 30, 40), "Ana", country);
        const auto sun = ks::light::directional::DirectionalLightBuilder(
                             ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("Sun")))
                             .build(scene.graph);
        const auto look =
            cm::CarLook::make(scene, sun, std::make_shared<client::scene::env_probes::EnvProbes>());
        return cm::CarNodes::build(scene, game::sim::car::CarParams::gt_v10(), appearance, "local_car", look);
    }
};

TEST_F(CarWithFlags, AStyleFliesItsFlagsFromTheBody) {
    const cm::CarNodes none = car("off", "both");
    EXPECT_TRUE(none.flags.empty());
    EXPECT_EQ(none.looks.size(), 21u);
    EXPECT_EQ(none.drawn_looks(scene.graph).flags, 0u);

    const cm::CarNodes both = car("big", "both");
    ASSERT_EQ(both.flags.size(), 2u);
    EXPECT_EQ(both.looks.size(), 23u);
    EXPECT_EQ(both.drawn_looks(scene.graph).flags, 2u);
    EXPECT_EQ(both.flags[0].foot, glm::vec3(-0.5f, 0.775f, -1.3f));
    EXPECT_EQ(both.flags[0].cloth.seed, (both.body.index * 0x9E3779B9u) ^ 47u);   // right: "DE"
    EXPECT_EQ(both.flags[1].cloth.seed, (both.body.index * 0x9E3779B9u) ^ 144u);  // left: "checkered"
    EXPECT_EQ(scene.graph.try_get(both.flags[0].pivot)->base().parent, both.body);
    EXPECT_EQ(scene.graph.try_get(both.flags[0].pivot)->base().render_mask->bits, 2u);

    // Empty flag keys fall back on the driver's country, then on the white flag.
    const cm::CarNodes country = car("small", "right", "", "", "PT");
    EXPECT_EQ(country.flags[0].cloth.seed, (country.body.index * 0x9E3779B9u) ^ 101u);
    const cm::CarNodes white = car("small", "left", "", "", "");
    EXPECT_EQ(white.flags[0].cloth.seed, (white.body.index * 0x9E3779B9u) ^ 149u);
    // A key of no flag leaves its mount bare.
    const cm::CarNodes bare = car("small", "both", "DE", "nowhere");
    EXPECT_EQ(bare.flags.size(), 1u);
}

TEST_F(CarWithFlags, EveryFrameRateRunsTheSameSubsteps) {
    for (const int rate : {144, 60, 30}) {
        cm::CarNodes made = car("big", "both");
        game::sim::car::CarState state;
        const auto pose = cm::car_pose(state, game::sim::car::CarParams::gt_v10());
        made.apply(scene.graph, pose, state, 1.0f, cm::FrameView{0.0f, {}, 1.0f});
        for (const auto& f : made.flags) EXPECT_EQ(f.cloth.time, 0.0) << rate;
        for (int frame = 1; frame <= 2 * rate; ++frame)
            made.apply(scene.graph, pose, state, 1.0f,
                       cm::FrameView{static_cast<float>(frame) / static_cast<float>(rate), {}, 1.0f});
        for (const auto& f : made.flags) EXPECT_EQ(std::lround(f.cloth.time * 120.0), 240) << rate;
    }
}

}  // namespace car_flag_test
