// The geometry buffer on a real GL context (a private Xvfb with Mesa): a
// refused creation gives its GPU memory back; three standard cubes on a
// ground fill the channels as their golden pictures show, with the decal
// mask and the depth checked pixel by pixel; and GPU occlusion culling skips
// what a wall hides, keeps a box the camera stands in, draws all again from
// another cell, never hides an object that found no place in its tile, and
// reads the last rows of a 1080-line frame the right way up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/render_data.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/gbuffer_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-impl/tests/support/refusing_server.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
using gbuffer_testing::Box;
using gbuffer_testing::BoxScene;
using gbuffer_testing::NodeHandle;
using kelvane_core::color::Color;

class GBufferGl : public testing::BuiltInGlTest {
protected:
    void SetUp() override {
        testing::BuiltInGlTest::SetUp();
        if (!server) return;
        allocator.emplace(cache::UniformMemoryAllocator::for_capabilities(server->capabilities()));
    }

    std::optional<GBuffer> make_gbuffer(std::uint32_t w, std::uint32_t h) {
        auto made = GBuffer::create(*server, w, h);
        EXPECT_TRUE(made.has_value()) << made.error();
        if (!made) return std::nullopt;
        return std::move(*made);
    }

    // One frame's fill, waited for so that a read-back it schedules is ready
    // at the next fill.
    kg::RenderPassStatistics frame(GBuffer& gbuffer, BoxScene& scene, const ObserverInfo& observer) {
        const bundle::RenderDataBundleStorage storage = scene.storage(observer);
        allocator->clear();
        const GBufferFillContext context{*server,    observer, geometry,    storage,   textures,   shaders,
                                         *resources, quality,  scene.graph, *uniforms, *allocator, manager};
        const auto stats = gbuffer.fill(context);
        EXPECT_TRUE(stats.has_value()) << stats.error();
        server->finish();
        return stats.value_or(kg::RenderPassStatistics{});
    }

    std::optional<cache::UniformMemoryAllocator> allocator;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::GeometryCache geometry;
    cache::ShaderCache shaders;
    QualitySettings quality;
};

TEST_F(GBufferGl, ARefusedCreationGivesItsMemoryBack) {
    if (!server) GTEST_SKIP();
    NoPerViewState none;
    const kg::ServerMemoryUsage before = server->memory_usage();
    std::size_t total = 0;
    {
        kelvane_impl::testing::NthRefusingServer counting(*server, 0);
        const auto made = RenderDataContainer::create(counting, {40.0f, 24.0f}, false, none, quality);
        ASSERT_TRUE(made.has_value()) << made.error();
        EXPECT_GT(server->memory_usage().texture_bytes, before.texture_bytes) << "the buffers are counted";
        total = counting.creations;
    }
    EXPECT_EQ(server->memory_usage(), before);
    for (std::size_t n = 1; n <= total; ++n) {
        kelvane_impl::testing::NthRefusingServer refusing(*server, n);
        ASSERT_FALSE(RenderDataContainer::create(refusing, {40.0f, 24.0f}, false, none, quality).has_value());
        EXPECT_EQ(server->memory_usage(), before) << "refused at creation " << n;
    }
}

// ---- the fill ----

// RGB10A2 texels as four bytes each.
std::vector<std::uint8_t> rgb10a2_as_rgba8(const std::vector<std::uint8_t>& packed) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 4 <= packed.size(); i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, packed.data() + i, 4);
        for (int c = 0; c < 3; ++c)
            out.push_back(static_cast<std::uint8_t>(((word >> (10 * c)) & 1023u) * 255u / 1023u));
        out.push_back(static_cast<std::uint8_t>((word >> 30) * 85u));
    }
    return out;
}

// The window depth at which the pixel's centre sees the plane y = `plane`.
float depth_of_plane(const glm::mat4& view_projection, float x, float y, float w, float h, float plane) {
    const glm::mat4 inverse = glm::inverse(view_projection);
    const glm::vec2 ndc((x + 0.5f) / w * 2.0f - 1.0f, (y + 0.5f) / h * 2.0f - 1.0f);
    glm::vec4 near = inverse * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 far = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    const glm::vec3 a = glm::vec3(near) / near.w;
    const glm::vec3 b = glm::vec3(far) / far.w;
    const float t = (plane - a.y) / (b.y - a.y);
    const glm::vec4 clip = view_projection * glm::vec4(a + (b - a) * t, 1.0f);
    return clip.z / clip.w * 0.5f + 0.5f;
}

TEST_F(GBufferGl, ThreeCubesOnAGroundFillEveryChannel) {
    if (!server) GTEST_SKIP();
    constexpr std::uint32_t w = 128;
    constexpr std::uint32_t h = 96;
    auto gbuffer = make_gbuffer(w, h);
    ASSERT_TRUE(gbuffer);
    BoxScene scene;
    const float ground_top = -0.5f;
    scene.add({{0.0f, -0.75f, 0.0f}, {12.0f, 0.5f, 10.0f}, {150, 150, 140, 255}});
    const Color colors[] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {50, 80, 230, 255}};
    for (int i = 0; i < 3; ++i) {
        scene.add(
            {{2.2f * float(i - 1), 0.25f, 0.0f}, glm::vec3(1.5f), colors[i], RenderPath::Deferred, 35.0f});
    }
    // A forward box right before the camera: not part of the geometry buffer.
    scene.add({{0.0f, 1.8f, 4.0f}, glm::vec3(1.0f), {255, 255, 0, 255}, RenderPath::Forward});
    const ObserverInfo camera =
        gbuffer_testing::perspective_observer({0.0f, 2.5f, 6.0f}, {0.0f, 0.0f, 0.0f}, float(w) / float(h));
    const kg::RenderPassStatistics stats = frame(*gbuffer, scene, camera);
    EXPECT_EQ(stats.draw_calls, 4u);
    EXPECT_EQ(stats.triangles_rendered, 48u);

    const auto& target = gbuffer->gbuffer_frame;
    const auto diffuse = *target->read_pixels(kg::ReadTarget::color(0));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("gbuffer_fill_diffuse", diffuse, w, h));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(
        "gbuffer_fill_normal", rgb10a2_as_rgba8(*target->read_pixels(kg::ReadTarget::color(1))), w, h));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(
        "gbuffer_fill_ambient", rgb10a2_as_rgba8(*target->read_pixels(kg::ReadTarget::color(2))), w, h));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(
        "gbuffer_fill_material", *target->read_pixels(kg::ReadTarget::color(3)), w, h));

    const auto mask = *target->read_pixels(kg::ReadTarget::color(4));
    const auto depth_stencil = *target->read_pixels(kg::ReadTarget::depth());
    ASSERT_EQ(mask.size(), std::size_t(w * h));
    ASSERT_EQ(depth_stencil.size(), std::size_t(w * h * 4));
    std::size_t empty = 0;
    for (std::size_t p = 0; p < mask.size(); ++p) {
        std::uint32_t packed = 0;
        std::memcpy(&packed, &depth_stencil[p * 4], 4);
        const bool drawn = diffuse[4 * p + 3] != 0;
        if (drawn) {
            ASSERT_EQ(mask[p], 3u) << p;
            ASSERT_LT(packed >> 8, 0xFFFFFFu) << p;
            continue;
        }
        ++empty;
        ASSERT_EQ(mask[p], 0u) << p;
        ASSERT_EQ(std::memcmp(&diffuse[4 * p], "\0\0\0\0", 4), 0) << p;
        ASSERT_EQ(packed, 0xFFFFFF00u) << "depth 1.0 and stencil 0 at " << p;
    }
    EXPECT_GT(empty, std::size_t(w * h / 10)) << "the sky above the ground stays empty";
    // The lowest rows see only the ground: their depth is the plane's.
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t packed = 0;
            std::memcpy(&packed, &depth_stencil[(y * w + x) * 4], 4);
            const float depth = float(packed >> 8) / float(0xFFFFFF);
            ASSERT_NEAR(depth,
                        depth_of_plane(camera.view_projection_matrix, float(x), float(y), w, h, ground_top),
                        1e-5f)
                << x << ", " << y;
        }
    }
}

// ---- occlusion culling ----

TEST_F(GBufferGl, AWallHidesTheCubesBehindItFromTheSecondTestOn) {
    if (!server) GTEST_SKIP();
    quality.use_occlusion_culling = true;
    auto gbuffer = make_gbuffer(128, 96);
    ASSERT_TRUE(gbuffer);
    BoxScene scene;
    // The wall covers the left half of the view; cubes behind it on both sides.
    scene.add({{-4.0f, 0.0f, 0.0f}, {8.0f, 12.0f, 0.2f}});
    std::size_t beside_the_wall = 0;
    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 5; ++row) {
            const float x = -3.5f + float(column);
            scene.add({{x, -2.0f + float(row), -4.0f}, glm::vec3(0.4f), {80, 160, 220, 255}});
            beside_the_wall += x > 0.0f ? 1 : 0;
        }
    }
    const std::size_t all = scene.nodes.size();
    ASSERT_EQ(all, 41u);
    const ObserverInfo camera =
        gbuffer_testing::perspective_observer({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, 128.0f / 96.0f);

    // No map for the cell yet: the first test queues nothing and only makes
    // it, the second tests everything, and its answer culls.
    EXPECT_EQ(frame(*gbuffer, scene, camera).draw_calls, all);
    EXPECT_TRUE(gbuffer->occlusion_tester.objects().empty());
    EXPECT_EQ(frame(*gbuffer, scene, camera).draw_calls, all);
    EXPECT_EQ(gbuffer->occlusion_tester.objects().size(), all);
    EXPECT_EQ(gbuffer->occlusion_tester.objects()[0], scene.nodes[0]) << "the wall is nearest";
    EXPECT_EQ(frame(*gbuffer, scene, camera).draw_calls, 1 + beside_the_wall);
    EXPECT_EQ(frame(*gbuffer, scene, camera).draw_calls, 1 + beside_the_wall) << "the verdicts hold";

    // One unit to the side is another cell, tested afresh.
    const ObserverInfo moved =
        gbuffer_testing::perspective_observer({1.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 0.0f}, 128.0f / 96.0f);
    EXPECT_EQ(frame(*gbuffer, scene, moved).draw_calls, all);
}

TEST_F(GBufferGl, ACameraInsideABoxKeepsDrawingIt) {
    if (!server) GTEST_SKIP();
    quality.use_occlusion_culling = true;
    auto gbuffer = make_gbuffer(128, 96);
    ASSERT_TRUE(gbuffer);
    BoxScene scene;
    scene.add({{0.0f, 0.0f, 0.0f}, glm::vec3(30.0f)});  // seen from inside: only back faces
    scene.add({{0.0f, 0.0f, -5.0f}, glm::vec3(1.0f)});
    const ObserverInfo camera =
        gbuffer_testing::perspective_observer({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 128.0f / 96.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frame(*gbuffer, scene, camera).draw_calls, 2u) << "frame " << i;
}

TEST_F(GBufferGl, ThirtyThreeCubesInOneTileAreAllDrawn) {
    if (!server) GTEST_SKIP();
    quality.use_occlusion_culling = true;
    auto gbuffer = make_gbuffer(128, 96);
    ASSERT_TRUE(gbuffer);
    BoxScene scene;
    // 2 × 2-pixel cubes side by side inside the tile of pixels x 64..79,
    // y 32..47 from the top (world y 48..64 from the bottom).
    for (int i = 0; i < 33; ++i) {
        const float x = 66.0f + 2.5f * float(i % 6);
        const float y = 49.5f + 2.5f * float(i / 6);
        scene.add({{x, y, 0.0f}, {2.0f, 2.0f, 2.0f}});
    }
    const ObserverInfo camera = gbuffer_testing::pixel_observer(128.0f, 96.0f);
    // Frame 1 makes the cell's map, frame 2 tests all 33 and frame 3 reads
    // the verdicts of the 32 that found a place.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(*gbuffer, scene, camera).draw_calls, 33u) << "frame " << i;
    const occlusion::NodeVisibilityMap* cell =
        gbuffer->occlusion_tester.grid_cache().cell(camera.observer_position);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->size(), 32u) << "the cube without a place has no verdict";
    for (const auto& [node, visible] : *cell) EXPECT_TRUE(visible);
    ASSERT_EQ(gbuffer->occlusion_tester.objects().size(), 1u) << "frame 3 tests the one left over";
    const NodeHandle left_over = gbuffer->occlusion_tester.objects()[0];
    EXPECT_FALSE(cell->contains(left_over));

    // Alone in its tile now, it is seen like the others.
    EXPECT_EQ(frame(*gbuffer, scene, camera).draw_calls, 33u);
    cell = gbuffer->occlusion_tester.grid_cache().cell(camera.observer_position);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->size(), 33u);
    EXPECT_EQ(cell->at(left_over), true);
}

TEST_F(GBufferGl, ABoxSeenOnlyInTheLastRowsOfATallFrameIsFoundVisible) {
    if (!server) GTEST_SKIP();
    quality.use_occlusion_culling = true;
    auto gbuffer = make_gbuffer(1920, 1080);
    ASSERT_TRUE(gbuffer);
    BoxScene scene;
    // Rows 1072..1079 from the top are world y 0..8: the bottom tile row.
    const NodeHandle low = scene.add({{300.0f, 4.0f, 0.0f}, {40.0f, 6.0f, 2.0f}});
    // Behind a wall in the middle.
    scene.add({{900.0f, 500.0f, 2.0f}, {200.0f, 200.0f, 1.0f}});
    const NodeHandle hidden = scene.add({{900.0f, 500.0f, -2.0f}, {40.0f, 40.0f, 2.0f}});
    const ObserverInfo camera = gbuffer_testing::pixel_observer(1920.0f, 1080.0f);
    frame(*gbuffer, scene, camera);
    frame(*gbuffer, scene, camera);  // tests all three, the low box nearest
    ASSERT_EQ(gbuffer->occlusion_tester.objects().size(), 3u);
    ASSERT_EQ(gbuffer->occlusion_tester.objects()[0], low);

    // The reduction as the read-back gets it: 121 × 68 = 8228 values, rows
    // bottom-up, so the first row is the bottom tile row. The low box is
    // alone (slot 0) in the tiles of its pixels 280..319, 17..19 of that row;
    // the rightmost column of tiles holds no pixel and reduces to 0.
    const auto reduced =
        gbuffer->occlusion_tester.optimizer().frame_buffer->read_pixels(kg::ReadTarget::color(0));
    ASSERT_TRUE(reduced.has_value());
    ASSERT_EQ(reduced->size(), 8228u * 4u);
    const auto value = [&](std::size_t column, std::size_t row_from_bottom) {
        std::uint32_t v = 0;
        std::memcpy(&v, reduced->data() + (row_from_bottom * 121 + column) * 4, 4);
        return v;
    };
    for (std::size_t column = 17; column <= 19; ++column) EXPECT_EQ(value(column, 0), 1u) << column;
    EXPECT_EQ(value(16, 0), 0u);
    EXPECT_EQ(value(18, 1), 0u) << "the tile row above sees nothing";
    for (std::size_t row = 0; row < 68; ++row) EXPECT_EQ(value(120, row), 0u) << row;

    frame(*gbuffer, scene, camera);
    const occlusion::NodeVisibilityMap* cell =
        gbuffer->occlusion_tester.grid_cache().cell(camera.observer_position);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->at(low), true);
    EXPECT_EQ(cell->at(hidden), false);
    EXPECT_EQ(frame(*gbuffer, scene, camera).draw_calls, 2u);
}

}  // namespace
}  // namespace kelvane_impl::renderer
