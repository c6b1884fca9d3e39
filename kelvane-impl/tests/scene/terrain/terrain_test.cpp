// The terrain node: its registry variant, validation, the setters that
// resize and resample, the chunk grid's resizing with edge alignment, and
// its saved form.

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support/mutation.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-impl/scene/graph/copy.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/scene/terrain/resample.hpp"
#include "kelvane-impl/tests/scene/terrain/support.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::terrain {
namespace {

namespace kv = kelvane_core::visitor;
using testing::sample;
using testing::samples_of;
using testing::terrain_of;

Terrain variant() {
    const node::GraphNodeConstructor constructor = Terrain::constructor();
    EXPECT_EQ(constructor.variants.size(), 1u);
    node::Node node = constructor.variants[0].constructor();
    return *node.cast<Terrain>();
}

TEST(TerrainNode, TheVariantHasFourChunksAndOneFullLayer) {
    const Terrain terrain = variant();
    EXPECT_EQ(terrain.base.name().text(), "Terrain");
    const glm::ivec2 grid[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const glm::vec3 positions[] = {{0, 0, 0}, {16, 0, 0}, {0, 0, 16}, {16, 0, 16}};
    ASSERT_EQ(terrain.chunks().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const Chunk& chunk = terrain.chunks()[i];
        EXPECT_EQ(chunk.grid_position, grid[i]);
        EXPECT_EQ(chunk.position, positions[i]);
        EXPECT_EQ(chunk.height_map_size, glm::uvec2(259));
        ASSERT_EQ(chunk.layer_masks.size(), 1u);
        const std::vector<float> mask = samples_of(chunk.layer_masks[0]);
        EXPECT_EQ(mask.size(), 256u * 256u);
        EXPECT_TRUE(std::ranges::all_of(mask, [](float v) { return v == 255.0f; }));
    }
    ASSERT_EQ(terrain.layers().size(), 1u);
    EXPECT_EQ(testing::property_text(terrain.layers()[0].material, "texCoordScale"), "Vector2([10.0, 10.0])");
    EXPECT_EQ(Terrain::constructor().group, "");
    EXPECT_EQ(Terrain::constructor().assembly_name, "kelvane-impl");
}

TEST(TerrainNode, ValidationNamesTheFirstBrokenSize) {
    const struct {
        glm::uvec2 map, block;
        std::string message;
    } cases[] = {
        {{259, 259}, {33, 33}, ""},
        {{8, 259}, {33, 33}, "Height map size (8, 259): 8 is not 3 plus a power of 2. Consider: 11"},
        {{259, 259}, {40, 33}, "Block size (40, 33): 40 is not 1 plus a power of 2. Consider: 65"},
        {{259, 259}, {513, 513}, "Block size (513, 513): 513 is too large for height map. Consider: 257"},
        {{259, 67}, {33, 129}, "Block size (33, 129): 129 is too large for height map. Consider: 65"},
    };
    Scene scene;
    for (const auto& c : cases) {
        Terrain terrain;
        terrain.set_height_map_size(c.map);
        terrain.set_block_size(c.block);
        const auto result = terrain.validate(scene);
        EXPECT_EQ(result ? std::string() : result.error(), c.message) << c.map.x << " " << c.block.x;
    }
    EXPECT_EQ(validate_height_map_size(3, {3, 259}).error(),
              "Height map size (3, 259): 3 is not 3 plus a power of 2. Consider: 5");
    EXPECT_EQ(validate_block_size(0, {0, 9}).error(),
              "Block size (0, 9): 0 is not 1 plus a power of 2. Consider: 3");
}

TEST(TerrainNode, SizeSettersClampAndResample) {
    // Lone chunks: their margins take nothing from neighbours.
    for (const bool constant : {false, true}) {
        Terrain lone = terrain_of({7, 7}, {0, 1}, {0, 1});
        testing::fill_heights(lone.chunks()[0], [&](int x, int y) {
            return constant ? 4.5f : -10.0f + 40.0f * float(x * y) / 36.0f;
        });
        EXPECT_EQ(lone.set_height_map_size({11, 19}), glm::uvec2(7));
        const std::vector<float> heights = samples_of(*lone.chunks()[0].heightmap);
        ASSERT_EQ(heights.size(), 11u * 19u);
        for (const float h : heights) {
            if (constant) {
                ASSERT_EQ(h, 4.5f);
            } else {
                ASSERT_GE(h, -10.0f);
                ASSERT_LE(h, 30.0f);
            }
        }
    }
    Terrain terrain = terrain_of({7, 7}, {0, 2}, {0, 2});
    EXPECT_EQ(terrain.set_height_map_size({2, 3}), glm::uvec2(7));
    EXPECT_EQ(terrain.height_map_size(), glm::uvec2(5));
    for (const Chunk& chunk : terrain.chunks()) {
        EXPECT_EQ(chunk.height_map_size, glm::uvec2(5));
        EXPECT_EQ(samples_of(*chunk.heightmap).size(), 25u);
        EXPECT_EQ(chunk.quad_tree().safe_lock()->root.size, glm::uvec2(3));
    }

    terrain.set_mask_size({0, 7});
    EXPECT_EQ(terrain.mask_size(), glm::uvec2(1, 7));
    EXPECT_EQ(samples_of(terrain.chunks()[0].layer_masks[0]), std::vector<float>(7, 255.0f));

    terrain.set_chunk_size({8.0f, 4.0f});
    EXPECT_EQ(terrain.chunks()[3].position, glm::vec3(8.0f, 0.0f, 4.0f));
    EXPECT_EQ(terrain.chunks()[3].physical_size, glm::vec2(8.0f, 4.0f));

    for (const glm::uvec2 tiny : {glm::uvec2(0), glm::uvec2(1)}) {
        terrain.set_block_size(tiny);
        EXPECT_EQ(terrain.block_size(), glm::uvec2(3));
        EXPECT_EQ(terrain.chunks()[0].block_size, glm::uvec2(3));
    }
}

TEST(TerrainNode, SmallerBlocksDeepenEveryTree) {
    Terrain terrain = terrain_of({259, 259}, {0, 1}, {0, 1});
    EXPECT_EQ(terrain.chunks()[0].quad_tree().safe_lock()->max_level, 3u);
    terrain.set_block_size({17, 17});
    EXPECT_EQ(terrain.chunks()[0].block_size, glm::uvec2(17));
    EXPECT_EQ(terrain.chunks()[0].quad_tree().safe_lock()->max_level, 4u);
    std::optional<mesh::LockedSurfaceData> data = mesh::lock_loaded(terrain.geometry().data);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->data.vertex_buffer.vertex_count(), 17u * 17u);
}

TEST(TerrainNode, HolesComeAndGoWithTheFlag) {
    Terrain terrain = terrain_of({7, 7}, {0, 2}, {0, 1});
    EXPECT_FALSE(terrain.set_holes_enabled(true));
    for (const Chunk& chunk : terrain.chunks()) {
        ASSERT_TRUE(chunk.hole_mask.has_value());
        EXPECT_EQ(samples_of(*chunk.hole_mask), std::vector<float>(16, 255.0f));
    }
    const TextureResource first = *terrain.chunks()[0].hole_mask;
    terrain.set_holes_enabled(true);
    EXPECT_EQ(*terrain.chunks()[0].hole_mask, first);
    terrain.set_holes_enabled(false);
    for (const Chunk& chunk : terrain.chunks()) EXPECT_FALSE(chunk.hole_mask.has_value());
}

TEST(TerrainNode, ReflectedSettersRunTheirRules) {
    Terrain terrain = terrain_of({7, 7}, {0, 1}, {0, 1});
    auto view = kelvane_core::reflect::Mut::of(terrain);
    bool done = false;
    view.set_field("width_chunks",
                   kelvane_core::reflect::ReflectBox::make<Range<std::int32_t>>(Range<std::int32_t>{0, 3}),
                   [&](kelvane_core::reflect::SetFieldResult result) {
                       ASSERT_TRUE(result.has_value());
                       done = true;
                   });
    EXPECT_TRUE(done);
    EXPECT_EQ(terrain.chunks().size(), 3u);
    view.set_field("block_size", kelvane_core::reflect::ReflectBox::make<float>(1.0f),
                   [&](kelvane_core::reflect::SetFieldResult result) { EXPECT_FALSE(result.has_value()); });
    EXPECT_EQ(terrain.block_size(), glm::uvec2(33));
}

TEST(TerrainResize, GrowingKeepsHeightsAndAlignsTheNewChunk) {
    Terrain terrain = terrain_of({7, 7}, {0, 1}, {0, 1});
    testing::fill_heights(terrain.chunks()[0], [](int x, int y) { return float(10 * y + x); });
    const std::vector<float> before = samples_of(*terrain.chunks()[0].heightmap);
    terrain.set_width_chunks({0, 2});
    ASSERT_EQ(terrain.chunks().size(), 2u);
    const Chunk& kept = terrain.chunks()[0];
    const Chunk& added = terrain.chunks()[1];
    EXPECT_EQ(samples_of(*kept.heightmap), before);
    EXPECT_EQ(added.grid_position, glm::ivec2(1, 0));
    // W = 7: view column W − 4 = 3 is texture column 4, W − 3 = 4 is 5.
    for (std::uint32_t y = 1; y <= 5; ++y) {
        EXPECT_EQ(sample(added, 0, y), sample(kept, 4, y)) << y;
        EXPECT_EQ(sample(added, 1, y), sample(kept, 5, y)) << y;
        EXPECT_EQ(sample(added, 3, y), 0.0f);
    }
    terrain.set_width_chunks({1, 2});
    ASSERT_EQ(terrain.chunks().size(), 1u);
    EXPECT_EQ(terrain.chunks()[0].grid_position, glm::ivec2(1, 0));
    terrain.set_length_chunks({0, 0});
    EXPECT_TRUE(terrain.chunks().empty());
}

TEST(TerrainResize, ADiagonalNeighbourGetsOnePixel) {
    Terrain terrain = terrain_of({7, 7}, {0, 2}, {0, 2});
    // Keep only (0, 0) and (1, 1) of the four.
    std::vector<Chunk>& chunks = terrain.chunks_mut();
    chunks.erase(chunks.begin() + 1, chunks.begin() + 3);
    testing::fill_heights(chunks[0], [](int x, int y) { return float(1 + 10 * y + x); });
    const std::vector<float> before = samples_of(*chunks[1].heightmap);
    const std::uint64_t count = testing::modifications_of(*chunks[1].heightmap);
    terrain.align_chunk_edges({0, 0});
    const std::vector<float> after = samples_of(*terrain.chunks()[1].heightmap);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(sample(terrain.chunks()[1], 1, 1), sample(terrain.chunks()[0], 5, 5));
    EXPECT_EQ(testing::modifications_of(*terrain.chunks()[1].heightmap), count + 1);
}

TEST(TerrainResize, EightBitImagesResample) {
    const std::vector<std::uint8_t> ramp{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
    EXPECT_EQ(resize_u8(ramp, {4, 4}, {4, 4}), ramp);
    EXPECT_EQ(resize_u8({}, {0, 3}, {2, 2}), std::vector<std::uint8_t>(4, 0));
    const std::vector<std::uint8_t> constant(5 * 3, 200);
    for (const glm::uvec2 size : {glm::uvec2(9, 2), glm::uvec2(2, 7), glm::uvec2(1, 1)})
        EXPECT_EQ(resize_u8(constant, {5, 3}, size),
                  std::vector<std::uint8_t>(std::size_t{size.x} * size.y, 200));
    const std::vector<std::uint8_t> wider = resize_u8(ramp, {4, 4}, {8, 4});
    EXPECT_LT(wider.front(), wider[7]);
}

class TerrainSavedForm : public testing::TerrainFiles {
protected:
    TerrainSavedForm() : TerrainFiles("terrain-saved-form") {}
    kv::Visitor round_trip(Terrain& terrain) {
        kv::Visitor writer;
        EXPECT_TRUE(terrain.visit("Terrain", writer).has_value());
        return reader_of(writer);
    }
};

TEST_F(TerrainSavedForm, ATerrainReadsBackWhole) {
    Terrain terrain = terrain_of({7, 7}, {-1, 1}, {0, 1}, 2);
    terrain.set_holes_enabled(true);
    testing::fill_heights(terrain.chunks()[1], [](int x, int) { return float(x); });
    kv::Visitor reader = round_trip(terrain);
    Terrain loaded;
    ASSERT_TRUE(loaded.visit("Terrain", reader).has_value());
    EXPECT_TRUE(loaded.holes_enabled());
    EXPECT_EQ(loaded.layers().size(), 2u);
    EXPECT_EQ(loaded.width_chunks(), (Range<std::int32_t>{-1, 1}));
    ASSERT_EQ(loaded.chunks().size(), 2u);
    EXPECT_EQ(loaded.chunks()[0].position, glm::vec3(-16.0f, 0.0f, 0.0f));
    EXPECT_EQ(samples_of(*loaded.chunks()[1].heightmap), samples_of(*terrain.chunks()[1].heightmap));
    std::optional<mesh::LockedSurfaceData> data = mesh::lock_loaded(loaded.geometry().data);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->data.vertex_buffer.vertex_count(), 33u * 33u);
}

TEST_F(TerrainSavedForm, BrokenChunksAreRefusedByName) {
    const struct {
        const char* what;
        std::function<void(Terrain&)> damage;
        std::string message;
    } cases[] = {
        {"no height map", [](Terrain& t) { t.chunks_mut()[1].heightmap.reset(); },
         "The terrain chunk 1 at grid position (1, 0) has no height map."},
        {"a byte height map",
         [](Terrain& t) {
             t.chunks_mut()[0].heightmap = testing::texture_of(7, 7, kelvane_texture::TexturePixelKind::R8,
                                                               std::vector<std::uint8_t>(49));
         },
         "The terrain chunk 0 at grid position (0, 0) has a height map that is not an R32F texture of 7x7."},
        {"a mask of another size",
         [](Terrain& t) { t.chunks_mut()[1].layer_masks[0] = create_layer_mask(3, 4, 0); },
         "The terrain chunk 1 at grid position (1, 0) has a layer mask that is not an R8 texture of 4x4."},
        {"a chunk too few", [](Terrain& t) { t.chunks_mut().pop_back(); },
         "The terrain holds 1 chunks, but its ranges need 2."},
    };
    for (const auto& c : cases) {
        Terrain terrain = terrain_of({7, 7}, {0, 2}, {0, 1});
        c.damage(terrain);
        kv::Visitor reader = round_trip(terrain);
        Terrain loaded;
        const auto result = loaded.visit("Terrain", reader);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error(), kv::VisitError::user(c.message)) << c.what;
    }
}

TEST_F(TerrainSavedForm, TinyBlocksReadAsThree) {
    Terrain terrain = terrain_of({7, 7}, {0, 1}, {0, 1});
    kv::Visitor writer;
    ASSERT_TRUE(terrain.visit("Terrain", writer).has_value());
    // A file whose block sizes (the terrain's and its chunk's) say 1.
    std::string text = *writer.save_ascii_to_string();
    const std::string from = "vec2u32:33; 33>";
    std::size_t replaced = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from), ++replaced)
        text.replace(at, from.size(), "vec2u32:1; 1>");
    ASSERT_EQ(replaced, 2u);
    kv::Visitor reader =
        reader_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    Terrain loaded;
    ASSERT_TRUE(loaded.visit("Terrain", reader).has_value());
    EXPECT_EQ(loaded.block_size(), glm::uvec2(3));
    EXPECT_EQ(loaded.chunks()[0].block_size, glm::uvec2(3));
    std::optional<mesh::LockedSurfaceData> data = mesh::lock_loaded(loaded.geometry().data);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->data.vertex_buffer.vertex_count(), 9u);
}

// Both saved forms of a 7×7 two-chunk terrain whose block sizes (the
// terrain's and its chunks') say `block` instead of 33.
std::vector<std::vector<std::uint8_t>> forms_with_block(Terrain& terrain, const std::string& block) {
    kv::Visitor writer;
    EXPECT_TRUE(terrain.visit("Terrain", writer).has_value());
    std::string text = *writer.save_ascii_to_string();
    const std::string from = "vec2u32:33; 33>";
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from))
        text.replace(at, from.size(), "vec2u32:" + block + ">");
    auto binary = kv::Visitor::load_from_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_TRUE(binary.has_value());
    return {std::vector<std::uint8_t>(text.begin(), text.end()), *binary->save_binary_to_memory()};
}

TEST_F(TerrainSavedForm, BlockSizesAreCheckedBeforeThePatchIsMade) {
    const struct {
        const char* block;
        std::string message;  // empty: loads, with a patch of that many vertices
        std::uint32_t vertices;
    } cases[] = {
        {"4000; 4000", "Block size (4000, 4000): 4000 is not 1 plus a power of 2. Consider: 4097", 0},
        {"4000000000; 4000000000",
         "Block size (4000000000, 4000000000): 4000000000 is not 1 plus a power of 2. Consider: 4294967297",
         0},
        {"33; 4000", "Block size (33, 4000): 4000 is not 1 plus a power of 2. Consider: 4097", 0},
        {"4097; 4097", "Block size (4097, 4097): a terrain patch is at most 1025 vertices on a side.", 0},
        {"17; 2049", "Block size (17, 2049): a terrain patch is at most 1025 vertices on a side.", 0},
        {"65; 17", "", 65 * 17},
        {"3; 5", "", 3 * 5},
    };
    for (const auto& c : cases) {
        Terrain terrain = terrain_of({7, 7}, {0, 2}, {0, 1});
        const auto forms = forms_with_block(terrain, c.block);
        for (std::size_t form = 0; form < forms.size(); ++form) {
            SCOPED_TRACE(std::string(c.block) + (form == 0 ? " (text)" : " (binary)"));
            kv::Visitor reader = reader_of(forms[form]);
            Terrain loaded;
            const auto result = loaded.visit("Terrain", reader);
            if (!c.message.empty()) {
                ASSERT_FALSE(result.has_value());
                EXPECT_EQ(result.error(), kv::VisitError::user(c.message));
                continue;
            }
            ASSERT_TRUE(result.has_value()) << result.error().to_string();
            std::optional<mesh::LockedSurfaceData> data = mesh::lock_loaded(loaded.geometry().data);
            ASSERT_TRUE(data.has_value());
            EXPECT_EQ(data->data.vertex_buffer.vertex_count(), c.vertices);
        }
    }
}

// Mutated copies of a saved terrain, in both forms, are refused or read
// whole: what loads keeps its invariants and has a patch of its block size,
// and no copy asks for more than a small budget of memory.
TEST_F(TerrainSavedForm, MutatedTerrainsAreRefusedOrWhole) {
    Terrain terrain = terrain_of({7, 7}, {0, 2}, {0, 1}, 2);
    terrain.set_holes_enabled(true);
    kv::Visitor writer;
    ASSERT_TRUE(terrain.visit("Terrain", writer).has_value());
    const std::string text = *writer.save_ascii_to_string();
    const std::vector<common::testing::Bytes> seeds{*writer.save_binary_to_memory(),
                                                    common::testing::Bytes(text.begin(), text.end())};
    common::testing::FuzzOptions options;
    options.memory_cap = std::size_t{256} << 20;
    options.tokens = {"BlockSize",
                      "vec2u32:4097; 4097>",
                      "vec2u32:4000000000; 3>",
                      "HeightMapSize",
                      "WidthChunks",
                      "<u32:4294967295>",
                      "Length",
                      "Chunks",
                      "Value"};
    const auto read = [&](const common::testing::Bytes& input) {
        auto reader = kv::Visitor::load_from_memory(input);
        if (!reader) return false;
        reader->blackboard.register_object(std::make_shared<script::SerializationContext>());
        reader->blackboard.register_object(std::shared_ptr<kelvane_resource::ResourceManager>(
            std::shared_ptr<kelvane_resource::ResourceManager>{}, &manager()));
        Terrain loaded;
        if (!loaded.visit("Terrain", *reader)) return false;
        EXPECT_TRUE(usable_block_size(loaded.block_size()).has_value());
        // A range whose end lies before its start holds no chunks, as the
        // terrain counts it.
        const auto cells = [](Range<std::int32_t> r) {
            return std::max<std::int64_t>(0, std::int64_t{r.end} - r.start);
        };
        EXPECT_EQ(std::int64_t(loaded.chunks().size()),
                  cells(loaded.width_chunks()) * cells(loaded.length_chunks()));
        std::optional<mesh::LockedSurfaceData> data = mesh::lock_loaded(loaded.geometry().data);
        EXPECT_TRUE(data.has_value());
        if (data) {
            EXPECT_EQ(data->data.vertex_buffer.vertex_count(), loaded.block_size().x * loaded.block_size().y);
        }
        return true;
    };
    const auto report = common::testing::fuzz_reader("terrain", seeds, 600, 20261228, read, options);
    EXPECT_GT(report.accepted, 0u);
}

TEST_F(TerrainSavedForm, OnlyModifiedSettingsAreWritten) {
    const std::vector<std::string> every = {"Version",   "Base",        "HolesEnabled", "Layers",
                                            "ChunkSize", "WidthChunks", "LengthChunks", "HeightMapSize",
                                            "BlockSize", "MaskSize",    "Chunks"};
    const struct {
        const char* what;
        bool inherited;  // every setting follows its model
        bool write_everything;
        std::vector<std::string> written;
    } cases[] = {
        {"set by the builder", false, false, every},
        {"inherited", true, false, {"Version", "Base", "HolesEnabled"}},
        {"inherited, everything asked for", true, true, every},
    };
    for (const auto& c : cases) {
        node::Node node(terrain_of({7, 7}, {0, 1}, {0, 1}));
        if (c.inherited) graph::reset_modified_flags(node, graph::resource_types());
        kv::Visitor writer;
        if (c.write_everything) writer.set_flags(kv::Visitor::WRITE_EVERYTHING);
        ASSERT_TRUE(node.cast_mut<Terrain>()->visit("Terrain", writer).has_value()) << c.what;
        kv::Visitor reader = reader_of(writer);
        auto region = reader.enter_region("Terrain");
        ASSERT_TRUE(region.has_value()) << c.what;
        std::vector<std::string> written;
        for (const kv::Field& field : reader.current_node().fields) written.push_back(field.name);
        for (const std::string_view child : reader.child_region_names()) written.emplace_back(child);
        std::ranges::sort(written);
        std::vector<std::string> expected = c.written;
        std::ranges::sort(expected);
        EXPECT_EQ(written, expected) << c.what;
    }
}

TEST(TerrainRegistry, BothNewKindsAreRegistered) {
    const auto container = new_node_constructor_container();
    std::optional<node::Node> terrain = container->try_create(Terrain::type_uuid());
    ASSERT_TRUE(terrain.has_value());
    EXPECT_TRUE(terrain->cast<Terrain>()->chunks().empty());
    std::optional<node::Node> navmesh = container->try_create(
        kelvane_core::uuid::Uuid::parse("d0ce963c-b50a-4707-bd21-af6dc0d1c668").value());
    ASSERT_TRUE(navmesh.has_value());
    EXPECT_EQ((*navmesh)->type_label(), "navmesh::NavigationalMesh");
}

}  // namespace
}  // namespace kelvane_impl::scene::terrain
