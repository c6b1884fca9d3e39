// Tile set files: saved and loaded through the loader with the resource
// manager, the refusals of damaged files with their texts, extensions, and
// mutated files that must end in an error, never a crash.

#include <gtest/gtest.h>

#include <functional>

#include "common/tests/support/mutation.hpp"
#include "kelvane-core/io/file.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-impl/scene/tilemap/tileset.hpp"
#include "kelvane-impl/scene/tilemap/tileset_loader.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tileset {
namespace {

namespace kv = kelvane_core::visitor;

using kelvane_core::task::block_on;
using testing::handle;
using testing::put;

// One of each page kind and both kinds of layer.
TileSet every_kind_of_page() {
    TileSet set;
    TileData data = testing::colored(200);
    const Uuid walls = Uuid::new_v4();
    const Uuid surface = Uuid::new_v4();
    data.colliders.emplace(walls, tile_collider::collider_case::Rectangle{});
    data.properties.emplace(surface, property::property_value::String{property::ImmutableString("ice")});
    set.pages.emplace(GridPosition(0, 0),
                      testing::freeform_page({{{1, 1}, data}, {{2, 1}, {}}}, handle({0, 0}, {1, 1})));
    TileSetPage atlas = testing::atlas_page({{{0, -1}, data}, {{3, -2}, testing::colored(1)}});
    std::get<page_source::Atlas>(atlas.source).value.tile_size = glm::uvec2(32, 8);
    set.pages.emplace(GridPosition(1, 0), std::move(atlas));
    set.pages.emplace(GridPosition(-1, 5), testing::transform_page({{{0, 0}, handle({0, 0}, {1, 1})},
                                                                    {{1, 0}, handle({1, 0}, {0, -1})}}));
    set.pages.emplace(
        GridPosition(0, -3),
        testing::animation_page({{{0, 0}, handle({0, 0}, {1, 1})}, {{1, 0}, handle({0, 0}, {2, 1})}}, 6.0f));
    set.colliders = {{walls, property::ImmutableString("walls"), {}},
                     {Uuid::new_v4(), property::ImmutableString("water"), Color{0, 0, 255, 128}}};
    property::TileSetPropertyLayer layer;
    layer.uuid = surface;
    layer.name = property::ImmutableString("surface");
    layer.prop_type = property::TileSetPropertyType::String;
    set.properties = {layer, property::TileSetPropertyLayer{}};
    return set;
}

// Whether two pages hold the same tiles, comparing materials by UUID (a
// loaded embedded material is a new handle with the stored UUID).
void expect_same_page(const TileSetPage& loaded, const TileSetPage& saved) {
    EXPECT_EQ(loaded.icon, saved.icon);
    ASSERT_EQ(loaded.source.index(), saved.source.index());
    if (const auto* atlas = std::get_if<page_source::Atlas>(&saved.source)) {
        const auto& read = std::get<page_source::Atlas>(loaded.source).value;
        EXPECT_EQ(read.tile_size, atlas->value.tile_size);
        EXPECT_EQ(read.tiles.size(), atlas->value.tiles.size());
        for (const auto& [cell, data] : atlas->value.tiles) {
            const TileData* found = read.tiles.get(cell);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->color, data.color);
            EXPECT_EQ(found->properties, data.properties);
            EXPECT_EQ(found->colliders, data.colliders);
        }
        EXPECT_EQ(read.material.untyped.resource_uuid(), atlas->value.material.untyped.resource_uuid());
        EXPECT_TRUE(read.material.untyped.is_ok());
    } else if (const auto* freeform = std::get_if<page_source::Freeform>(&saved.source)) {
        const auto& read = std::get<page_source::Freeform>(loaded.source).value;
        EXPECT_EQ(read.size(), freeform->value.size());
        for (const auto& [cell, definition] : freeform->value) {
            const TileDefinition* found = read.get(cell);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->data, definition.data);
            EXPECT_EQ(found->material_bounds.bounds, definition.material_bounds.bounds);
            EXPECT_EQ(found->material_bounds.material.untyped.resource_uuid(),
                      definition.material_bounds.material.untyped.resource_uuid());
        }
    } else {
        EXPECT_EQ(loaded.source, saved.source);
    }
}

class TileSetFile : public testing::TileSetManagerTest {
protected:
    kelvane_resource::WaitResult load(const std::filesystem::path& path) {
        return block_on(manager().request_untyped(path).wait());
    }
    // The load error's text for a file holding `bytes`.
    std::string load_error(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        write(std::filesystem::path("data") / name, std::string(bytes.begin(), bytes.end()));
        const auto loaded = load(std::filesystem::path("data") / name);
        EXPECT_FALSE(loaded.has_value());
        return loaded ? std::string() : loaded.error().display();
    }
    // A whole tile set file whose pages region `pages` writes.
    static std::vector<std::uint8_t> stored_file(const std::function<void(kv::Visitor&)>& pages) {
        kv::Visitor writer;
        {
            auto set = writer.enter_region("TileSet");
            {
                auto region = writer.enter_region("Pages");
                pages(writer);
            }
            for (const char* list : {"Colliders", "Properties"}) {
                auto region = writer.enter_region(list);
                put(writer, "Length", std::uint32_t{0});
            }
        }
        return *writer.save_binary_to_memory();
    }
    // One page at (0, 0) whose source region `source` writes.
    static std::vector<std::uint8_t> one_page_file(const std::function<void(kv::Visitor&)>& source) {
        return stored_file([&](kv::Visitor& writer) {
            put(writer, "Count", std::uint32_t{1});
            auto item = writer.enter_region("Item0");
            put(writer, "Key", GridPosition(0, 0));
            auto value = writer.enter_region("Value");
            EXPECT_TRUE(TileDefinitionHandle{}.visit("Icon", writer).has_value());
            auto region = writer.enter_region("Source");
            source(writer);
        });
    }
};

TEST_F(TileSetFile, SavedAndLoadedThroughTheLoaderKeepsPagesAndLayers) {
    TileSet saved = every_kind_of_page();
    ASSERT_TRUE(saved.save("data/every.tileset").has_value());
    const auto loaded = load("data/every.tileset");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    const TileSetResource resource(*loaded);
    const auto data = resource.data_ref();
    const TileSet& set = data.get();
    ASSERT_EQ(set.pages.size(), saved.pages.size());
    for (const auto& [position, page] : saved.pages) {
        SCOPED_TRACE(std::to_string(position.x) + "," + std::to_string(position.y));
        ASSERT_NE(set.page(position), nullptr);
        expect_same_page(*set.page(position), page);
    }
    EXPECT_EQ(set.colliders, saved.colliders);
    EXPECT_EQ(set.properties, saved.properties);
    // The caches are built on load.
    EXPECT_EQ(set.transform_map.at(handle({1, 0}, {0, -1})), handle({-1, 5}, {1, 0}));
    EXPECT_EQ(set.get_animated_version(1.0f / 6.0f, handle({0, 0}, {1, 1})), handle({0, 0}, {2, 1}));
    const TileData* tile = set.get_tile_data(tile_source::tile_set_position::Tile{{-1, 5}, {0, 0}});
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->color.r, 200);
    const TileData* atlas_cell = set.get_tile_data(tile_source::tile_set_position::Tile{{-1, 5}, {1, 0}});
    ASSERT_NE(atlas_cell, nullptr);
    EXPECT_EQ(atlas_cell->color.r, 200);
    EXPECT_EQ(set.get_tile_data(tile_source::tile_set_position::Tile{{-1, 5}, {2, 0}}), nullptr);
}

TEST_F(TileSetFile, DamagedFilesFailWithTheirTexts) {
    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> bytes;
        std::string_view text;  // the error text, or its start when it ends in "…"
    };
    const std::vector<Case> cases = {
        {"a page kind past 3", one_page_file([](kv::Visitor& w) { put(w, "Id", std::uint32_t{4}); }),
         "An error that may occur due to version incompatibilities. user defined error: Unknown ID for type "
         "`TileSetPageSource`: `4`"},
        {"an animation page without its frame rate", one_page_file([](kv::Visitor& w) {
             put(w, "Id", std::uint32_t{3});
             auto payload = w.enter_region("0");
             EXPECT_TRUE(testing::cells_of({}).visit("Tiles", w).has_value());
         }),
         "An error that may occur due to version incompatibilities. field does not exist…"},
        {"a page without its source region", stored_file([](kv::Visitor& w) {
             put(w, "Count", std::uint32_t{1});
             auto item = w.enter_region("Item0");
             put(w, "Key", GridPosition(0, 0));
             auto value = w.enter_region("Value");
             EXPECT_TRUE(TileDefinitionHandle{}.visit("Icon", w).has_value());
         }),
         "An error that may occur due to version incompatibilities. region does not exist…"},
        {"more pages counted than stored",
         stored_file([](kv::Visitor& w) { put(w, "Count", std::uint32_t{2}); }),
         "An error that may occur due to version incompatibilities. region does not exist…"},
        {"not a visitor document",
         {'n', 'o', 't', ' ', 'a', ' ', 't', 'r', 'e', 'e'},
         "An error that may occur due to version incompatibilities. …"},
        {"an empty file", {}, "An error that may occur due to version incompatibilities. …"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = load_error("bad" + std::to_string(n++) + ".tileset", c.bytes);
        if (c.text.ends_with("…")) {
            EXPECT_TRUE(text.starts_with(c.text.substr(0, c.text.size() - std::string_view("…").size())))
                << text;
        } else {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST_F(TileSetFile, AnAnimationPageWithoutCellsStillLoads) {
    const auto bytes = one_page_file([](kv::Visitor& w) {
        put(w, "Id", std::uint32_t{3});
        auto payload = w.enter_region("0");
        put(w, "FrameRate", 5.5f);
    });
    write("data/bare.tileset", std::string(bytes.begin(), bytes.end()));
    const auto loaded = load("data/bare.tileset");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    const auto data = TileSetResource(*loaded).data_ref();
    const auto& page = std::get<page_source::Animation>(data->page({0, 0})->source).value;
    EXPECT_EQ(page.frame_rate, 5.5f);
    EXPECT_TRUE(page.tiles.empty());
}

TEST_F(TileSetFile, AFreeformTileWithoutMaterialBoundsStillHasItsData) {
    const auto bytes = one_page_file([](kv::Visitor& w) {
        put(w, "Id", std::uint32_t{1});
        auto grid = w.enter_region("0");
        put(w, "Count", std::uint32_t{1});
        auto item = w.enter_region("Item0");
        put(w, "Key", GridPosition(4, 4));
        auto value = w.enter_region("Value");
        TileData data = testing::colored(77);
        EXPECT_TRUE(data.visit("Data", w).has_value());
    });
    write("data/old.tileset", std::string(bytes.begin(), bytes.end()));
    const auto loaded = load("data/old.tileset");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    const auto set = TileSetResource(*loaded).data_ref();
    const auto& tiles = std::get<page_source::Freeform>(set->page({0, 0})->source).value;
    const TileDefinition* tile = tiles.get({4, 4});
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->data.color.r, 77);
    EXPECT_EQ(tile->material_bounds.bounds, TileBounds{});
    EXPECT_EQ(tile->material_bounds.material.untyped.kind(), kelvane_resource::ResourceKind::Embedded);
    EXPECT_EQ(tile->material_bounds.material.data_ref()->shader,
              kelvane_material::shader::standard_tile().resource);
}

TEST_F(TileSetFile, ATextFileConvertsToTheBinaryForm) {
    TileSet saved = every_kind_of_page();
    ASSERT_TRUE(saved.save("data/text.tileset").has_value());
    TileSetLoader loader(manager());
    const auto converted = block_on(loader.convert("data/text.tileset", "data/binary.tileset",
                                                   std::make_shared<kelvane_resource::FsResourceIo>()));
    ASSERT_TRUE(converted.has_value()) << converted.error().display();
    const auto bytes = kelvane_core::io::load_file("data/binary.tileset");
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GE(bytes->size(), 4u);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "QMWR");
    const auto loaded = load("data/binary.tileset");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    EXPECT_EQ(TileSetResource(*loaded).data_ref()->pages.size(), saved.pages.size());
}

TEST_F(TileSetFile, AMissingFileIsAFileLoadError) {
    TileSetLoader loader(manager());
    const auto loaded =
        block_on(loader.load("data/missing.tileset", std::make_shared<kelvane_resource::FsResourceIo>()));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().display(), "A file load error has occurred Io error: No such file or directory");
}

TEST_F(TileSetFile, ExtensionsAreTileSetInAnyCase) {
    TileSetLoader loader(manager());
    EXPECT_TRUE(loader.is_native_extension("TILESET"));
    EXPECT_TRUE(loader.is_native_extension("tileset"));
    EXPECT_FALSE(loader.is_native_extension("bak"));
    EXPECT_EQ(loader.data_type_uuid(), TileSet::data_type_uuid());
    EXPECT_EQ(loader.default_import_options(), nullptr);
    auto loaders = manager().state()->loaders();
    EXPECT_TRUE(loaders->safe_lock()->is_extension_matches_type<TileSet>("Tiles.TILESET"));
    EXPECT_FALSE(loaders->safe_lock()->is_extension_matches_type<TileSet>("tiles.tileset.bak"));
    const auto constructors = manager().state()->constructors();
    const auto made = constructors->safe_lock()->try_create(TileSet::data_type_uuid());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(dynamic_cast<TileSet*>(made.get())->pages.empty());
    EXPECT_NE(constructors->safe_lock()->try_create(tile_collider::CustomTileCollider::data_type_uuid()),
              nullptr);
}

TEST_F(TileSetFile, MutatedFilesEndInAnErrorNeverACrash) {
    TileSet saved = every_kind_of_page();
    kv::Visitor writer;
    ASSERT_TRUE(saved.visit("TileSet", writer).has_value());
    std::vector<common::testing::Bytes> seeds;
    seeds.push_back(*writer.save_binary_to_memory());
    const auto text = writer.save_ascii_to_string();
    ASSERT_TRUE(text.has_value());
    seeds.emplace_back(text->begin(), text->end());

    common::testing::FuzzOptions options;
    options.tokens = {"QMVT", "QMWR", "Id<u32:", "Count<u32:", "Length<u32:", "FrameRate<f32:", "[", "]"};
    common::testing::fuzz_reader(
        "tile set file", seeds, 400, 9011,
        [&](const common::testing::Bytes& input) {
            auto reader = kv::Visitor::load_from_memory(input);
            if (!reader) return false;
            reader->blackboard.register_object(
                std::make_shared<kelvane_resource::ResourceManager>(manager()));
            TileSet set;
            if (!set.visit("TileSet", *reader)) return false;
            set.rebuild_transform_map();
            set.rebuild_animation_cache();
            for (const auto& [position, page] : set.pages) {
                (void)set.get_tile_data(tile_source::tile_set_position::Page{position});
            }
            return true;
        },
        options);
}

}  // namespace
}  // namespace kelvane_impl::scene::tilemap::tileset
