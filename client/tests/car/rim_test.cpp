// The rims: styles read by name, each built at the stock car's sizes, and
// the wheels that cannot be built refused with their sentence.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "client/car/car_mesh/rim.hpp"
#include "common/tests/support/panic_text.hpp"
#include "game/wire/style/style_tables.hpp"
#include "kelvane-material/material.hpp"

namespace {

using client::car::car_mesh::MeshBuilder;
using client::car::car_mesh::RimStyle;
using common::testing::panic_text;

struct RimMeshes {
    MeshBuilder face{4096, 16384};
    MeshBuilder nut{64, 128};
    MeshBuilder back{4096, 16384};
};

TEST(RimGeometry, StylesAreReadByTheirExactNames) {
    for (std::size_t i = 0; i < game::wire::style::RIM_STYLES.size(); ++i) {
        EXPECT_EQ(client::car::car_mesh::rim_style_named(game::wire::style::RIM_STYLES[i]),
                  static_cast<RimStyle>(i));
    }
    EXPECT_EQ(client::car::car_mesh::rim_style_named("thin sparse"), RimStyle::ThinSparse);
    for (const char* bad : {"Thin", "thin  sparse", ""}) {
        EXPECT_EQ(
            panic_text([&] { client::car::car_mesh::rim_style_named(bad); }),
            std::string("'") + bad +
                "' is not a rim style, the styles are [\"race\", \"thin sparse\", \"thin\", \"thinner\", "
                "\"fat\", \"dish\", \"twin\", \"star\", \"turbine\", \"mesh\"]");
    }
}

TEST(RimGeometry, AllTenBuildAtTheStockCarsSizes) {
    for (std::size_t i = 0; i < 10; ++i) {
        const auto style = static_cast<RimStyle>(i);
        for (const float half_width : {0.15f, 0.21f}) {
            for (const float side : {1.0f, -1.0f}) {
                RimMeshes m;
                ASSERT_TRUE(client::car::car_mesh::try_wheel_faces(style, m.face, m.nut, m.back, 0.33f,
                                                                   half_width, side))
                    << i;
                EXPECT_EQ(m.nut.indices().size(), 6u * 9u) << i;
                const auto face = std::move(m.face).build();
                EXPECT_GT(face.triangles.size(), 240u) << i;
                // The face looks toward +side along the axle, inside the tyre's walls.
                for (const auto& v : face.vertices) {
                    EXPECT_LE(std::hypot(v.position.y, v.position.z), 0.72f * 0.33f + 1e-5f);
                    EXPECT_LE(std::abs(v.position.x), half_width + 1e-5f);
                }
            }
        }
    }
}

TEST(RimGeometry, WheelsThatCannotBeBuiltAreRefused) {
    struct Case {
        RimStyle style;
        float radius;
        float half_width;
        const char* message;  // empty: it builds
    };
    const Case cases[] = {
        {RimStyle::Thinner, 0.25f, 0.15f, "the Thinner wheel's spokes 0 and 1 overlap at the hub"},
        {RimStyle::Race, 0.33f, 0.0525f, "a tyre 0.105 m wide cannot hold a wheel 0.105 m deep"},
        {RimStyle::Race, 0.33f, 0.053f, ""},
        {RimStyle::Dish, 0.33f, std::nanf(""), "a tyre nan m wide cannot hold a wheel 0.105 m deep"},
    };
    for (const Case& c : cases) {
        RimMeshes m;
        const auto built = client::car::car_mesh::try_wheel_faces(c.style, m.face, m.nut, m.back, c.radius,
                                                                  c.half_width, 1.0f);
        if (*c.message == '\0') {
            EXPECT_TRUE(built.has_value()) << built.error().message;
            continue;
        }
        ASSERT_FALSE(built.has_value()) << c.message;
        EXPECT_EQ(built.error().message, c.message);
        EXPECT_TRUE(m.face.indices().empty());
        RimMeshes again;
        EXPECT_EQ(panic_text([&] {
                      client::car::car_mesh::wheel_faces(c.style, again.face, again.nut, again.back, c.radius,
                                                         c.half_width, 1.0f);
                  }),
                  c.message);
    }
}

TEST(RimGeometry, SpokeLayoutsAndCover) {
    const float h = 0.28f * 0.33f, p = 0.9f * 0.72f * 0.33f;
    const auto mesh = client::car::car_mesh::spoke_bands(RimStyle::Mesh, h, p);
    EXPECT_EQ(mesh.bands.size(), 20u * 6u);
    EXPECT_EQ(mesh.hubs.size(), 10u);
    EXPECT_EQ(client::car::car_mesh::spoke_bands(RimStyle::Dish, h, p).bands.size(), 0u);
    EXPECT_EQ(client::car::car_mesh::spoke_bands(RimStyle::Race, h, p).bands.size(), 6u * 19u);

    const auto thin = client::car::car_mesh::rim_cover(RimStyle::Thin, 0.33f);
    EXPECT_NEAR(thin.front(), 0.52f, 0.02f);
    EXPECT_NEAR(thin.back(), 0.16f, 0.02f);
    for (const float c : client::car::car_mesh::rim_cover(RimStyle::Dish, 0.33f)) EXPECT_EQ(c, 1.0f);
}

TEST(RimGeometry, SpinValuesGoIntoTheRimMaterial) {
    kelvane_material::Material material;
    const auto cover = client::car::car_mesh::rim_cover(RimStyle::Star, 0.33f);
    client::car::car_mesh::spin_rim(material, 2, cover, 0.72f * 0.33f);
    const auto& properties = material.try_get_or_insert_property_group("properties");
    const auto* spin = properties.property_ref("rimSpin");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(*spin, kelvane_material::MaterialProperty(glm::vec4(0.0f, 0.0f, 2.0f, 0.72f * 0.33f)));
    const auto* packed = properties.property_ref("rimCover");
    ASSERT_NE(packed, nullptr);
    std::vector<glm::vec4> expected(16);
    for (std::size_t i = 0; i < 16; ++i)
        expected[i] = {cover[4 * i], cover[4 * i + 1], cover[4 * i + 2], cover[4 * i + 3]};
    EXPECT_EQ(*packed, kelvane_material::MaterialProperty(expected));
    EXPECT_NE(properties.property_ref("rimCoverSpan"), nullptr);
}

}  // namespace
