// The geometry-buffer fill on the recording server: its debug scopes, what
// it draws and counts, and the occlusion test's round trip with scripted
// read-backs: which objects a test queues and in what order, how they are
// listed in tiles (also from behind the camera), and which instances later
// fills skip.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/gbuffer_support.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
using cache::testing::recorded;
using cache::testing::RecordingServer;
using gbuffer_testing::Box;
using gbuffer_testing::BoxScene;
using gbuffer_testing::NodeHandle;

class GBufferFillRecording : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = RendererResources::create(*server);
        ASSERT_TRUE(made.has_value()) << made.error();
        resources.emplace(std::move(*made));
        auto gbuffer_made = GBuffer::create(*server, 128, 96);
        ASSERT_TRUE(gbuffer_made.has_value()) << gbuffer_made.error();
        gbuffer.emplace(std::move(*gbuffer_made));
        server->events.clear();
    }

    kg::GpuResult<kg::RenderPassStatistics> fill(BoxScene& scene, const ObserverInfo& observer) {
        const bundle::RenderDataBundleStorage storage = scene.storage(observer);
        allocator.clear();
        const GBufferFillContext context{*server,    observer, geometry,    storage,  textures,  shaders,
                                         *resources, quality,  scene.graph, uniforms, allocator, manager};
        return gbuffer->fill(context);
    }

    RecordingServer::FrameBuffer& gbuffer_frame() {
        return recorded<RecordingServer::FrameBuffer>(gbuffer->gbuffer_frame);
    }
    RecordingServer::FrameBuffer& visibility_frame() {
        return recorded<RecordingServer::FrameBuffer>(gbuffer->occlusion_tester.frame_buffer());
    }
    RecordingServer::ReadBuffer& read_back() {
        return recorded<RecordingServer::ReadBuffer>(gbuffer->occlusion_tester.optimizer().read_buffer);
    }

    // The read-back of the tiles, rows bottom-up as the GPU gives them, in
    // which each tile sets the bits of the listed objects `seen` picks.
    std::vector<std::uint8_t> answer(const std::function<bool(NodeHandle)>& seen) const {
        const occlusion::OcclusionTester& tester = gbuffer->occlusion_tester;
        const std::size_t across = tester.tiles_across();
        const std::size_t down = tester.tiles_down();
        std::vector<std::uint8_t> bytes(across * down * 4, 0);
        for (std::size_t ty = 0; ty < down; ++ty) {
            for (std::size_t tx = 0; tx < across; ++tx) {
                const std::size_t tile = ty * across + tx;
                std::uint32_t mask = 0;
                for (std::uint32_t slot = 0; slot < tester.tiles().count(tile); ++slot) {
                    if (seen(tester.objects()[tester.tiles().object(tile, slot)])) mask |= 1u << slot;
                }
                std::memcpy(&bytes[((down - 1 - ty) * across + tx) * 4], &mask, 4);
            }
        }
        return bytes;
    }

    std::shared_ptr<RecordingServer> server = std::make_shared<RecordingServer>();
    std::optional<RendererResources> resources;
    std::optional<GBuffer> gbuffer;
    cache::UniformBufferCache uniforms{server};
    cache::UniformMemoryAllocator allocator =
        cache::UniformMemoryAllocator::for_capabilities(server->capabilities());
    cache::GeometryCache geometry;
    cache::TextureCache textures;
    cache::ShaderCache shaders;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    QualitySettings quality;
};

const ObserverInfo fill_camera = gbuffer_testing::perspective_observer({0, 0, 0}, {0, 0, -1}, 128.0f / 96.0f);

TEST_F(GBufferFillRecording, WithoutCullingDrawsEveryDeferredInstanceInItsScopeAndTestsNothing) {
    BoxScene scene;
    scene.add({{-1, 0, -5}, glm::vec3(1)});
    scene.add({{1, 0, -5}, glm::vec3(1)});
    scene.add({{0, 1, -6}, glm::vec3(1)});
    scene.add({{0, 0, -4}, glm::vec3(1), {0, 0, 255, 128}, RenderPath::Forward});
    const auto stats = fill(scene, fill_camera);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(server->events, (std::vector<std::string>{"push GBuffer", "pop GBuffer"}));
    EXPECT_EQ(stats->draw_calls, 3u) << "the forward box is not drawn";
    EXPECT_EQ(stats->triangles_rendered, 36u);
    EXPECT_EQ(gbuffer_frame().draws.size(), stats->draw_calls) << "the statistics are the draws";
    EXPECT_EQ(gbuffer_frame().clears, 1u);
    EXPECT_EQ(read_back().scheduled, 0u);
    EXPECT_EQ(gbuffer_frame().blits, 0u) << "no depth copied for a test";
    EXPECT_TRUE(gbuffer->occlusion_tester.objects().empty());
}

TEST_F(GBufferFillRecording, CullingTestsEveryInstanceAndLaterSkipsWhatItsCellFoundHidden) {
    quality.use_occlusion_culling = true;
    BoxScene scene;
    const NodeHandle near = scene.add({{-1, 0, -5}, glm::vec3(1)});
    const NodeHandle far = scene.add({{1, 0, -9}, glm::vec3(1)});
    const NodeHandle forward = scene.add({{0, 0, -6}, glm::vec3(1), {0, 0, 255, 128}, RenderPath::Forward});
    const NodeHandle behind = scene.add({{0, 0, 2}, glm::vec3(1)});
    const std::size_t deferred = 3;

    // Frame 1: the camera's cell has no map, so everything is drawn and the
    // test queues nothing; its (empty) answer is awaited.
    auto stats = fill(scene, fill_camera);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(server->events,
              (std::vector<std::string>{"push GBuffer", "push VisibilityTest", "push VisibilityOptimizer",
                                        "pop VisibilityOptimizer", "pop VisibilityTest", "pop GBuffer"}));
    EXPECT_EQ(stats->draw_calls, deferred);
    EXPECT_TRUE(gbuffer->occlusion_tester.objects().empty());
    EXPECT_EQ(gbuffer_frame().blits, 1u) << "the scene depth is copied into the tester";
    EXPECT_EQ(visibility_frame().draw_count, 0u) << "no box to draw";
    EXPECT_EQ(read_back().scheduled, 1u);

    // Frame 2: the answer has not come; no second test is started.
    stats = fill(scene, fill_camera);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, deferred);
    EXPECT_EQ(read_back().scheduled, 1u);
    EXPECT_EQ(gbuffer_frame().blits, 1u);

    // Frame 3: the empty answer makes the cell's map; still everything is
    // drawn, and now every instance's node is queued, forward ones too,
    // nearest first.
    read_back().answer = answer([](NodeHandle) { return false; });
    stats = fill(scene, fill_camera);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, deferred);
    ASSERT_NE(gbuffer->occlusion_tester.grid_cache().cell(fill_camera.observer_position), nullptr);
    const std::vector<NodeHandle> queued(gbuffer->occlusion_tester.objects().begin(),
                                         gbuffer->occlusion_tester.objects().end());
    EXPECT_EQ(queued, (std::vector<NodeHandle>{behind, near, forward, far}));
    EXPECT_EQ(visibility_frame().instance_counts, (std::vector<std::size_t>{4})) << "one instanced draw";
    EXPECT_EQ(gbuffer->occlusion_tester.matrix_storage().matrices.size(), 4u);
    // Each object is listed in some tile; the box behind the camera lands
    // on the screen's tiles like the others.
    const occlusion::TileBuffer& tiles = gbuffer->occlusion_tester.tiles();
    std::vector<std::size_t> listings(4, 0);
    for (std::size_t tile = 0; tile < tiles.tiles_across() * tiles.tiles_down(); ++tile) {
        for (std::uint32_t slot = 0; slot < tiles.count(tile); ++slot)
            ++listings.at(tiles.object(tile, slot));
    }
    for (std::size_t i = 0; i < 4; ++i) EXPECT_GT(listings[i], 0u) << "object " << i;
    EXPECT_EQ(read_back().scheduled, 2u);

    // Frame 4: only the near box was seen; the others are skipped from this
    // cell on (the forward one was never drawn here anyway).
    read_back().answer = answer([&](NodeHandle node) { return node == near; });
    stats = fill(scene, fill_camera);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, 1u);
    const occlusion::NodeVisibilityMap* cell =
        gbuffer->occlusion_tester.grid_cache().cell(fill_camera.observer_position);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->at(near), true);
    EXPECT_EQ(cell->at(far), false);
    EXPECT_EQ(cell->at(behind), false);
    // The next test re-tests only what has no visible verdict.
    EXPECT_EQ(gbuffer->occlusion_tester.objects().size(), 3u);

    // 0.6 units along x rounds into the next cell: all drawn again.
    ObserverInfo moved = fill_camera;
    moved.observer_position.x += 0.6f;
    stats = fill(scene, moved);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, deferred);
}

TEST_F(GBufferFillRecording, ABoxAroundTheCameraIsAlwaysVisibleFromInside) {
    quality.use_occlusion_culling = true;
    BoxScene scene;
    const NodeHandle room = scene.add({{0, 0, 0}, glm::vec3(6)});
    const NodeHandle cube = scene.add({{0, 0, -2}, glm::vec3(1)});
    for (int frame = 0; frame < 3; ++frame) {
        read_back().answer = answer([](NodeHandle) { return false; });  // nothing seen at all
        ASSERT_TRUE(fill(scene, fill_camera).has_value());
    }
    const occlusion::NodeVisibilityMap* cell =
        gbuffer->occlusion_tester.grid_cache().cell(fill_camera.observer_position);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->at(room), true) << "its faces are behind the camera";
    EXPECT_EQ(cell->at(cube), false);
}

// 33 cubes of 2 × 2 pixels inside the tile of pixels x 64..79, y 32..47
// from the top, seen by a view where a world unit is a pixel: the 32 nearest
// fill that tile's list, nothing else is listed anywhere, and the one left
// over gets no verdict, so it stays drawn.
TEST_F(GBufferFillRecording, ThirtyThreeCubesInOneTileFillItsListAndTheOneLeftOverStaysDrawn) {
    quality.use_occlusion_culling = true;
    BoxScene scene;
    for (int i = 0; i < 33; ++i) {
        scene.add({{66.0f + 2.5f * float(i % 6), 49.5f + 2.5f * float(i / 6), 0.0f}, glm::vec3(2.0f)});
    }
    const ObserverInfo camera = gbuffer_testing::pixel_observer(128.0f, 96.0f);
    ASSERT_TRUE(fill(scene, camera).has_value());
    read_back().answer = answer([](NodeHandle) { return false; });
    ASSERT_TRUE(fill(scene, camera).has_value());  // makes the cell's map and queues all 33
    const occlusion::OcclusionTester& tester = gbuffer->occlusion_tester;
    ASSERT_EQ(tester.objects().size(), 33u);

    const std::size_t crowded = 2 * tester.tiles_across() + 4;
    const occlusion::TileBuffer& tiles = tester.tiles();
    for (std::size_t tile = 0; tile < tiles.tiles_across() * tiles.tiles_down(); ++tile)
        EXPECT_EQ(tiles.count(tile), tile == crowded ? 32u : 0u) << "tile " << tile;
    for (std::uint32_t slot = 0; slot < 32; ++slot)
        EXPECT_EQ(tiles.object(crowded, slot), slot) << "nearest first";
    const NodeHandle left_over = tester.objects()[32];

    read_back().answer = answer([](NodeHandle) { return true; });
    const auto stats = fill(scene, camera);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, 33u);
    const occlusion::NodeVisibilityMap* cell = tester.grid_cache().cell(camera.observer_position);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->size(), 32u);
    EXPECT_FALSE(cell->contains(left_over)) << "no place, no verdict";
    for (const auto& [node, visible] : *cell) EXPECT_TRUE(visible);
    EXPECT_EQ(std::vector<NodeHandle>(tester.objects().begin(), tester.objects().end()),
              std::vector<NodeHandle>{left_over})
        << "the next test tries it again, alone in the tile";
}

}  // namespace
}  // namespace kelvane_impl::renderer
