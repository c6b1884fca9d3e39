#pragma once
// What the tile set tests share: stored records built in code (a writing
// visitor turned into a reading one), a fixture with a resource manager that
// knows materials and tile sets, and small tile sets made in code.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/tilemap/data.hpp"
#include "kelvane-impl/scene/tilemap/tileset.hpp"
#include "kelvane-impl/scene/tilemap/tileset_loader.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_impl::scene::tilemap::testing {

namespace kv = kelvane_core::visitor;
using tile_source::GridPosition;
using tile_source::TileDefinitionHandle;

// A reading visitor over the tree a writing one built.
inline kv::Visitor reader_of(const kv::Visitor& writer) {
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    EXPECT_TRUE(reader.has_value());
    return std::move(*reader);
}

// One field of the current node of a writing visitor.
template <class T>
void put(kv::Visitor& writer, std::string_view name, T value) {
    ASSERT_TRUE(kv::visit_field(value, name, writer).has_value()) << name;
}

// The handle of (page, tile), which must fit.
inline TileDefinitionHandle handle(GridPosition page, GridPosition tile) {
    return *TileDefinitionHandle::try_new(page, tile);
}

// Runs in a fresh folder with data/; the manager knows the material and tile
// set constructors and the tile set loader.
class TileSetManagerTest : public kelvane_resource::testing::DataFolderTest {
protected:
    TileSetManagerTest() : DataFolderTest("tileset") {}

    void prepare(kelvane_resource::ResourceManager& manager) override {
        kelvane_material::register_constructors(*manager.state()->constructors()->safe_lock());
        tileset::register_tile_sets(manager);
    }

    // A reading visitor over the bytes with the manager on its blackboard.
    kv::Visitor reader_with_manager(const kv::Visitor& writer) {
        kv::Visitor reader = reader_of(writer);
        reader.blackboard.register_object(std::make_shared<kelvane_resource::ResourceManager>(manager()));
        return reader;
    }
};

}  // namespace kelvane_impl::scene::tilemap::testing

namespace kelvane_impl::scene::tilemap::testing {

// Pages made in code.
inline tileset::TileSetPage freeform_page(
    std::initializer_list<std::pair<GridPosition, tileset::TileData>> tiles, TileDefinitionHandle icon = {}) {
    tileset::page_source::Freeform freeform;
    for (const auto& [position, data] : tiles) {
        tileset::TileDefinition definition;
        definition.data = data;
        definition.material_bounds.bounds = tileset::TileBounds{{0, 0}, {8, 0}, {8, 8}, {0, 8}};
        freeform.value.insert(position, std::move(definition));
    }
    return tileset::TileSetPage{icon, std::move(freeform)};
}

inline tileset::TileSetPage atlas_page(
    std::initializer_list<std::pair<GridPosition, tileset::TileData>> tiles) {
    tileset::page_source::Atlas atlas;
    for (const auto& [position, data] : tiles) atlas.value.tiles.insert(position, data);
    return tileset::TileSetPage{{}, std::move(atlas)};
}

inline tile_source::Tiles cells_of(
    std::initializer_list<std::pair<GridPosition, TileDefinitionHandle>> cells) {
    tile_source::Tiles tiles;
    for (const auto& [position, held] : cells) tiles.insert(position, held);
    return tiles;
}

inline tileset::TileSetPage transform_page(
    std::initializer_list<std::pair<GridPosition, TileDefinitionHandle>> cells) {
    return tileset::TileSetPage{{},
                                tileset::page_source::Transform{tileset::TransformSetTiles{cells_of(cells)}}};
}

inline tileset::TileSetPage animation_page(
    std::initializer_list<std::pair<GridPosition, TileDefinitionHandle>> cells, float frame_rate = 12.0f) {
    return tileset::TileSetPage{
        {}, tileset::page_source::Animation{tileset::AnimationTiles{frame_rate, cells_of(cells)}}};
}

// Puts `held` at `cell` of a map whose chunks sit on multiples of 16.
inline void put_cell(data::TileMapData& map, GridPosition cell, TileDefinitionHandle held) {
    const GridPosition key(cell.x - (((cell.x % 16) + 16) % 16), cell.y - (((cell.y % 16) + 16) % 16));
    map.content[key].at(cell - key) = held;
}

inline tileset::TileData colored(std::uint8_t red) {
    tileset::TileData data;
    data.color = kelvane_core::color::Color{red, 0, 0, 255};
    return data;
}

}  // namespace kelvane_impl::scene::tilemap::testing
