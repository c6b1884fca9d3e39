// Tile map brushes: the files the loader takes, what survives a save and a
// load, and the damage that fails a load against the macro records that
// never do.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelvane-core/task/task.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/tilemap/brush.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::brush_tests {

namespace kv = kelvane_core::visitor;
using brush::BrushMacroData;
using brush::TileMapBrush;
using brush::TileMapBrushPage;
using kelvane_core::task::block_on;
using kelvane_core::uuid::Uuid;
using testing::handle;
using testing::put;
using tile_source::GridPosition;

class TileMapBrushFile : public testing::TileSetManagerTest {
protected:
    void prepare(kelvane_resource::ResourceManager& manager) override {
        TileSetManagerTest::prepare(manager);
        brush::register_tile_map_resources(manager);
    }

    kelvane_resource::WaitResult load(const std::filesystem::path& path) {
        return block_on(manager().request_untyped(path).wait());
    }
    void write_file(const std::string& name, const kv::Visitor& writer) {
        const auto bytes = *writer.save_binary_to_memory();
        write(std::filesystem::path("data") / name, std::string(bytes.begin(), bytes.end()));
    }
};

// A stored brush: an absent tile set, the pages `pages` writes and, when
// given, the macros `macros` writes.
kv::Visitor stored_brush(const std::function<void(kv::Visitor&)>& pages,
                         const std::function<void(kv::Visitor&)>& macros = {}) {
    kv::Visitor writer;
    auto root = writer.enter_region("TileMapBrush");
    {
        auto tile_set = writer.enter_region("TileSet");
        put(writer, "IsSome", std::uint8_t{0});
    }
    {
        auto region = writer.enter_region("Pages");
        pages(writer);
    }
    if (macros) {
        auto region = writer.enter_region("Macros");
        macros(writer);
    }
    return writer;
}

void no_pages(kv::Visitor& writer) {
    put(writer, "Count", std::uint32_t{0});
}

void put_macro(kv::Visitor& writer, std::string_view name, std::string text) {
    auto region = writer.enter_region(name);
    put(writer, "MacroId", Uuid::new_v4());
    put(writer, "Name", std::move(text));
    auto settings = writer.enter_region("Settings");
    put(writer, "IsSome", std::uint8_t{0});
}

TEST(TileMapBrushLoaderIdentity, TakesItsOwnExtensionInAnyCase) {
    const brush::TileMapBrushLoader loader(kelvane_resource::ResourceManager(
        std::make_shared<kelvane_core::task::TaskPool>(1, "brush-identity")));
    const struct {
        const char* file;
        bool native;
    } cases[] = {{"Stamp.TILE_MAP_BRUSH", true},
                 {"stamp.tile_map_brush", true},
                 {"stamp.tile_map_brush.bak", false},
                 {"stamp.tileset", false}};
    for (const auto& c : cases) {
        const std::string extension = std::filesystem::path(c.file).extension().string().substr(1);
        EXPECT_EQ(loader.is_native_extension(extension), c.native) << c.file;
        EXPECT_EQ(loader.supports_extension(extension), c.native) << c.file;
    }
    EXPECT_EQ(loader.data_type_uuid(), *Uuid::parse("23ed39da-cb01-4181-a058-94dc77ecb4b2"));
}

TEST(TileMapBrushMacros, ABrokenInstanceIsDroppedAndLoggedOnce) {
    kv::Visitor reader = testing::reader_of(stored_brush(no_pages, [](kv::Visitor& w) {
        put(w, "Count", std::uint32_t{3});
        put_macro(w, "0", "first");
        put_macro(w, "2", "third");
    }));
    TileMapBrush brush;
    brush.macros.instances.push_back(BrushMacroData{Uuid::new_v4(), "stale", std::nullopt});
    kelvane_core::testing::StdoutCapture capture;
    const auto result = brush.visit("TileMapBrush", reader);
    const std::string log = capture.take();
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    ASSERT_EQ(brush.macros.instances.size(), 2u);
    EXPECT_EQ(brush.macros.instances[0].name, "first");
    EXPECT_EQ(brush.macros.instances[1].name, "third");
    const std::string line = "[ERROR]: Failed to load brush tool data due to: ";
    EXPECT_EQ(log.find(line), 0u) << log;
    EXPECT_EQ(log.find(line, 1), std::string::npos) << log;
}

TEST(TileMapBrushMacros, MissingMacroRecordsReadAsNone) {
    for (const bool with_region : {false, true}) {
        kv::Visitor reader = testing::reader_of(
            with_region ? stored_brush(no_pages, [](kv::Visitor& w) { put(w, "Other", std::uint8_t{1}); })
                        : stored_brush(no_pages));
        TileMapBrush brush;
        EXPECT_TRUE(brush.visit("TileMapBrush", reader).has_value()) << with_region;
        EXPECT_TRUE(brush.macros.instances.empty()) << with_region;
    }
}

TEST(TileMapBrushMacros, SettingsStoredAsAbsentReplaceOnesHeld) {
    BrushMacroData held{Uuid::new_v4(), "held",
                        kelvane_resource::UntypedResource::new_ok(
                            Uuid::new_v4(), std::make_unique<tile_collider::CustomTileCollider>())};
    kv::Visitor instance_reader = testing::reader_of([] {
        kv::Visitor w;
        put_macro(w, "0", "plain");
        return w;
    }());
    ASSERT_TRUE(held.visit("0", instance_reader).has_value());
    EXPECT_FALSE(held.settings.has_value());
    EXPECT_EQ(held.name, "plain");
}

TEST_F(TileMapBrushFile, ABrushWithoutMacrosLoads) {
    write_file(
        "plain.tile_map_brush", stored_brush([](kv::Visitor& w) {
            put(w, "Count", std::uint32_t{1});
            auto item = w.enter_region("Item0");
            put(w, "Key", GridPosition(2, -1));
            auto value = w.enter_region("Value");
            EXPECT_TRUE(handle({0, 0}, {1, 1}).visit("Icon", w).has_value());
            EXPECT_TRUE(testing::cells_of({{{0, 0}, handle({0, 0}, {1, 1})}}).visit("Tiles", w).has_value());
        }));
    const auto loaded = load("data/plain.tile_map_brush");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    const brush::TileMapBrushResource resource(*loaded);
    const auto data = resource.data_ref();
    EXPECT_TRUE(data->macros.instances.empty());
    ASSERT_NE(data->pages.get({2, -1}), nullptr);
    EXPECT_EQ(data->pages.get({2, -1})->icon, handle({0, 0}, {1, 1}));
}

TEST_F(TileMapBrushFile, BrokenPagesFailTheLoad) {
    const std::string prefix = "An error that may occur due to version incompatibilities. ";
    const struct {
        const char* what;
        std::function<void(kv::Visitor&)> pages;
        std::string text;
    } cases[] = {
        {"a page without its cells",
         [](kv::Visitor& w) {
             put(w, "Count", std::uint32_t{1});
             auto item = w.enter_region("Item0");
             put(w, "Key", GridPosition(0, 0));
             auto value = w.enter_region("Value");
             EXPECT_TRUE(handle({0, 0}, {1, 1}).visit("Icon", w).has_value());
         },
         prefix + "region does not exist: __ROOT__ > TileMapBrush > Pages > Item0 > Value > Tiles"},
        {"more pages counted than stored", [](kv::Visitor& w) { put(w, "Count", std::uint32_t{2}); },
         prefix + "region does not exist: __ROOT__ > TileMapBrush > Pages > Item0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "broken" + std::to_string(n++) + ".tile_map_brush";
        write_file(name, stored_brush(c.pages));
        const auto loaded = load("data/" + name);
        ASSERT_FALSE(loaded.has_value()) << c.what;
        EXPECT_EQ(loaded.error().display(), c.text) << c.what;
    }
}

TEST_F(TileMapBrushFile, ASavedBrushLoadsWithItsTileSetPagesAndMacros) {
    tileset::TileSet set;
    set.pages.emplace(GridPosition(0, 0), testing::freeform_page({{{1, 1}, testing::colored(9)}}));
    ASSERT_TRUE(set.save("data/walls.tileset").has_value());
    const auto tile_set = load("data/walls.tileset");
    ASSERT_TRUE(tile_set.has_value()) << tile_set.error().display();

    TileMapBrush saved;
    saved.tile_set = tileset::TileSetResource(*tile_set);
    saved.pages.insert({0, 0}, TileMapBrushPage{testing::cells_of({{{0, 0}, handle({0, 0}, {1, 1})},
                                                                   {{1, 0}, handle({0, 0}, {1, 1})}}),
                                                handle({0, 0}, {1, 1})});
    saved.pages.insert({-3, 4}, TileMapBrushPage{testing::cells_of({{{5, -5}, handle({0, 0}, {1, 1})}}), {}});
    const auto settings = kelvane_resource::UntypedResource::new_ok(
        Uuid::new_v4(), std::make_unique<tile_collider::CustomTileCollider>());
    saved.macros.instances = {BrushMacroData{Uuid::new_v4(), "fill", settings},
                              BrushMacroData{Uuid::new_v4(), "bare", std::nullopt}};
    saved.change_flag.changed = true;
    ASSERT_TRUE(saved.save("data/stamp.tile_map_brush").has_value());

    const auto loaded = load("data/stamp.tile_map_brush");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    const brush::TileMapBrushResource resource(*loaded);
    const auto data = resource.data_ref();
    ASSERT_TRUE(data->tile_set.has_value());
    EXPECT_EQ(data->tile_set->untyped, *tile_set) << "the manager hands out the one tile set";
    EXPECT_EQ(data->pages, saved.pages);
    ASSERT_EQ(data->macros.instances.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(data->macros.instances[i].macro_id, saved.macros.instances[i].macro_id);
        EXPECT_EQ(data->macros.instances[i].name, saved.macros.instances[i].name);
    }
    ASSERT_TRUE(data->macros.instances[0].settings.has_value());
    EXPECT_EQ(data->macros.instances[0].settings->resource_uuid(), settings.resource_uuid());
    EXPECT_FALSE(data->macros.instances[1].settings.has_value());
    EXPECT_FALSE(data->change_flag.changed);
}

TEST(TileMapBrushCopies, ShareResourcesAndCopyPages) {
    TileMapBrush brush;
    brush.tile_set = tileset::TileSetResource::new_embedded(std::make_unique<tileset::TileSet>());
    brush.pages.insert({0, 0}, TileMapBrushPage{testing::cells_of({{{0, 0}, handle({0, 0}, {1, 1})}}), {}});
    brush.macros.instances = {BrushMacroData{Uuid::new_v4(), "fill", kelvane_resource::UntypedResource()}};
    const auto copy = brush.try_clone_box();
    auto* copied = dynamic_cast<TileMapBrush*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->tile_set, brush.tile_set);
    EXPECT_EQ(copied->macros.instances[0].settings, brush.macros.instances[0].settings);
    copied->pages.get_mut({0, 0})->tiles.insert({1, 1}, handle({0, 0}, {2, 2}));
    EXPECT_EQ(brush.pages.get({0, 0})->tiles.get({1, 1}), nullptr);
}

}  // namespace kelvane_impl::scene::tilemap::brush_tests
