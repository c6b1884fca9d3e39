// The car parts model: the built-in file read into named parts, and small
// models built in code that show each rule of the reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/content/car_parts.hpp"
#include "common/tests/support/panic_text.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace {

using client::content::CarPart;
using client::content::read;
using common::testing::panic_text;
using game::tests::GlbBuilder;
using game::tests::NodeDesc;

// One triangle with normals and texture coordinates in a mesh of its own.
std::uint32_t parts_triangle(GlbBuilder& glb, std::optional<std::uint32_t> material,
                             std::vector<std::uint32_t> indices = {0, 1, 2}) {
    const std::uint32_t positions = glb.add_positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const std::uint32_t mesh = glb.add_mesh(positions, glb.add_indices(indices), material);
    glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    glb.add_attribute(mesh, 0, "TEXCOORD_0", glb.add_vec2s({{0, 0}, {1, 0}, {0, 1}}));
    return mesh;
}

TEST(CarPartsModel, TheBuiltInModelHasItsThreePartsAndMaterials) {
    const std::vector<CarPart> parts = client::content::car_parts();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "body_new_uv_unwrap");
    EXPECT_EQ(parts[1].name, "helmet");
    EXPECT_EQ(parts[2].name, "Plane");
    ASSERT_EQ(parts[0].surfaces.size(), 1u);
    ASSERT_EQ(parts[1].surfaces.size(), 2u);
    ASSERT_EQ(parts[2].surfaces.size(), 1u);
    EXPECT_EQ(parts[0].surfaces[0].material, "paint");
    EXPECT_EQ(parts[1].surfaces[0].material, "helmet");
    EXPECT_EQ(parts[1].surfaces[1].material, "visor");
    EXPECT_EQ(parts[1].surfaces[0].base_color, (std::array<float, 4>{0.9295005f, 0.8620071f, 1, 1}));
    EXPECT_EQ(parts[1].surfaces[1].base_color, (std::array<float, 4>{0, 0, 0, 1}));
    for (const CarPart& part : parts) {
        for (const auto& surface : part.surfaces) {
            EXPECT_FALSE(surface.vertices.empty()) << part.name;
            EXPECT_EQ(surface.vertices.size() % 3, 0u) << part.name;
        }
    }
}

TEST(CarPartsModel, TheHelmetAndSteeringWheelSitWhereTheDriverDoes) {
    const std::vector<CarPart> parts = client::content::car_parts();
    const auto span = [](const CarPart& part, int axis) {
        float lo = 1e9f, hi = -1e9f;
        for (const auto& s : part.surfaces) {
            for (const auto& v : s.vertices) {
                lo = std::min(lo, v.position[axis]);
                hi = std::max(hi, v.position[axis]);
            }
        }
        return std::pair{lo, hi};
    };
    const auto [helmet_low, helmet_high] = span(parts[1], 1);
    EXPECT_NEAR(helmet_low, 0.594f, 0.03f);
    EXPECT_NEAR(helmet_high, 0.890f, 0.03f);
    const auto [wheel_back, wheel_front] = span(parts[2], 2);
    EXPECT_NEAR(wheel_back, 0.283f, 0.01f);
    EXPECT_NEAR(wheel_front, 0.343f, 0.01f);
    const auto [wheel_right, wheel_left] = span(parts[2], 0);
    EXPECT_NEAR(wheel_left - wheel_right, 0.31f, 0.01f);
    // The visor looks forward.
    float visor_z = 0.0f;
    for (const auto& v : parts[1].surfaces[1].vertices) visor_z += v.position[2];
    EXPECT_GT(visor_z / static_cast<float>(parts[1].surfaces[1].vertices.size()), 0.05f);
}

TEST(CarPartsModel, AMissingPartIsRefusedWithTheNamesThereAre) {
    EXPECT_EQ(panic_text([] { client::content::sculpted_part("x"); }),
              "data/car/car_parts.glb has no part 'x' (has [\"body_new_uv_unwrap\", \"helmet\", \"Plane\"])");
    EXPECT_EQ(&client::content::sculpted_part("helmet"), &client::content::sculpted_parts()[1]);
}

TEST(CarPartsModel, BrokenModelsStopWithTheirSentence) {
    struct Case {
        const char* name;
        void (*change)(GlbBuilder&);
        const char* message;  // contained in the panic text
    };
    const Case cases[] = {
        {"no normals",
         [](GlbBuilder& glb) {
             const std::uint32_t mesh = parts_triangle(glb, std::nullopt);
             glb.json()["meshes"][mesh]["primitives"][0]["attributes"].erase("NORMAL");
             glb.add_node({.name = "helmet", .mesh = mesh});
         },
         "data/car/car_parts.glb: helmet has a primitive with no NORMAL"},
        {"no positions",
         [](GlbBuilder& glb) {
             const std::uint32_t mesh = parts_triangle(glb, std::nullopt);
             glb.json()["meshes"][mesh]["primitives"][0]["attributes"].erase("POSITION");
             glb.add_node({.name = "body", .mesh = mesh});
         },
         "data/car/car_parts.glb: body has a primitive with no POSITION"},
        {"no texture coordinates",
         [](GlbBuilder& glb) {
             const std::uint32_t mesh = parts_triangle(glb, std::nullopt);
             glb.json()["meshes"][mesh]["primitives"][0]["attributes"].erase("TEXCOORD_0");
             glb.add_node({.name = "Plane", .mesh = mesh});
         },
         "data/car/car_parts.glb: Plane has a primitive with no TEXCOORD_0 (export_car_parts.py must keep "
         "uvs)"},
        {"four indices",
         [](GlbBuilder& glb) {
             glb.add_node({.name = "body", .mesh = parts_triangle(glb, std::nullopt, {0, 1, 2, 0})});
         },
         "data/car/car_parts.glb: body has a primitive whose index count is not a multiple of 3"},
        {"an index past the corners",
         [](GlbBuilder& glb) {
             glb.add_node({.name = "body", .mesh = parts_triangle(glb, std::nullopt, {0, 1, 3})});
         },
         "index out of bounds: the len is 3 but the index is 3"},
        {"no mesh nodes", [](GlbBuilder& glb) { glb.add_node({.name = "empty"}); },
         "data/car/car_parts.glb: no mesh nodes in the export"},
    };
    for (const Case& c : cases) {
        GlbBuilder glb;
        c.change(glb);
        const std::vector<std::uint8_t> bytes = glb.build();
        EXPECT_NE(panic_text([&] { read(bytes); }).find(c.message), std::string::npos) << c.name;
    }
    const std::vector<std::uint8_t> garbage = {1, 2, 3, 4};
    EXPECT_EQ(panic_text([&] { read(garbage); }).rfind("data/car/car_parts.glb: not a glb: ", 0), 0u);
}

TEST(CarPartsModel, MaterialNamesLoseOnlyTheToolsNumberSuffix) {
    struct Case {
        std::optional<const char*> stored;
        const char* read;
    };
    const Case cases[] = {
        {"paint.004", "paint"}, {".12", ""},      {"v1.x2", "v1.x2"},
        {"a.1.2", "a.1"},       {"end.", "end."}, {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        GlbBuilder glb;
        std::optional<std::uint32_t> material;
        if (c.stored) material = glb.add_material(*c.stored);
        glb.add_node({.name = "part", .mesh = parts_triangle(glb, material)});
        const std::vector<CarPart> parts = read(glb.build());
        EXPECT_EQ(parts[0].surfaces[0].material, c.read) << c.stored.value_or("(none)");
        if (!c.stored) {
            EXPECT_EQ(parts[0].surfaces[0].base_color, (std::array<float, 4>{1, 1, 1, 1}));
        }
    }
}

TEST(CarPartsModel, NodesArePlacedByTheirOwnTransformAlone) {
    GlbBuilder glb;
    const std::uint32_t mesh = parts_triangle(glb, std::nullopt);
    glb.add_node({.name = "no mesh"});
    const std::uint32_t parent =
        glb.add_node({.name = "parent", .translation = game::tests::Vec3f{5, 0, 0}, .mesh = mesh});
    // A child is placed as if it had no parent; the stretched normal is made
    // unit length again (the same matrix, not its inverse transpose).
    const std::uint32_t child =
        glb.add_node({.translation = game::tests::Vec3f{0, 0, 2},
                      .rotation = std::array<float, 4>{0.0f, 0.7071068f, 0.0f, 0.7071068f},
                      .scale = game::tests::Vec3f{3, 1, 1},
                      .mesh = mesh});
    glb.add_child(parent, child);
    glb.add_node({.name = "parent", .mesh = parts_triangle(glb, std::nullopt)});
    const std::vector<CarPart> parts = read(glb.build());
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "parent");
    EXPECT_EQ(parts[0].surfaces[0].vertices[1].position, (std::array<float, 3>{6, 0, 0}));
    EXPECT_EQ(parts[1].name, "");
    const auto& turned = parts[1].surfaces[0].vertices[1];
    EXPECT_NEAR(turned.position[0], 0.0f, 1e-5f);
    EXPECT_NEAR(turned.position[2], -1.0f, 1e-5f);  // (1, 0, 0) scaled by 3 along x, turned about y, moved
    EXPECT_NEAR(turned.normal[0], 1.0f, 1e-5f);     // (0, 0, 1) turned onto +x
    // Two parts of one name are both kept; a lookup takes the first.
    EXPECT_EQ(parts[2].name, "parent");
    EXPECT_EQ(&client::content::part_named(parts, "parent"), &parts[0]);
}

TEST(CarPartsModel, APrimitiveWithoutIndicesTakesItsCornersInOrder) {
    GlbBuilder glb;
    const std::uint32_t mesh = parts_triangle(glb, std::nullopt);
    glb.json()["meshes"][mesh]["primitives"][0].erase("indices");
    glb.add_node({.name = "part", .mesh = mesh});
    const auto parts = read(glb.build());
    ASSERT_EQ(parts[0].surfaces[0].vertices.size(), 3u);
    EXPECT_EQ(parts[0].surfaces[0].vertices[2].uv, (std::array<float, 2>{0, 1}));
}

TEST(CarPartsModel, NormalisedBytesAndVanishingNormalsAreReadAsTheyAre) {
    GlbBuilder glb;
    const std::uint32_t mesh = parts_triangle(glb, std::nullopt);
    // Texture coordinates as normalised bytes, each element on four bytes.
    const std::uint32_t view =
        glb.add_view(std::vector<std::uint8_t>{255, 0, 0, 0, 0, 51, 0, 0, 0, 0, 0, 0}, 4);
    glb.add_attribute(mesh, 0, "TEXCOORD_0",
                      glb.add_accessor(view, gltf::ComponentType::UnsignedByte, "VEC2", 3, 0, true));
    // A node that shrinks everything: the normals vanish under it and are
    // kept as stored, not made unit length.
    glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s({{0, 0, 0.5f}, {0, 0, 0.5f}, {0, 0, 0.5f}}));
    glb.add_node({.name = "flat", .scale = game::tests::Vec3f{1e-7f, 1e-7f, 1e-7f}, .mesh = mesh});
    const auto parts = read(glb.build());
    const auto& v = parts[0].surfaces[0].vertices;
    EXPECT_EQ(v[0].uv, (std::array<float, 2>{1.0f, 0.0f}));
    EXPECT_EQ(v[1].uv, (std::array<float, 2>{0.0f, 0.2f}));
    EXPECT_EQ(v[0].normal, (std::array<float, 3>{0, 0, 0.5f}));
    EXPECT_EQ(v[1].position, (std::array<float, 3>{1e-7f, 0, 0}));
}

TEST(CarPartsModel, EightThreadsAtOnceShareOneParse) {
    std::vector<const std::vector<CarPart>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &client::content::sculpted_parts(); });
    }
    for (std::thread& t : threads) t.join();
    for (const auto* list : seen) EXPECT_EQ(list, seen[0]);
    EXPECT_EQ(client::content::sculpted_parts_parses(), 1);
}

}  // namespace
