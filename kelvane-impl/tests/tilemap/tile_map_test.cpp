// The tile map node on a recording storage: what each kind of cell pushes,
// the quads' corners and texture pixels, the bounding boxes, the visible
// bounds a camera gives, effects, and the saved form's version.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/sprite_vertex.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/scene/tilemap/tile_map.hpp"
#include "kelvane-impl/tests/support/merging_storage.hpp"
#include "kelvane-impl/tests/support/recording_storage.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::tilemap::tile_map_tests {

namespace kv = kelvane_core::visitor;
using kelvane_core::sstorage::ImmutableString;
using kelvane_core::uuid::Uuid;
using kelvane_impl::testing::MergingStorage;
using kelvane_impl::testing::RecordedTriangles;
using kelvane_impl::testing::RecordingStorage;
using mesh::vertex::SpriteVertex;
using testing::handle;
using tile_source::GridPosition;
using tile_source::TileDefinitionHandle;

// A page of each kind the cells below use: atlas tiles at (0, 0) of 16-pixel
// cells, a freeform tile at (1, 0), nothing at (7, 7).
TileSetResource test_tile_set() {
    auto set = std::make_unique<TileSet>();
    set->pages.emplace(GridPosition(0, 0), testing::atlas_page({{{2, -1}, testing::colored(10)},
                                                                {{0, 0}, testing::colored(20)},
                                                                {{0, -1}, testing::colored(30)}}));
    set->pages.emplace(GridPosition(1, 0), testing::freeform_page({{{1, 1}, testing::colored(40)}}));
    return TileSetResource::new_embedded(std::move(set));
}

TileMapDataResource data_of(std::initializer_list<std::pair<GridPosition, TileDefinitionHandle>> cells) {
    auto map = std::make_unique<data::TileMapData>();
    for (const auto& [cell, held] : cells) testing::put_cell(*map, cell, held);
    return TileMapDataResource::new_embedded(std::move(map));
}

TileMap tile_map(std::optional<TileSetResource> set, std::optional<TileMapDataResource> cells) {
    TileMap map;
    map.tile_set = std::move(set);
    map.tiles = std::move(cells);
    return map;
}

// One vertex of a recorded quad.
struct QuadVertex {
    glm::vec3 position;
    glm::vec2 tex_coord;
    glm::u8vec4 color;
};

std::vector<QuadVertex> vertices_of(const RecordedTriangles& pushed) {
    std::vector<QuadVertex> out;
    const auto& bytes = pushed.geometry.vertex_buffer.raw_data();
    for (std::size_t offset = 0; offset + sizeof(SpriteVertex) <= bytes.size();
         offset += sizeof(SpriteVertex)) {
        SpriteVertex v;
        std::memcpy(&v, bytes.data() + offset, sizeof v);
        out.push_back({v.position, v.tex_coord, v.color});
    }
    return out;
}

class TileMapDrawing : public ::testing::Test {
protected:
    // Draws the map once for an observer at the origin, in `pass`.
    std::vector<const RecordedTriangles*> draw(TileMap& map, const char* pass = "GBuffer",
                                               const kelvane_math::Frustum* frustum = nullptr,
                                               const renderer::ObserverInfo& observer = {}) {
        storage_.clear();
        const ImmutableString pass_name(pass);
        renderer::RenderContext context = storage_.context(graph_, observer, pass_name);
        context.frustum = frustum;
        EXPECT_EQ(map.collect_render_data(context), renderer::RenderControlFlow::Continue);
        return storage_.triangles();
    }

    graph::Graph graph_;
    RecordingStorage storage_;
};

TEST_F(TileMapDrawing, EachKindOfCellDrawsAsItsTileSetSays) {
    const glm::u8vec4 pink(255, 105, 180, 255);
    const struct {
        const char* what;
        TileDefinitionHandle cell;
        bool pushed;
        bool missing;  // in the missing colour with the standard 2D material
        std::uint8_t red;
    } cases[] = {
        {"a page the set lacks", handle({5, 5}, {0, 0}), true, true, 0},
        {"a freeform tile the page lacks", handle({1, 0}, {2, 2}), false, false, 0},
        {"a freeform tile", handle({1, 0}, {1, 1}), true, false, 40},
        {"an atlas tile", handle({0, 0}, {2, -1}), true, false, 10},
        {"an atlas tile above the picture's rows", handle({0, 0}, {0, 0}), true, true, 0},
        {"an atlas tile without data", handle({0, 0}, {3, -1}), false, false, 0},
        {"the empty handle", TileDefinitionHandle::empty(), false, false, 0},
    };
    for (const auto& c : cases) {
        TileMap map = tile_map(test_tile_set(), data_of({}));
        {
            auto cells = map.tiles.get()->data_ref();
            cells.get_mut().content[{0, 0}].at({0, 0}) = c.cell;
        }
        const auto pushed = draw(map);
        ASSERT_EQ(pushed.size(), c.pushed ? 1u : 0u) << c.what;
        if (!c.pushed) continue;
        const auto& quad = *pushed[0];
        EXPECT_EQ(quad.render_path, renderer::RenderPath::Forward) << c.what;
        EXPECT_EQ(quad.layout, std::vector(SpriteVertex::layout().begin(), SpriteVertex::layout().end()))
            << c.what;
        EXPECT_EQ(quad.geometry.geometry_buffer.triangles().size(), 2u) << c.what;
        const auto vertices = vertices_of(quad);
        ASSERT_EQ(vertices.size(), 4u) << c.what;
        EXPECT_EQ(quad.material == kelvane_material::standard_2d().resource, c.missing) << c.what;
        for (const auto& v : vertices)
            EXPECT_EQ(v.color, c.missing ? pink : glm::u8vec4(c.red, 0, 0, 255)) << c.what;
    }
}

TEST_F(TileMapDrawing, AnAtlasTileShowsItsCellsPixelsOnTheMirroredGrid) {
    TileMap map = tile_map(test_tile_set(), data_of({{{0, 0}, handle({0, 0}, {2, -1})}}));
    const auto pushed = draw(map);
    ASSERT_EQ(pushed.size(), 1u);
    const auto vertices = vertices_of(*pushed[0]);
    ASSERT_EQ(vertices.size(), 4u);
    // Right-top, left-top, left-bottom, right-bottom of pixels 32..48, 0..16;
    // grid x runs along the node's negative x axis.
    const glm::vec2 pixels[] = {{48, 0}, {32, 0}, {32, 16}, {48, 16}};
    const glm::vec3 corners[] = {{-1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {-1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i].tex_coord, pixels[i]) << i;
        EXPECT_EQ(vertices[i].position, corners[i]) << i;
    }
    const auto& triangles = pushed[0]->geometry.geometry_buffer.triangles();
    EXPECT_EQ(triangles[0].indices, (std::array<std::uint32_t, 3>{0, 1, 2}));
    EXPECT_EQ(triangles[1].indices, (std::array<std::uint32_t, 3>{2, 3, 0}));
    EXPECT_EQ(pushed[0]->material,
              std::get<tileset::page_source::Atlas>(map.tile_set.get()->data_ref()->page({0, 0})->source)
                  .value.material);
}

TEST_F(TileMapDrawing, WithoutATileSetNothingIsDrawnAndValidationSaysSo) {
    TileMap map = tile_map(std::nullopt, data_of({{{0, 0}, handle({0, 0}, {2, -1})}}));
    EXPECT_TRUE(draw(map).empty());
    const Scene scene;
    const auto valid = map.validate(scene);
    ASSERT_FALSE(valid.has_value());
    EXPECT_EQ(valid.error(), "Tile set resource is not set. Tile map will not be rendered correctly!");
    map.tile_set = std::optional(test_tile_set());
    EXPECT_TRUE(map.validate(scene).has_value());
}

TEST_F(TileMapDrawing, ATileSetStillLoadingDrawsEveryCellMissing) {
    TileMap map = tile_map(TileSetResource(kelvane_resource::UntypedResource::new_pending(
                               Uuid::new_v4(), kelvane_resource::ResourceKind::External)),
                           data_of({{{0, 0}, handle({0, 0}, {2, -1})}, {{1, 0}, handle({1, 0}, {1, 1})}}));
    const auto pushed = draw(map);
    ASSERT_EQ(pushed.size(), 2u);
    for (const auto* quad : pushed) EXPECT_EQ(quad->material, kelvane_material::standard_2d().resource);
}

TEST_F(TileMapDrawing, ShadowPassesAndMissingDataDrawNothing) {
    TileMap map = tile_map(test_tile_set(), data_of({{{0, 0}, handle({0, 0}, {2, -1})}}));
    for (const char* pass : {"DirectionalShadow", "SpotShadow", "PointShadow"})
        EXPECT_TRUE(draw(map, pass).empty());
    EXPECT_EQ(draw(map, "Forward").size(), 1u);
    map.tiles = std::optional<TileMapDataResource>();
    EXPECT_TRUE(draw(map).empty());
}

TEST(TileMapBounds, TheBoxCoversTheCellsOnTheMirroredGrid) {
    TileMap map = tile_map(test_tile_set(),
                           data_of({{{0, 0}, handle({0, 0}, {2, -1})}, {{2, 1}, handle({0, 0}, {2, -1})}}));
    EXPECT_EQ(map.local_bounding_box(),
              kelvane_math::AxisAlignedBoundingBox::from_min_max({-3, 0, 0}, {0, 2, 0}));
    map.base.global_transform = glm::translate(glm::mat4(1.0f), {10.0f, 0.0f, 5.0f});
    EXPECT_EQ(map.world_bounding_box(),
              kelvane_math::AxisAlignedBoundingBox::from_min_max({7, 0, 5}, {10, 2, 5}));

    const kelvane_math::AxisAlignedBoundingBox empty;
    const std::optional<TileMapDataResource> nothing[] = {
        data_of({}), std::nullopt,
        TileMapDataResource(kelvane_resource::UntypedResource::new_pending(
            Uuid::new_v4(), kelvane_resource::ResourceKind::External))};
    for (const auto& cells : nothing) EXPECT_EQ(tile_map(test_tile_set(), cells).local_bounding_box(), empty);
}

// Hides one cell the first time it runs.
class HideOnce final : public TileMapEffect {
public:
    std::string debug() const override { return "HideOnce"; }
    void render_effect(TileMapRenderContext& context) override {
        if (runs_++ == 0) context.hidden_tiles.insert({3, 4});
    }

private:
    int runs_ = 0;
};

// Narrows the drawn cells to one rectangle.
class OnlyRect final : public TileMapEffect {
public:
    std::string debug() const override { return "OnlyRect"; }
    void render_effect(TileMapRenderContext& context) override {
        context.visible_bounds = TileRect{{0, 0}, {2, 1}};
    }
};

// Draws one extra cell after the map.
class DrawExtra final : public TileMapEffect {
public:
    std::string debug() const override { return "DrawExtra"; }
    void render_effect(TileMapRenderContext& context) override {
        context.draw_tile({-9, -9}, TileDefinitionHandle{{5, 5}, {0, 0}});
    }
};

TEST_F(TileMapDrawing, EffectsHideNarrowAndAdd) {
    const TileDefinitionHandle tile = handle({0, 0}, {2, -1});
    TileMap map = tile_map(test_tile_set(), data_of({{{3, 4}, tile}, {{0, 0}, tile}, {{1, 0}, tile}}));
    map.before_effects.push_back(share_effect(std::make_unique<HideOnce>()));
    EXPECT_EQ(draw(map).size(), 2u) << "(3, 4) hidden";
    EXPECT_EQ(draw(map).size(), 3u) << "the next draw starts with nothing hidden";

    map.before_effects = {share_effect(std::make_unique<OnlyRect>())};
    map.after_effects = {share_effect(std::make_unique<DrawExtra>())};
    const auto pushed = draw(map);
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_EQ(pushed[2]->material, kelvane_material::standard_2d().resource) << "the extra cell comes last";
    // The copy shares its effects.
    TileMap copy = map;
    EXPECT_EQ(copy.after_effects[0], map.after_effects[0]);
}

TEST_F(TileMapDrawing, ACameraLookingDownDrawsOnlyTheCellsInItsView) {
    auto big = std::make_unique<data::TileMapData>();
    const TileDefinitionHandle tile = handle({0, 0}, {2, -1});
    for (int cx = 0; cx < 1024; cx += 16) {
        for (int cy = 0; cy < 1024; cy += 16) big->content[{cx, cy}].cells.fill(tile);
    }
    TileMap map = tile_map(test_tile_set(), TileMapDataResource::new_embedded(std::move(big)));
    // 20 above cell (512, 512) with a 90° view: the view's square on the
    // map runs 20 either way from the centre, x mirrored.
    const glm::vec3 eye(-512.5f, 512.5f, 20.0f);
    const glm::mat4 view = glm::lookAt(eye, eye - glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
    const auto frustum = kelvane_math::Frustum::from_view_projection_matrix(projection * view);
    ASSERT_TRUE(frustum.has_value());
    renderer::ObserverInfo observer;
    observer.view_matrix = view;
    const auto pushed = draw(map, "GBuffer", &*frustum, observer);
    // Grid x and y from 492.5 to 532.5: cells 492 to 532 on both axes.
    EXPECT_EQ(pushed.size(), 41u * 41u);
    for (const auto* quad : pushed) {
        for (const auto& v : vertices_of(*quad)) {
            ASSERT_LE(std::abs(v.position.x - eye.x), 21.5f);
            ASSERT_LE(std::abs(v.position.y - eye.y), 21.5f);
        }
    }
}

TEST_F(TileMapDrawing, AFrustumWhoseEdgesMissThePlaneDrawsEveryCell) {
    const TileDefinitionHandle tile = handle({0, 0}, {2, -1});
    TileMap map = tile_map(test_tile_set(), data_of({{{0, 0}, tile}, {{40, 3}, tile}, {{-7, 90}, tile}}));
    map.base.frustum_culling = false;
    // Looking along +y from above the plane: the upper edges never reach it.
    const glm::vec3 eye(0.0f, 0.0f, 5.0f);
    const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
    const auto frustum = kelvane_math::Frustum::from_view_projection_matrix(
        glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f) * view);
    ASSERT_TRUE(frustum.has_value());
    EXPECT_FALSE(
        visible_bounds_of(*frustum, map.base.global_transform, map.tile_map_transform()).has_value());
    EXPECT_EQ(draw(map, "GBuffer", &*frustum).size(), 3u);
}

TEST(TileMapDrawingCost, ASecondDrawAllocatesNothingPerCell) {
    graph::Graph graph;
    const renderer::ObserverInfo observer;
    const ImmutableString pass("Forward");
    const auto allocations_of_second_draw = [&](int side) {
        auto cells = std::make_unique<data::TileMapData>();
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y)
                testing::put_cell(*cells, {x, y}, handle({0, 0}, {(x + y) % 2 == 0 ? 2 : 0, -1}));
        }
        TileMap map = tile_map(test_tile_set(), TileMapDataResource::new_embedded(std::move(cells)));
        MergingStorage storage;
        renderer::cache::DynamicSurfaceCache cache;
        renderer::RenderContext context{observer, storage, graph, pass, cache};
        map.collect_render_data(context);  // grows the storage's batches
        storage.start_frame();
        const std::uint64_t before = common::testing::allocations_made_on_this_thread();
        map.collect_render_data(context);
        const std::uint64_t made = common::testing::allocations_made_on_this_thread() - before;
        EXPECT_EQ(storage.batches().size(), 1u) << "one atlas, one material";
        return made;
    };
    EXPECT_EQ(allocations_of_second_draw(64), allocations_of_second_draw(2));
}

TEST(TileMapSaving, AnotherVersionIsRefused) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Map");
        testing::put(writer, "Version", std::uint8_t{1});
        TileMap written;
        ASSERT_TRUE(written.base.visit("Base", writer).has_value());
    }
    kv::Visitor reader = testing::reader_of(writer);
    TileMap map;
    const auto result = map.visit("Map", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().to_string().find("Unknown version"), std::string::npos)
        << result.error().to_string();
}

TEST(TileMapSaving, ReadsBackItsPropertiesAndEmbeddedCells) {
    TileMap saved = tile_map(std::nullopt, data_of({{{3, -20}, handle({0, 0}, {2, -1})}}));
    saved.tile_scale = glm::vec2(2.0f, 0.5f);
    kv::Visitor writer;
    ASSERT_TRUE(saved.visit("Map", writer).has_value());
    kv::Visitor reader = testing::reader_of(writer);
    kelvane_resource::ResourceManager manager(
        std::make_shared<kelvane_core::task::TaskPool>(1, "tile-map-saving"));
    brush::register_constructors(*manager.state()->constructors()->safe_lock());
    reader.blackboard.register_object(std::make_shared<kelvane_resource::ResourceManager>(manager));
    TileMap read;
    const auto result = read.visit("Map", reader);
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    EXPECT_EQ(read.tile_scale.get(), glm::vec2(2.0f, 0.5f));
    EXPECT_FALSE(read.tile_set.get().has_value());
    ASSERT_TRUE(read.tiles.get().has_value());
    EXPECT_EQ(read.tiles.get()->data_ref()->content, saved.tiles.get()->data_ref()->content);
}

TEST(TileMapRegistration, TheNamedVariantMakesAMapWithEmptyEmbeddedCells) {
    const node::GraphNodeConstructor constructor = TileMap::constructor();
    EXPECT_EQ(constructor.group, "2D");
    ASSERT_EQ(constructor.variants.size(), 1u);
    EXPECT_EQ(constructor.variants[0].name, "Tile Map");
    const node::Node made = constructor.variants[0].constructor();
    const auto* map = made.cast<TileMap>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->base.name(), "Tile Map");
    ASSERT_TRUE(map->tiles.get().has_value());
    EXPECT_TRUE(map->tiles.get()->data_ref()->content.empty());
    EXPECT_EQ(map->tiles.get()->untyped.kind(), kelvane_resource::ResourceKind::Embedded);
    EXPECT_TRUE(map->tile_scale.is_modified());
}

}  // namespace kelvane_impl::scene::tilemap::tile_map_tests
