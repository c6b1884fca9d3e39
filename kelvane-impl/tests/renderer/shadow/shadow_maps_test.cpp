// The shadow-map renderers on the recording server: what they create and
// how creation fails, and which cascades the sun redraws frame by frame.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/shadow/csm.hpp"
#include "kelvane-impl/renderer/shadow/point.hpp"
#include "kelvane-impl/renderer/shadow/spot.hpp"
#include "kelvane-impl/tests/renderer/shadow/shadow_support.hpp"
#include "kelvane-impl/tests/support/refusing_server.hpp"

namespace kelvane_impl::renderer::shadow {
namespace {

namespace kg = kelvane_graphics;
using kelvane_impl::testing::LitScene;
using kg::PixelKind;
using kg::testing::RecordedTexture;
using kg::testing::RecordingServer;
using testing::camera_of;
using testing::far_planes;
using testing::sun;

struct Made {
    std::string name;
    std::size_t edge;
    PixelKind pixel_kind;
    bool cube;
};

std::vector<Made> made_textures(const RecordingServer& server) {
    std::vector<Made> out;
    for (const RecordedTexture& t : server.textures) {
        if (const auto* r = std::get_if<kg::texture_kind::Rectangle>(&t.kind)) {
            EXPECT_EQ(r->width, r->height) << t.name;
            out.push_back({t.name, r->width, t.pixel_kind, false});
        } else {
            out.push_back({t.name, std::get<kg::texture_kind::Cube>(t.kind).size, t.pixel_kind, true});
        }
        EXPECT_EQ(t.mip_count, 1u) << t.name;
        EXPECT_FALSE(t.data_size.has_value()) << t.name;
    }
    return out;
}

// Whether a renderer was made; its error otherwise.
template <class Renderer>
kg::GpuResult<bool> made_or_error(kg::GpuResult<Renderer> made) {
    if (!made) return std::unexpected(std::move(made.error()));
    return true;
}

void expect_made(const std::vector<Made>& actual, const std::vector<Made>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << what << " " << i;
        EXPECT_EQ(actual[i].edge, expected[i].edge) << what << " " << i;
        EXPECT_EQ(actual[i].pixel_kind, expected[i].pixel_kind) << what << " " << i;
        EXPECT_EQ(actual[i].cube, expected[i].cube) << what << " " << i;
    }
}

TEST(ShadowMapCreation, LevelsHalveAndTheDepthFollowsThePrecision) {
    using P = ShadowMapPrecision;
    constexpr auto D32 = PixelKind::D32F;
    constexpr auto D16 = PixelKind::D16;
    constexpr auto R16F = PixelKind::R16F;
    const char* spot = "SpotShadowMapCascade";
    const char* depth = "PointShadowMapDepthTexture";
    const char* cube = "PointLightShadowCubeMap";
    const char* csm = "CsmCascadeTexture";
    const struct {
        const char* what;
        std::function<bool(RecordingServer&)> create;
        std::vector<Made> made;
    } cases[] = {
        {"spot 1024",
         [](RecordingServer& s) { return SpotShadowMapRenderer::create(s, 1024, P::Full).has_value(); },
         {{spot, 1024, D32, false}, {spot, 512, D32, false}, {spot, 256, D32, false}}},
        {"spot 3, half",
         [](RecordingServer& s) { return SpotShadowMapRenderer::create(s, 3, P::Half).has_value(); },
         {{spot, 3, D16, false}, {spot, 1, D16, false}, {spot, 1, D16, false}}},
        {"point 512",
         [](RecordingServer& s) { return PointShadowMapRenderer::create(s, 512, P::Full).has_value(); },
         {{depth, 512, D32, false},
          {cube, 512, R16F, true},
          {depth, 256, D32, false},
          {cube, 256, R16F, true},
          {depth, 128, D32, false},
          {cube, 128, R16F, true}}},
        // Half precision changes the depth texture only.
        {"point 2, half",
         [](RecordingServer& s) { return PointShadowMapRenderer::create(s, 2, P::Half).has_value(); },
         {{depth, 2, D16, false},
          {cube, 2, R16F, true},
          {depth, 1, D16, false},
          {cube, 1, R16F, true},
          {depth, 1, D16, false},
          {cube, 1, R16F, true}}},
        {"cascades 2048",
         [](RecordingServer& s) { return CsmRenderer::create(s, 2048, P::Full).has_value(); },
         {{csm, 2048, D32, false}, {csm, 2048, D32, false}, {csm, 2048, D32, false}}},
        {"cascades 64, half",
         [](RecordingServer& s) { return CsmRenderer::create(s, 64, P::Half).has_value(); },
         {{csm, 64, D16, false}, {csm, 64, D16, false}, {csm, 64, D16, false}}},
    };
    for (const auto& c : cases) {
        const auto server = std::make_shared<RecordingServer>();
        ASSERT_TRUE(c.create(*server)) << c.what;
        expect_made(made_textures(*server), c.made, c.what);
    }
}

TEST(ShadowMapCreation, TheFirstFailureComesBackAndNothingMadeIsKept) {
    using kelvane_impl::testing::NthRefusingServer;
    const struct {
        const char* what;
        std::function<kg::GpuResult<bool>(kg::GraphicsServer&)> create;
    } cases[] = {
        {"spot",
         [](kg::GraphicsServer& s) {
             return made_or_error(SpotShadowMapRenderer::create(s, 16, ShadowMapPrecision::Full));
         }},
        {"point",
         [](kg::GraphicsServer& s) {
             return made_or_error(PointShadowMapRenderer::create(s, 16, ShadowMapPrecision::Full));
         }},
        {"cascades",
         [](kg::GraphicsServer& s) {
             return made_or_error(CsmRenderer::create(s, 16, ShadowMapPrecision::Full));
         }},
    };
    for (const auto& c : cases) {
        const auto recording = std::make_shared<RecordingServer>();
        const auto refusing = std::make_shared<NthRefusingServer>(*recording, 4);
        const auto made = c.create(*refusing);
        ASSERT_FALSE(made.has_value()) << c.what;
        EXPECT_EQ(made.error(), NthRefusingServer::refusal(4)) << c.what;
        EXPECT_EQ(refusing->creations, 4u) << c.what;
        // Every texture made before the refusal is gone again, and with them
        // the frame buffers that held them.
        EXPECT_FALSE(recording->textures.empty()) << c.what;
        for (const RecordedTexture& texture : recording->textures)
            EXPECT_TRUE(texture.object.expired()) << c.what << " " << texture.name;
    }
}

class CascadeFrames : public ::testing::Test {
protected:
    kg::GpuResult<RenderPassStatistics> render(CsmRenderer& csm, const bundle::LightSource& light) {
        const CascadeCamera camera = camera_of(*scene);
        return csm.render({*server, scene->graph, light, camera, caches.get(), LitScene::frame_size, 0.0f});
    }

    // The scopes one render opened, in order.
    std::vector<std::string> scopes_of_render(CsmRenderer& csm, const bundle::LightSource& light) {
        server->events.clear();
        const auto stats = render(csm, light);
        EXPECT_TRUE(stats.has_value());
        std::vector<std::string> pushed;
        for (const std::string& e : server->events)
            if (e.starts_with("push ")) pushed.push_back(e.substr(5));
        EXPECT_TRUE(server->open_groups.empty());
        return pushed;
    }

    std::shared_ptr<RecordingServer> server = std::make_shared<RecordingServer>();
    testing::Caches caches{*server};
    std::unique_ptr<LitScene> scene = kelvane_impl::testing::make_lit_scene();
};

TEST_F(CascadeFrames, FarCascadesTakeTurnsByFarEvery) {
    using S = std::vector<std::string>;
    const S all{"CascadedShadowMap", "Cascade 0", "Cascade 1", "Cascade 2"};
    const S near_one{"CascadedShadowMap", "Cascade 0", "Cascade 1"};
    const S near_two{"CascadedShadowMap", "Cascade 0", "Cascade 2"};
    const S near_only{"CascadedShadowMap", "Cascade 0"};
    const struct {
        std::uint32_t far_every;
        std::array<S, 6> frames;  // counters 1 to 6
    } cases[] = {
        {0, {all, all, all, all, all, all}},
        {1, {all, all, all, all, all, all}},
        // The first render draws all three; then 1 on odd counters, 2 on even.
        {2, {all, near_two, near_one, near_two, near_one, near_two}},
        // Counter mod 3: 2 draws cascade 1, 1 draws cascade 2, 0 neither.
        {3, {all, near_one, near_only, near_two, near_one, near_only}},
    };
    for (const auto& c : cases) {
        auto csm = CsmRenderer::create(*server, 32, ShadowMapPrecision::Full);
        ASSERT_TRUE(csm.has_value());
        const bundle::LightSource light = sun(45.0f, far_planes({5.0f, 20.0f, 50.0f}, c.far_every));
        for (std::size_t frame = 0; frame < 6; ++frame) {
            EXPECT_EQ(scopes_of_render(*csm, light), c.frames[frame])
                << "far_every " << c.far_every << ", frame " << frame + 1;
            EXPECT_EQ(csm->frame_counter(), frame + 1);
        }
    }
}

TEST_F(CascadeFrames, AFarCascadeSkippedKeepsEverything) {
    auto csm = CsmRenderer::create(*server, 32, ShadowMapPrecision::Full);
    ASSERT_TRUE(csm.has_value());
    ASSERT_TRUE(render(*csm, sun(45.0f, far_planes({5.0f, 20.0f, 50.0f}, 3))).has_value());
    const CsmCascade second = csm->cascades()[1];
    const CsmCascade third = csm->cascades()[2];
    // The light turns; counter 2 redraws cascades 0 and 1 only.
    ASSERT_TRUE(render(*csm, sun(30.0f, far_planes({5.0f, 20.0f, 50.0f}, 3))).has_value());
    EXPECT_NE(csm->cascades()[1].view_proj_matrix, second.view_proj_matrix);
    EXPECT_EQ(csm->cascades()[2].view_proj_matrix, third.view_proj_matrix);
    EXPECT_EQ(csm->cascades()[2].z_far, third.z_far);
    EXPECT_EQ(csm->cascades()[2].texel_size, third.texel_size);
    EXPECT_EQ(csm->cascades()[2].frame_buffer, third.frame_buffer);
}

TEST_F(CascadeFrames, OnlyADirectionalLightIsDrawn) {
    auto csm = CsmRenderer::create(*server, 32, ShadowMapPrecision::Full);
    ASSERT_TRUE(csm.has_value());
    bundle::LightSource point = sun(45.0f);
    point.kind = bundle::light_source_kind::Point{5.0f, 0.01f};
    EXPECT_EQ(scopes_of_render(*csm, point), std::vector<std::string>{"CascadedShadowMap"});
    EXPECT_EQ(csm->frame_counter(), 0u);
    for (const CsmCascade& cascade : csm->cascades()) {
        EXPECT_EQ(cascade.view_proj_matrix, glm::mat4(0.0f));
        EXPECT_EQ(cascade.z_far, 0.0f);
        EXPECT_EQ(cascade.texel_size, 1.0f);
    }
}

TEST_F(CascadeFrames, RelativeSplitsEndAtFractionsOfTheCameraFar) {
    scene::light::directional::CsmOptions options;
    options.split_options = testing::split::Relative{{0.25f, 0.5f, 1.0f}};
    auto csm = CsmRenderer::create(*server, 64, ShadowMapPrecision::Full);
    ASSERT_TRUE(csm.has_value());
    const auto stats = render(*csm, sun(45.0f, options));
    ASSERT_TRUE(stats.has_value());
    // The camera sees 0.1 to 60 m.
    const float far = LitScene::camera_z_far;
    const float expected[] = {0.25f * far, 0.5f * far, far};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(csm->cascades()[i].z_far, expected[i]) << i;
        EXPECT_GT(csm->cascades()[i].texel_size, 0.0f) << i;
        EXPECT_NE(csm->cascades()[i].view_proj_matrix, glm::mat4(0.0f)) << i;
    }
    // Every cascade sees the ground at least: four objects' surfaces, three times.
    EXPECT_GE(stats->draw_calls, 3u);
}

}  // namespace
}  // namespace kelvane_impl::renderer::shadow
