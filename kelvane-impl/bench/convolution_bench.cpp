// The environment convolutions of a sky's cube on a real GL context (a
// private Xvfb with Mesa): a 512-texel RGBA8 cube of a sky brightening
// towards its zenith, as the built-in sky box gives a track, convolved as
// the deferred lighting convolves a view's environment the first time it
// sees it (the first frame after a track's load):
// - BM_SkyConvolution/specular: the prefiltered cube, ten levels of GGX
//   samples: the sharp level reads its mirror direction once, the next two
//   (the narrowest lobes, and the most texels) 16 and 32 samples a texel,
//   the rest 64;
// - BM_SkyConvolution/irradiance: the 32-texel irradiance cube, 1008 reads a
//   texel.
// Each iteration draws the convolution and waits for the GPU (finish).
//
//   LP_NUM_THREADS=4 taskset -c 0-3 build/kelvane-impl/kelvane_impl_bench
//   --benchmark_filter=BM_SkyConvolution

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/renderer/convolution.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace convolution_bench {

namespace kg = kelvane_graphics;
namespace glt = kelvane_graphics_gl::testing;
namespace kr = kelvane_impl::renderer;

constexpr std::size_t sky_edge = 512;

struct SkyScene {
    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> server;
    std::optional<kr::RendererResources> resources;
    std::optional<kr::cache::UniformBufferCache> uniforms;
    kg::GpuTexture sky;
    std::optional<kr::EnvironmentMapSpecularConvolution> specular;
    std::optional<kr::EnvironmentMapIrradianceConvolution> irradiance;

    static SkyScene* make(benchmark::State& state) {
        static std::unique_ptr<SkyScene> scene = [] {
            if (kelvane_graphics_gl::testing::ensure_display()) return std::unique_ptr<SkyScene>();
            auto made = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
            if (!made) return std::unique_ptr<SkyScene>();
            auto s = std::make_unique<SkyScene>();
            s->server = *made;
            auto resources = kr::RendererResources::create(*s->server);
            auto specular = kr::EnvironmentMapSpecularConvolution::create(*s->server, sky_edge);
            auto irradiance = kr::EnvironmentMapIrradianceConvolution::create(*s->server);
            if (!resources || !specular || !irradiance) return std::unique_ptr<SkyScene>();
            s->resources.emplace(std::move(*resources));
            s->uniforms.emplace(s->server);
            s->specular.emplace(std::move(*specular));
            s->irradiance.emplace(std::move(*irradiance));
            // Faces in cube order (+X, −X, +Y, −Y, +Z, −Z): the sides bright
            // at the top and hazy at the bottom, the zenith bright, the
            // ground dark.
            std::vector<std::uint8_t> texels;
            texels.reserve(sky_edge * sky_edge * 4 * 6);
            for (std::size_t face = 0; face < 6; ++face) {
                for (std::size_t y = 0; y < sky_edge; ++y) {
                    const float up = float(y) / float(sky_edge - 1);
                    const float height = face == 2 ? 1.0f : face == 3 ? 0.0f : up;
                    for (std::size_t x = 0; x < sky_edge; ++x) {
                        const float across = float(x) / float(sky_edge - 1);
                        texels.push_back(std::uint8_t(60.0f + 120.0f * height));
                        texels.push_back(std::uint8_t(80.0f + 130.0f * height + 10.0f * across));
                        texels.push_back(std::uint8_t(90.0f + 160.0f * height));
                        texels.push_back(255);
                    }
                }
            }
            kg::GpuTextureDescriptor descriptor;
            descriptor.name = "BenchSky";
            descriptor.kind = kg::texture_kind::Cube{sky_edge};
            descriptor.pixel_kind = kg::PixelKind::RGBA8;
            descriptor.mip_count = 1;
            descriptor.data = std::span<const std::uint8_t>(texels);
            descriptor.max_level = 0;
            auto sky = s->server->create_texture(descriptor);
            if (!sky) return std::unique_ptr<SkyScene>();
            s->sky = *sky;
            return s;
        }();
        if (!scene) state.SkipWithError("no display: Xvfb could not be started, or the set-up failed");
        return scene.get();
    }
};

void BM_SkyConvolution(benchmark::State& state, bool specular) {
    SkyScene* scene = SkyScene::make(state);
    if (scene == nullptr) return;
    const auto draw = [&] {
        auto drawn =
            specular
                ? scene->specular->render(*scene->server, scene->sky, *scene->resources, *scene->uniforms)
                : scene->irradiance->render(*scene->server, scene->sky, *scene->resources, *scene->uniforms);
        if (!drawn) state.SkipWithError("the convolution did not draw");
        scene->server->finish();
    };
    draw();  // the driver compiles its draws on first use
    for (auto _ : state) draw();
}

BENCHMARK_CAPTURE(BM_SkyConvolution, specular, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SkyConvolution, irradiance, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace convolution_bench
