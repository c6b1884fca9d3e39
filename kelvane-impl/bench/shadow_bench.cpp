// What redrawing the sun's far cascades only every third frame saves, on a
// real GL context (a private Xvfb with Mesa): a scene of 2,000 small
// shadow-casting cubes over a ground, its three 1024-texel cascades drawn
// once per iteration with far_every 1 and with far_every 3. Over three
// frames the second draws 5 of the 9 cascades; the goal is that it costs at
// most 0.7× the first, measured in the same run. Each iteration waits for
// the GPU (`finish`), so the figure is the frame's whole cost.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/renderer/shadow/csm.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-material/builtin.hpp"

namespace shadow_bench {

namespace renderer = kelvane_impl::renderer;
namespace scene = kelvane_impl::scene;
namespace shadow = kelvane_impl::renderer::shadow;
namespace glt = kelvane_graphics_gl::testing;
using scene::mesh::surface::SurfaceData;
using scene::mesh::surface::SurfaceResource;

constexpr glm::vec2 frame_size{1280.0f, 720.0f};

struct World {
    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> server;
    std::optional<renderer::RendererResources> resources;
    std::optional<renderer::cache::UniformMemoryAllocator> allocator;
    kelvane_resource::ResourceManager manager = renderer::cache::testing::quiet_manager();
    renderer::cache::TextureCache textures;
    renderer::cache::GeometryCache geometry;
    renderer::cache::ShaderCache shaders;
    renderer::cache::DynamicSurfaceCache surfaces;
    scene::graph::Graph graph = scene::graph::Graph::create();
    shadow::CascadeCamera camera;

    shadow::ShadowDrawCaches caches() {
        return {geometry, shaders, textures, *allocator, surfaces, *resources, manager};
    }

    static World* make(benchmark::State& state) {
        static std::unique_ptr<World> world = [] {
            if (glt::ensure_display()) return std::unique_ptr<World>();
            auto made = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
            if (!made) return std::unique_ptr<World>();
            auto w = std::make_unique<World>();
            w->server = *made;
            auto resources = renderer::RendererResources::create(*w->server);
            if (!resources) return std::unique_ptr<World>();
            w->resources.emplace(std::move(*resources));
            w->allocator.emplace(
                renderer::cache::UniformMemoryAllocator::for_capabilities(w->server->capabilities()));
            w->fill();
            return w;
        }();
        if (!world)
            state.SkipWithError("no display: Xvfb could not be started, or the renderer could not be made");
        return world.get();
    }

    // 2,000 cubes of 0.5 m on a 50 × 40 grid, 1.5 m apart, over a 90 m ground.
    void fill() {
        auto material =
            kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
                kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource)));
        const auto mesh = [&](glm::vec3 at, const SurfaceResource& surface) {
            scene::mesh::MeshBuilder(
                scene::base::BaseBuilder().with_local_transform(
                    scene::transform::TransformBuilder().with_local_position(at).build()))
                .with_surfaces(
                    {scene::mesh::surface::SurfaceBuilder(surface).with_material(material).build()})
                .build(graph);
        };
        const SurfaceResource cube = SurfaceResource::new_embedded(std::make_unique<SurfaceData>(
            SurfaceData::make_cube(glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)))));
        for (int x = 0; x < 50; ++x)
            for (int z = 0; z < 40; ++z)
                mesh({1.5f * float(x) - 37.0f, 0.25f, -1.5f * float(z) + 5.0f}, cube);
        mesh({0.0f, -0.1f, -20.0f},
             SurfaceResource::new_embedded(std::make_unique<SurfaceData>(
                 SurfaceData::make_cube(glm::scale(glm::mat4(1.0f), {90.0f, 0.2f, 90.0f})))));
        graph.update(frame_size, 1.0f / 60.0f, scene::graph::GraphUpdateSwitches{});

        const scene::camera::PerspectiveProjection projection{1.0471976f, 0.1f, 80.0f};
        camera.projection = projection;
        camera.observer_info.view_matrix =
            glm::lookAt(glm::vec3(0, 8, 12), glm::vec3(0, 0, -10), glm::vec3(0, 1, 0));
        camera.observer_info.z_near = projection.z_near;
        camera.observer_info.z_far = projection.z_far;
    }
};

void draw_cascades(benchmark::State& state, std::uint32_t far_every) {
    World* world = World::make(state);
    if (world == nullptr) return;
    auto csm = shadow::CsmRenderer::create(*world->server, 1024, renderer::ShadowMapPrecision::Full);
    if (!csm) {
        state.SkipWithError("the cascades could not be made");
        return;
    }
    renderer::bundle::LightSource sun;
    scene::light::directional::CsmOptions options;
    options.split_options = scene::light::directional::frustum_split::Absolute{{8.0f, 25.0f, 80.0f}};
    options.far_every = far_every;
    sun.kind = renderer::bundle::light_source_kind::Directional{options};
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::vec3(1, 0, 0));
    sun.up_vector = glm::vec3(turned[1]);
    sun.look_vector = glm::vec3(turned[2]);
    std::size_t draw_calls = 0;
    for (auto _ : state) {
        world->allocator->clear();
        world->surfaces.clear();
        auto drawn = csm->render(
            {*world->server, world->graph, sun, world->camera, world->caches(), frame_size, 0.0f});
        if (!drawn) {
            state.SkipWithError("a cascade failed to draw");
            return;
        }
        draw_calls += drawn->draw_calls;
        world->server->finish();
    }
    state.counters["draw calls per frame"] = double(draw_calls) / double(state.iterations());
}

void BM_CascadesFarEvery1(benchmark::State& state) {
    draw_cascades(state, 1);
}
BENCHMARK(BM_CascadesFarEvery1)->Unit(benchmark::kMillisecond);

void BM_CascadesFarEvery3(benchmark::State& state) {
    draw_cascades(state, 3);
}
BENCHMARK(BM_CascadesFarEvery3)->Unit(benchmark::kMillisecond);

}  // namespace shadow_bench
