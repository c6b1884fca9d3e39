#include <gtest/gtest.h>

#include "game/sim/bodies/materials.hpp"

namespace game::sim::bodies {
namespace {

TEST(BodyMaterials, WordsNameMaterialsExactly) {
    struct Case {
        std::string_view word;
        std::optional<Material> material;
    };
    const std::vector<Case> cases{
        {"cardboard", Material::Cardboard}, {"rubber_foam", Material::RubberFoam},
        {"iron", Material::Iron},           {"Metal", std::nullopt},
        {"rubber foam", std::nullopt},      {"", std::nullopt},
        {"ironclad", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(material_named(c.word), c.material) << c.word;
    for (std::size_t i = 0; i < material_count; ++i) {
        EXPECT_EQ(static_cast<std::size_t>(materials[i].material), i);
        EXPECT_EQ(material_named(materials[i].word), materials[i].material);
    }
    EXPECT_EQ(info(Material::RubberFoam).section, "Bodies: rubber foam");
}

TEST(BodyMaterials, StockPropsAgreeWithTheSurfaceTable) {
    const auto stock = stock_body_materials();
    for (std::size_t i = 0; i < material_count; ++i) EXPECT_EQ(stock[i].surface, materials[i].surface) << i;
    EXPECT_EQ(info(Material::Stone).surface, track::SurfaceKind::Concrete);
    EXPECT_EQ(info(Material::Cardboard).surface, track::SurfaceKind::Wood);
    // Ice rolls at 0.05: the loose bodies' own table holds.
    EXPECT_EQ(stock[static_cast<std::size_t>(Material::Ice)].rolling.to_f64(), 0.05);
    // Every stock value lies within its knob's range.
    for (const MaterialProps& m : stock) {
        EXPECT_LE(m.friction.to_f64(), material_knobs[0].greatest);
        EXPECT_LE(m.restitution.to_f64(), material_knobs[1].greatest);
        EXPECT_LE(m.rolling.to_f64(), material_knobs[2].greatest);
    }
}

}  // namespace
}  // namespace game::sim::bodies
