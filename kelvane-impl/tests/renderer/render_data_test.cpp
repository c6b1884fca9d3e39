// Making a view's buffers without a GPU: every texture and frame buffer of
// the container, its geometry buffer and occlusion tester, with names,
// pixel kinds, sizes and attachments in the order they are made; refusals at
// any point; the per-view state the stages are asked for; the quality
// defaults, the shadow fade and the viewport matrix.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/vec4.hpp>

#include "common/panic.hpp"
#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/render_data.hpp"
#include "kelvane-impl/tests/support/refusing_server.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
using kelvane_graphics::testing::RecordingServer;
using kelvane_impl::testing::NthRefusingServer;

// The per-view state a renderer's stages would make, written into the
// server's creation log so that its place among the GPU objects shows.
class LoggingPerViewState final : public PerViewStateFactory {
public:
    explicit LoggingPerViewState(std::vector<std::string>& log) : log_(log) {}

    // The make whose name this is fails with "stage refused".
    std::string refuse;

    GpuResult<PerViewStateBox> make_dof_frame_buffers(GraphicsServer&, std::uint32_t w,
                                                      std::uint32_t h) override {
        return made(fmt::format("dof_frame_buffers {}x{}", w, h));
    }
    GpuResult<PerViewStateBox> make_irradiance_convolution(GraphicsServer&) override {
        return made("irradiance_convolution");
    }
    GpuResult<PerViewStateBox> make_ssao_renderer(GraphicsServer&, std::uint32_t w, std::uint32_t h,
                                                  float radius) override {
        return made(fmt::format("ssao_renderer {}x{} radius {}", w, h, radius));
    }
    GpuResult<PerViewStateBox> make_hdr_renderer(std::uint32_t w, std::uint32_t h, GraphicsServer&) override {
        return made(fmt::format("hdr_renderer {}x{}", w, h));
    }

private:
    class Made final : public PerViewState {};

    GpuResult<PerViewStateBox> made(std::string what) {
        if (!refuse.empty() && what.starts_with(refuse)) {
            return std::unexpected(kg::FrameworkError::custom("stage refused"));
        }
        log_.push_back("per-view " + what);
        return std::make_unique<Made>();
    }

    std::vector<std::string>& log_;
};

std::string texture_name_of(const RecordingServer& server, const kg::GpuTexture& texture) {
    for (const auto& recorded : server.textures) {
        if (recorded.object.lock() == texture) return recorded.name;
    }
    return "?";
}

std::string attachment_description(const RecordingServer& server, const kg::testing::RecordedAttachment& a) {
    const bool plain = a.level == 0 && !a.cube_map_face;
    return fmt::format("{}:{}{}", kg::debug_text(a.kind), texture_name_of(server, a.texture.lock()),
                       plain ? "" : " (not level 0)");
}

// The creation log with each object's particulars.
std::vector<std::string> described_creations(const RecordingServer& server) {
    std::vector<std::string> out;
    std::size_t texture = 0;
    std::size_t frame = 0;
    std::size_t read = 0;
    for (const std::string& entry : server.created) {
        if (entry.starts_with("texture ")) {
            const auto& t = server.textures[texture++];
            out.push_back(fmt::format("{} {} {} mips {}", t.name, kg::debug_text(t.pixel_kind),
                                      kg::debug_text(t.kind), t.mip_count));
        } else if (entry == "frame buffer") {
            const auto& f = server.frame_buffers[frame++];
            std::string text = "frame buffer";
            text += f.depth ? " " + attachment_description(server, *f.depth) : " no depth";
            for (const auto& color : f.colors) text += " " + attachment_description(server, color);
            out.push_back(text);
        } else if (entry.starts_with("read buffer ")) {
            const auto& r = server.read_buffers[read++];
            out.push_back(fmt::format("{} {} bytes x {}", r.name, r.pixel_size, r.pixel_count));
        } else {
            out.push_back(entry);
        }
    }
    return out;
}

std::string creation_rect(std::size_t w, std::size_t h) {
    return fmt::format("Rectangle {{ width: {}, height: {} }}", w, h);
}

std::string creation_target(const char* name, const char* kind, std::size_t w, std::size_t h) {
    return fmt::format("{} {} {} mips 1", name, kind, creation_rect(w, h));
}

std::vector<std::string> gbuffer_creations(std::size_t w, std::size_t h) {
    const std::size_t across = w / 16 + 1;
    const std::size_t down = h / 16 + 1;
    return {
        creation_target("GBufferDiffuseTexture", "RGBA8", w, h),
        creation_target("GBufferNormalTexture", "RGB10A2", w, h),
        creation_target("GBufferDepthStencilTexture", "D24S8", w, h),
        creation_target("GBufferAmbientTexture", "RGB10A2", w, h),
        creation_target("GBufferMaterialTexture", "RGBA8", w, h),
        creation_target("GBufferDecalMaskTexture", "R8UI", w, h),
        "frame buffer DepthStencil:GBufferDepthStencilTexture Color:GBufferDiffuseTexture "
        "Color:GBufferNormalTexture Color:GBufferAmbientTexture Color:GBufferMaterialTexture "
        "Color:GBufferDecalMaskTexture",
        "frame buffer no depth Color:GBufferDiffuseTexture Color:GBufferNormalTexture",
        creation_target("OcclusionTesterDepthStencilTexture", "D24S8", w, h),
        creation_target("OcclusionTesterVisibilityMask", "RGBA8", w, h),
        creation_target("OcclusionTesterTileBuffer", "R32UI", across * 33, down),
        "frame buffer DepthStencil:OcclusionTesterDepthStencilTexture Color:OcclusionTesterVisibilityMask",
        creation_target("OptimizedVisibilityTexture", "R32UI", across, down),
        "frame buffer no depth Color:OptimizedVisibilityTexture",
        fmt::format("OcclusionReadBuffer 4 bytes x {}", across * down),
        fmt::format("MatrixStorage RGBA32F {} mips 1", creation_rect(4, 1)),
    };
}

std::vector<std::string> container_creations(std::size_t w, std::size_t h, bool cube) {
    const std::string ldr_kind = cube ? fmt::format("Cube {{ size: {} }}", w) : creation_rect(w, h);
    std::vector<std::string> out = {
        creation_target("ObserverDepthStencil", "D24S8", w, h),
        creation_target("ObserverHdrFrame", "R11G11B10F", w, h),
        "frame buffer DepthStencil:ObserverDepthStencil Color:ObserverHdrFrame",
        creation_target("ObserverSceneColorCopy", "R11G11B10F", w, h),
        "frame buffer no depth Color:ObserverSceneColorCopy",
    };
    if (!cube) out.push_back(fmt::format("per-view dof_frame_buffers {}x{}", w, h));
    // A cube holds its whole chain's storage from the start.
    out.push_back(fmt::format("LdrFrameTexture RGBA8 {} mips {}", ldr_kind, cube ? std::bit_width(w) : 1));
    out.emplace_back("frame buffer DepthStencil:ObserverDepthStencil Color:LdrFrameTexture");
    out.emplace_back("per-view irradiance_convolution");
    out.push_back(fmt::format("per-view ssao_renderer {}x{} radius 0.75", w, h));
    for (std::string& entry : gbuffer_creations(w, h)) out.push_back(std::move(entry));
    out.push_back(fmt::format("per-view hdr_renderer {}x{}", w, h));
    for (int i = 0; i < 2; ++i) {
        out.push_back(creation_target("LdrTempTexture", "RGBA8", w, h));
        out.emplace_back("frame buffer DepthStencil:ObserverDepthStencil Color:LdrTempTexture");
    }
    return out;
}

QualitySettings negative_ssao_radius() {
    QualitySettings quality;
    quality.ssao_radius = -0.75f;  // the magnitude is what counts
    return quality;
}

TEST(RenderDataContainer, MakesEveryBufferInOrderAtTheFrameSizeCutToWholePixels) {
    struct Case {
        const char* name;
        glm::vec2 frame;
        bool cube;
        std::size_t w, h;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"fractions are cut", {1280.7f, 720.2f}, false, 1280, 720},
        {"a cube of 512", {512.0f, 512.0f}, true, 512, 512},
        {"negative and not-a-number sides are 0", {-3.0f, nan}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        LoggingPerViewState stages(server.created);
        const auto made =
            RenderDataContainer::create(server, c.frame, c.cube, stages, negative_ssao_radius());
        ASSERT_TRUE(made.has_value()) << made.error();
        EXPECT_EQ(described_creations(server), container_creations(c.w, c.h, c.cube));
        EXPECT_EQ(made->dof_frame_buffers != nullptr, !c.cube) << "a cube view has no depth of field";
        for (const auto& texture : server.textures) {
            if (texture.name == "LdrFrameTexture") {
                EXPECT_EQ(texture.max_level, 0u) << "read at its top level until its chain is made";
            }
        }
        EXPECT_EQ(made->gbuffer.width, c.w);
        EXPECT_EQ(made->gbuffer.height, c.h);
        EXPECT_TRUE(made->convolution_due);
        EXPECT_EQ(made->statistics, RendererStatistics{});
        EXPECT_TRUE(made->hdri_probe_convolutions.empty());
        EXPECT_FALSE(made->specular_convolution);
        EXPECT_TRUE(made->convolved_environment.expired());
        // The accessors hand out the attachments they name.
        EXPECT_EQ(texture_name_of(server, made->gbuffer.normal_texture()), "GBufferNormalTexture");
        EXPECT_EQ(texture_name_of(server, made->gbuffer.ambient_texture()), "GBufferAmbientTexture");
        EXPECT_EQ(texture_name_of(server, made->gbuffer.decal_mask_texture()), "GBufferDecalMaskTexture");
        EXPECT_EQ(texture_name_of(server, made->gbuffer.depth_texture()), "GBufferDepthStencilTexture");
        EXPECT_EQ(texture_name_of(server, made->hdr_scene_frame_texture()), "ObserverHdrFrame");
        EXPECT_EQ(texture_name_of(server, made->ldr_scene_frame_texture()), "LdrFrameTexture");
        EXPECT_NE(made->ldr_temp_frame_texture(0), made->ldr_temp_frame_texture(1));
        EXPECT_EQ(made->gbuffer.render_pass_name.to_string(), "GBuffer");
    }
}

TEST(RenderDataContainer, ASquarelessCubeStops) {
    RecordingServer server;
    NoPerViewState none;
    common::PanicCatcher catcher;
    EXPECT_THROW((void)RenderDataContainer::create(server, {512.0f, 256.0f}, true, none, QualitySettings{}),
                 common::PanicCaught);
}

TEST(RenderDataContainer, AnyRefusalComesBackWithNothingLeftAlive) {
    RecordingServer counting_inner;
    NthRefusingServer counting(counting_inner, 0);
    NoPerViewState none;
    ASSERT_TRUE(
        RenderDataContainer::create(counting, {64.0f, 48.0f}, false, none, QualitySettings{}).has_value());
    ASSERT_EQ(counting.creations, counting_inner.created.size())
        << "only textures, frame buffers, a read buffer";
    for (std::size_t n = 1; n <= counting.creations; ++n) {
        RecordingServer inner;
        NthRefusingServer server(inner, n);
        const auto made = RenderDataContainer::create(server, {64.0f, 48.0f}, false, none, QualitySettings{});
        ASSERT_FALSE(made.has_value()) << n;
        EXPECT_EQ(made.error().to_string(), NthRefusingServer::refusal(n).to_string());
        EXPECT_EQ(inner.created.size(), n - 1) << "it stops at the refusal";
        for (const auto& texture : inner.textures) EXPECT_TRUE(texture.object.expired()) << n << texture.name;
    }
    // A stage's refusal ends the making the same way.
    for (const char* stage :
         {"dof_frame_buffers", "irradiance_convolution", "ssao_renderer", "hdr_renderer"}) {
        SCOPED_TRACE(stage);
        RecordingServer server;
        LoggingPerViewState stages(server.created);
        stages.refuse = stage;
        const auto made =
            RenderDataContainer::create(server, {64.0f, 48.0f}, false, stages, QualitySettings{});
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().to_string(), kg::FrameworkError::custom("stage refused").to_string());
        for (const auto& texture : server.textures) EXPECT_TRUE(texture.object.expired()) << texture.name;
    }
}

TEST(OcclusionTesterSetUp, TilesAreOneMoreThanTheQuotientAndStartEmpty) {
    struct Case {
        std::size_t w, h, across, down, read_back_values;
    };
    const Case cases[] = {{1920, 1080, 121, 68, 8228}, {16, 16, 2, 2, 4}, {15, 33, 1, 3, 3}, {0, 0, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}x{}", c.w, c.h));
        RecordingServer server;
        const auto tester = occlusion::OcclusionTester::create(server, c.w, c.h);
        ASSERT_TRUE(tester.has_value()) << tester.error();
        EXPECT_EQ(tester->tiles_across(), c.across);
        EXPECT_EQ(tester->tiles_down(), c.down);
        ASSERT_EQ(server.read_buffers.size(), 1u);
        EXPECT_EQ(server.read_buffers[0].pixel_count, c.read_back_values) << "one value per tile";
        EXPECT_EQ(server.read_buffers[0].pixel_size, 4u);
        const std::vector<std::string> all = gbuffer_creations(c.w, c.h);
        EXPECT_EQ(described_creations(server), std::vector<std::string>(all.begin() + 8, all.end()));
        ASSERT_EQ(tester->tiles().words().size(), c.across * c.down * 33);
        for (std::size_t tile = 0; tile < c.across * c.down; ++tile)
            EXPECT_EQ(tester->tiles().count(tile), 0u);
        // The matrix texture starts with one identity matrix, the list empty.
        EXPECT_EQ(server.textures.back().data_size, std::optional<std::size_t>(64));
        EXPECT_TRUE(tester->matrix_storage().matrices.empty());
        EXPECT_TRUE(tester->grid_cache().cells.empty());
        EXPECT_TRUE(tester->objects().empty());
        EXPECT_EQ(tester->view_projection(), glm::mat4(0.0f));
    }
    EXPECT_EQ(gbuffer_creations(1920, 1080)[10],
              creation_target("OcclusionTesterTileBuffer", "R32UI", 3993, 68));
}

TEST(OcclusionTesterSetUp, TilesTakeThirtyTwoObjectsEach) {
    occlusion::TileBuffer tiles(2, 1);
    for (std::uint32_t object = 0; object < 33; ++object)
        EXPECT_EQ(tiles.push(1, object), object < 32) << object;
    EXPECT_EQ(tiles.count(1), 32u);
    EXPECT_EQ(tiles.count(0), 0u);
    EXPECT_EQ(tiles.object(1, 31), 31u);
    // The words are the texture's texels: tile 1 begins at texel 33.
    EXPECT_EQ(tiles.words()[33], 32u);
    EXPECT_EQ(tiles.words()[34], 0u);
    tiles.clear_counts();
    EXPECT_EQ(tiles.count(1), 0u);
}

TEST(OcclusionTesterSetUp, DistanceKeysAreSquaredDistanceTimesAThousandCut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        glm::vec3 node;
        std::uint64_t key;
    };
    const Case cases[] = {
        {{0.01f, 0.0f, 0.0f}, 0},  // 0.1 before the cut
        {{0.0f, 0.02f, 0.0f}, 0},  // 0.4
        {{0.0f, 0.0f, -1.0f}, 1000},
        {{3.0f, 4.0f, 0.0f}, 25000},
        {{1e20f, 0.0f, 0.0f}, std::numeric_limits<std::uint64_t>::max()},
        {{nan, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(occlusion::distance_key(c.node + glm::vec3(5.0f, -2.0f, 1.0f), {5.0f, -2.0f, 1.0f}), c.key)
            << c.node.x << " " << c.node.y << " " << c.node.z;
    }
}

TEST(QualitySettings, DefaultsAreTheRenderersStartingValues) {
    const QualitySettings q;
    struct Row {
        const char* field;
        double value;
        double expected;
    };
    const auto full = [](ShadowMapPrecision p) { return p == ShadowMapPrecision::Full ? 1.0 : 0.0; };
    const Row rows[] = {
        {"point_shadow_map_size", double(q.point_shadow_map_size), 1024},
        {"spot_shadow_map_size", double(q.spot_shadow_map_size), 1024},
        {"csm_shadow_map_size", double(q.csm_shadow_map_size), 2048},
        {"csm_enabled", double(q.csm_enabled), 1},
        {"csm_shadow_map_precision", full(q.csm_shadow_map_precision), 1},
        {"csm_soft_shadows", double(q.csm_soft_shadows), 1},
        {"point_shadows_distance", double(q.point_shadows_distance), 15},
        {"point_shadows_fade_range", double(q.point_shadows_fade_range), 1},
        {"spot_shadows_distance", double(q.spot_shadows_distance), 15},
        {"spot_shadows_fade_range", double(q.spot_shadows_fade_range), 1},
        {"ssao_radius", double(q.ssao_radius), 0.5},
        {"point_soft_shadows", double(q.point_soft_shadows), 1},
        {"point_shadows_enabled", double(q.point_shadows_enabled), 1},
        {"point_shadow_map_precision", full(q.point_shadow_map_precision), 1},
        {"spot_soft_shadows", double(q.spot_soft_shadows), 1},
        {"spot_shadows_enabled", double(q.spot_shadows_enabled), 1},
        {"spot_shadow_map_precision", full(q.spot_shadow_map_precision), 1},
        {"use_ssao", double(q.use_ssao), 1},
        {"use_light_scatter", double(q.use_light_scatter), 1},
        {"use_fxaa", double(q.use_fxaa), 1},
        {"fxaa_high", double(q.fxaa_high), 0},
        {"use_parallax_mapping", double(q.use_parallax_mapping), 1},
        {"use_occlusion_culling", double(q.use_occlusion_culling), 0},
        {"use_light_occlusion_culling", double(q.use_light_occlusion_culling), 0},
    };
    for (const Row& row : rows) EXPECT_EQ(row.value, row.expected) << row.field;
    // The stored values pick the depth pixel kind as 4 minus them.
    EXPECT_EQ(static_cast<std::uint32_t>(ShadowMapPrecision::Half), 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(ShadowMapPrecision::Full), 1u);
    EXPECT_EQ(kg::PixelKind(4 - static_cast<std::uint32_t>(ShadowMapPrecision::Full)), kg::PixelKind::D32F);
    EXPECT_EQ(kg::PixelKind(4 - static_cast<std::uint32_t>(ShadowMapPrecision::Half)), kg::PixelKind::D16);
}

TEST(QualitySettings, ShadowsFadeLinearlyOverTheRangeBeforeTheirDistance) {
    struct Case {
        float d, distance, range, strength;
    };
    const Case cases[] = {
        {15.0f, 15.0f, 1.0f, 0.0f},
        {14.0f, 15.0f, 1.0f, 1.0f},
        {14.5f, 15.0f, 1.0f, 0.5f},
        {0.0f, 15.0f, 1.0f, 1.0f},
        {40.0f, 15.0f, 1.0f, 0.0f},
        {14.75f, 15.0f, 1.0f, 0.25f},
        // A range longer than the distance fades from the camera on.
        {0.0f, 2.0f, 5.0f, 1.0f},
        {1.0f, 2.0f, 5.0f, 0.5f},
        {2.0f, 2.0f, 5.0f, 0.0f},
        {5.0f, 10.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(shadow_strength(c.d, c.distance, c.range), c.strength, 1e-6f)
            << c.d << " with D " << c.distance << " and F " << c.range;
    }
}

TEST(ViewportMatrix, StretchesTheUnitQuadOverTheViewportTopDown) {
    for (const auto& [w, h] : {std::pair{1920u, 1080u}, std::pair{1u, 1u}, std::pair{7u, 300u}}) {
        SCOPED_TRACE(fmt::format("{}x{}", w, h));
        const glm::mat4 m = make_viewport_matrix(w, h);
        struct Corner {
            glm::vec2 quad;
            glm::vec2 clip;
        };
        for (const Corner& c : {Corner{{0, 0}, {-1, 1}}, Corner{{1, 1}, {1, -1}}, Corner{{1, 0}, {1, 1}},
                                Corner{{0.5f, 0.5f}, {0, 0}}}) {
            const glm::vec4 clip = m * glm::vec4(c.quad, 0.7f, 1.0f);
            EXPECT_NEAR(clip.x, c.clip.x, 1e-5f);
            EXPECT_NEAR(clip.y, c.clip.y, 1e-5f);
            EXPECT_EQ(clip.z, 0.0f) << "the quad lies at depth 0 whatever its z";
            EXPECT_EQ(clip.w, 1.0f);
        }
    }
    common::PanicCatcher catcher;
    EXPECT_THROW((void)make_viewport_matrix(0, 5), common::PanicCaught);
    EXPECT_THROW((void)make_viewport_matrix(5, 0), common::PanicCaught);
}

}  // namespace
}  // namespace kelvane_impl::renderer
