// Tile data, atlas bounds and tile materials: the derived cell corners,
// records read back from partial regions, and the default atlas material.

#include <gtest/gtest.h>

#include "kelvane-impl/scene/tilemap/tile_data.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tileset {
namespace {

namespace kv = kelvane_core::visitor;

using testing::put;
using testing::reader_of;

TEST(AtlasCellBounds, RowsRunDownwardFromMinusOne) {
    struct Case {
        glm::uvec2 tile_size;
        GridPosition cell;
        std::optional<TileBounds> bounds;
    };
    const Case cases[] = {
        {{16, 16}, {0, -1}, TileBounds{{0, 0}, {16, 0}, {16, 16}, {0, 16}}},
        {{16, 16}, {2, -3}, TileBounds{{32, 32}, {48, 32}, {48, 48}, {32, 48}}},
        {{8, 4}, {1, -2}, TileBounds{{8, 4}, {16, 4}, {16, 8}, {8, 8}}},
        {{16, 16}, {-1, -1}, std::nullopt},
        {{16, 16}, {0, 0}, std::nullopt},
        {{0x80000000u, 16}, {1, -1}, std::nullopt},
        {{16, 16}, {INT32_MAX, INT32_MIN}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(atlas_cell_bounds(c.tile_size, c.cell), c.bounds) << c.cell.x << "," << c.cell.y;
    }
}

TEST(TileDataStored, MissingPartsKeepTheirFieldsAndTheRestIsRead) {
    const Uuid layer = Uuid::new_v4();
    const Uuid property = Uuid::new_v4();
    TileData full;
    full.colliders.emplace(layer, tile_collider::collider_case::Rectangle{});
    full.color = Color{10, 20, 30, 40};
    full.properties.emplace(property, property::property_value::I32{99});

    // Writes `full` under "Data", then drops the named part from the tree by
    // writing a copy without it by hand.
    auto stored_without = [&](std::string_view missing) {
        kv::Visitor writer;
        {
            auto region = writer.enter_region("Data");
            if (missing != "Colliders") {
                EXPECT_TRUE(kv::visit(full.colliders, "Colliders", writer).has_value());
            }
            if (missing != "Color") {
                EXPECT_TRUE(full.color.visit("Color", writer).has_value());
            }
            if (missing != "Properties") {
                EXPECT_TRUE(kv::visit(full.properties, "Properties", writer).has_value());
            }
        }
        return reader_of(writer);
    };

    {
        SCOPED_TRACE("no Colliders, fresh record");
        kv::Visitor reader = stored_without("Colliders");
        TileData read;
        ASSERT_TRUE(read.visit("Data", reader).has_value());
        EXPECT_TRUE(read.colliders.empty());
        EXPECT_EQ(read.color, full.color);
        EXPECT_EQ(read.properties, full.properties);
    }
    {
        SCOPED_TRACE("no Colliders, over a record that had some");
        kv::Visitor reader = stored_without("Colliders");
        TileData read;
        const Uuid own = Uuid::new_v4();
        read.colliders.emplace(own, tile_collider::collider_case::Mesh{});
        ASSERT_TRUE(read.visit("Data", reader).has_value());
        ASSERT_EQ(read.colliders.size(), 1u);
        EXPECT_TRUE(read.colliders.contains(own));
    }
    {
        SCOPED_TRACE("no Color");
        kv::Visitor reader = stored_without("Color");
        TileData read;
        ASSERT_TRUE(read.visit("Data", reader).has_value());
        EXPECT_EQ(read.color, (Color{255, 255, 255, 255}));
        EXPECT_EQ(read.properties, full.properties);
        EXPECT_EQ(read.colliders.size(), 1u);
    }
    {
        SCOPED_TRACE("no region at all fails");
        kv::Visitor reader = stored_without("");
        TileData read;
        EXPECT_FALSE(read.visit("Elsewhere", reader).has_value());
    }
}

TEST(TileDataStored, ARepeatedKeyKeepsTheLaterEntry) {
    const Uuid key = Uuid::new_v4();
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Data");
        auto properties = writer.enter_region("Properties");
        put(writer, "Count", std::uint32_t{2});
        for (int i = 0; i < 2; ++i) {
            auto item = writer.enter_region("Item" + std::to_string(i));
            put(writer, "Key", key);
            property::TileSetPropertyValue value = property::property_value::I32{i + 1};
            EXPECT_TRUE(value.visit("Value", writer).has_value());
        }
    }
    kv::Visitor reader = reader_of(writer);
    TileData read;
    ASSERT_TRUE(read.visit("Data", reader).has_value());
    ASSERT_EQ(read.properties.size(), 1u);
    EXPECT_EQ(read.properties.at(key), property::TileSetPropertyValue(property::property_value::I32{2}));
}

TEST(TileBoundsStored, AFailureKeepsTheCornersReadBeforeIt) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Bounds");
        put(writer, "LeftTopCorner", glm::uvec2(1, 2));
        put(writer, "RightTopCorner", glm::uvec2(3, 4));
        put(writer, "RightBottomCorner", std::string("not a corner"));
        put(writer, "LeftBottomCorner", glm::uvec2(7, 8));
    }
    kv::Visitor reader = reader_of(writer);
    TileBounds bounds{{9, 9}, {9, 9}, {9, 9}, {9, 9}};
    EXPECT_FALSE(bounds.visit("Bounds", reader).has_value());
    EXPECT_EQ(bounds, (TileBounds{{1, 2}, {3, 4}, {9, 9}, {9, 9}}));
}

TEST(TileMaterialDefault, EachAtlasOwnsAnEmbeddedCopyOfTheDefault) {
    const MaterialResource& shared = default_tile_material();
    EXPECT_EQ(shared.untyped.resource_uuid().to_string(), "36bf5b66-b4fa-4bca-80eb-33a271d8f825");
    EXPECT_EQ(shared.untyped.kind(), kelvane_resource::ResourceKind::External);
    EXPECT_TRUE(shared.untyped.is_ok());
    EXPECT_EQ(&default_tile_material(), &shared);

    TileMaterial first;
    TileMaterial second;
    EXPECT_EQ(first.tile_size, glm::uvec2(16, 16));
    EXPECT_TRUE(first.tiles.empty());
    EXPECT_FALSE(first.material == second.material);
    EXPECT_FALSE(first.material == shared);
    for (const TileMaterial* atlas : {&first, &second}) {
        EXPECT_EQ(atlas->material.untyped.kind(), kelvane_resource::ResourceKind::Embedded);
        EXPECT_NE(atlas->material.untyped.resource_uuid(), shared.untyped.resource_uuid());
        EXPECT_EQ(atlas->material.data_ref()->shader, kelvane_material::shader::standard_tile().resource);
    }

    first.material.data_ref().get_mut().set_property("tint", 0.5f);
    EXPECT_NE(first.material.data_ref()->binding_ref("properties"), nullptr);
    EXPECT_EQ(second.material.data_ref()->binding_ref("properties"), nullptr);
    EXPECT_EQ(shared.data_ref()->binding_ref("properties"), nullptr);
    EXPECT_TRUE(shared.data_ref()->resource_bindings.empty());
}

TEST(TileMaterialBoundsDefault, AFreshEmbeddedTileMaterialAndZeroCorners) {
    TileMaterialBounds a;
    TileMaterialBounds b;
    EXPECT_FALSE(a.material == b.material);
    EXPECT_EQ(a.material.untyped.kind(), kelvane_resource::ResourceKind::Embedded);
    EXPECT_EQ(a.material.data_ref()->shader, kelvane_material::shader::standard_tile().resource);
    EXPECT_EQ(a.bounds, TileBounds{});
}

}  // namespace
}  // namespace kelvane_impl::scene::tilemap::tileset
