// A whole unlit scene frame against the bare draws it is made of, on a real
// GL context (a private Xvfb with Mesa): 3,000 mesh nodes over 20 surfaces
// and 5 materials, seen by one camera at 1280 × 720 and drawn with the
// unlit stages. BM_SceneFrame is the engine's frame (render_scene with every
// step of the view chain and the copy onto the window);
// BM_PreparedGBufferDraws issues the same
// geometry-buffer draws straight into a geometry buffer, their bindings
// recorded once beforehand. Both end with `finish`, so the GPU's work is
// counted. The goal is a ratio of at most 1.5 in one run; the frame also
// reports the GPU objects it made after its first frame (goal: none).

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/post_stage.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/forwarding_frame_buffer.hpp"
#include "kelvane-impl/tests/support/tracing_server.hpp"

namespace {

namespace kr = kelvane_impl::renderer;
namespace kg = kelvane_graphics;
namespace glt = kelvane_graphics_gl::testing;
using kelvane_core::color::Color;
using kr::testing::placed;

constexpr glm::uvec2 frame_size{1280, 720};
constexpr int nodes = 3000;

// 3,000 cubes and spheres of 20 shapes on a grid of 60 × 50, 5 colours.
kelvane_impl::scene::Scene crowd() {
    kelvane_impl::scene::Scene scene = kelvane_impl::scene::Scene::create();
    std::vector<kelvane_impl::scene::mesh::surface::SurfaceResource> surfaces;
    for (int i = 0; i < 20; ++i) {
        const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(0.3f + 0.02f * float(i)));
        surfaces.push_back(kr::testing::surface_of(
            i % 2 == 0 ? kelvane_impl::scene::mesh::surface::SurfaceData::make_cube(scale)
                       : kelvane_impl::scene::mesh::surface::SurfaceData::make_sphere(8, 8, 0.4f, scale)));
    }
    std::vector<kelvane_material::MaterialResource> materials;
    const Color colors[] = {{220, 40, 40, 255},
                            {40, 200, 60, 255},
                            {50, 80, 230, 255},
                            {230, 200, 40, 255},
                            {200, 200, 200, 255}};
    for (const Color c : colors) materials.push_back(kr::testing::standard_material(c));
    for (int i = 0; i < nodes; ++i) {
        const glm::vec3 at(float(i % 60) - 30.0f, 0.0f, -float(i / 60));
        (void)kr::testing::add_mesh(scene, surfaces[std::size_t(i % 20)],
                                    materials[std::size_t((i / 20) % 5)], placed(at));
    }
    // High and far enough back that every node is in view: the frame draws
    // all 3,000, as the baseline does.
    (void)kr::testing::add_camera(scene, {0, 40, 25}, {0, 0, -25});
    return scene;
}

// A frame buffer in front of the geometry buffer that passes every draw on
// and keeps what it was given: the draws of one fill, to issue again.
class RecordingTarget final : public kelvane_impl::testing::ForwardingFrameBuffer {
public:
    struct Draw {
        kg::GpuGeometryBuffer geometry;
        kg::Viewport viewport;
        kg::GpuProgram program;
        kg::DrawParameters parameters;
        std::vector<std::vector<kg::ResourceBinding>> groups;
        kg::ElementRange range;
    };

    using ForwardingFrameBuffer::ForwardingFrameBuffer;
    std::vector<Draw> draws;

    std::expected<kg::DrawCallStatistics, kg::FrameworkError> draw(
        const kg::GpuGeometryBuffer& geometry, kg::Viewport viewport, const kg::GpuProgram& program,
        const kg::DrawParameters& parameters, std::span<const kg::ResourceBindGroup> groups,
        kg::ElementRange range) override {
        Draw d{geometry, viewport, program, parameters, {}, range};
        for (const kg::ResourceBindGroup& group : groups) d.groups.emplace_back(group.begin(), group.end());
        draws.push_back(std::move(d));
        return inner_->draw(geometry, viewport, program, parameters, groups, range);
    }
};

struct Bench {
    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> gl;
    std::shared_ptr<kelvane_impl::testing::TracingServer> server;
    kelvane_resource::ResourceManager manager = kr::cache::testing::quiet_manager();
    std::optional<kr::Renderer> renderer;
    kelvane_impl::scene::Scene scene = crowd();

    static Bench* get(benchmark::State& state) {
        static std::unique_ptr<Bench> bench = [] {
            if (glt::ensure_display()) return std::unique_ptr<Bench>();
            auto made = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
            if (!made) return std::unique_ptr<Bench>();
            auto b = std::make_unique<Bench>();
            b->gl = *made;
            b->server = std::make_shared<kelvane_impl::testing::TracingServer>(b->gl);
            auto renderer = kr::Renderer::create(b->server, frame_size, b->manager);
            if (!renderer) return std::unique_ptr<Bench>();
            b->renderer.emplace(std::move(*renderer));
            // The frame measured is the unlit one: the deferred lighting and
            // the post effects a renderer now starts with have their own
            // benchmarks (the post chain's share is BM_PostChainShare's).
            auto unlit = kr::ObserverStages::unlit(*b->server);
            if (!unlit) return std::unique_ptr<Bench>();
            b->renderer->stages.lighting = std::move(unlit->lighting);
            b->renderer->stages.post = std::move(unlit->post);
            b->renderer->back_buffer = kr::testing::screen(*b->server, frame_size);
            return b;
        }();
        if (!bench) state.SkipWithError("no display, or the renderer could not be made");
        return bench.get();
    }

    bool frame() { return kr::testing::draw_frame(*renderer, {0, 1}, scene, manager).has_value(); }
};

void BM_SceneFrame(benchmark::State& state) {
    Bench* bench = Bench::get(state);
    if (bench == nullptr) return;
    // Two frames to make every buffer and cache entry, then count.
    if (!bench->frame() || !bench->frame()) return state.SkipWithError("the frame failed");
    const std::size_t made_before = bench->server->creations;
    for (auto _ : state) {
        if (!bench->frame()) return state.SkipWithError("the frame failed");
        bench->server->finish();
    }
    state.counters["gpu_objects_made_after_warm_up"] = double(bench->server->creations - made_before);
    state.counters["draw_calls"] = double(bench->renderer->statistics.counters.geometry.draw_calls);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond);

// The same 1280 x 720 frame finished by the unlit stand-in's encode (0)
// and by the post effects (1: depth of field, the sRGB encode, FXAA), in
// one run: the difference is the post chain's share of the frame.
void BM_PostChainShare(benchmark::State& state) {
    Bench* bench = Bench::get(state);
    if (bench == nullptr) return;
    const bool post_effects = state.range(0) == 1;
    auto unlit = kr::ObserverStages::unlit(*bench->server);
    if (!unlit) return state.SkipWithError("the stand-in could not be made");
    bench->renderer->stages.post = post_effects ? kr::post_effects_stage() : std::move(unlit->post);
    // Buffers made again for the stage, the depth of field's included.
    bench->renderer->scene_data.clear();
    kr::testing::set_options(bench->scene, [](kelvane_impl::scene::SceneRenderingOptions& o) {
        o.dof_strength = 1.0f;
        o.dof_start = 5.0f;
    });
    if (!bench->frame() || !bench->frame()) return state.SkipWithError("the frame failed");
    for (auto _ : state) {
        if (!bench->frame()) return state.SkipWithError("the frame failed");
        bench->server->finish();
    }
    state.SetLabel(post_effects ? "post effects" : "unlit encode");
    // Leave the shared renderer as BM_SceneFrame measures it.
    auto back = kr::ObserverStages::unlit(*bench->server);
    if (back) bench->renderer->stages.post = std::move(back->post);
    bench->renderer->scene_data.clear();
    kr::testing::set_options(bench->scene,
                             [](kelvane_impl::scene::SceneRenderingOptions& o) { o.dof_strength = 0.0f; });
}
BENCHMARK(BM_PostChainShare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PreparedGBufferDraws(benchmark::State& state) {
    Bench* bench = Bench::get(state);
    if (bench == nullptr) return;
    if (!bench->frame()) return state.SkipWithError("the frame failed");
    kr::Renderer& renderer = *bench->renderer;
    kr::GBuffer& gbuffer = renderer.scene_data.at({0, 1}).own_container.gbuffer;

    // One fill through the recording target; its uniform memory is kept
    // (this allocator is never cleared) so the bindings stay valid.
    kr::cache::UniformMemoryAllocator kept =
        kr::cache::UniformMemoryAllocator::for_capabilities(renderer.server->capabilities());
    const auto views = kr::collect_observers(bench->scene.graph, glm::vec2(frame_size), 0.0f);
    if (views.cameras.empty()) return state.SkipWithError("no camera");
    const kr::ObserverInfo& observer = views.cameras[0].observer_info;
    const kr::bundle::RenderDataBundleStorage storage = kr::bundle::RenderDataBundleStorage::from_graph(
        bench->scene.graph, kelvane_impl::scene::graph::physics::BitMask::all(), observer,
        kelvane_core::sstorage::ImmutableString("GBuffer"), false, 0.0f, renderer.dynamic_surface_cache);
    auto target = std::make_shared<RecordingTarget>(gbuffer.gbuffer_frame);
    const kg::Viewport whole{{0, 0}, {std::int32_t(frame_size.x), std::int32_t(frame_size.y)}};
    kr::bundle::BundleDrawContext context{{kept},
                                          *renderer.server,
                                          renderer.texture_cache,
                                          bench->manager,
                                          *renderer.resources,
                                          kelvane_core::sstorage::ImmutableString("GBuffer"),
                                          target,
                                          whole,
                                          nullptr,
                                          nullptr};
    auto recorded = kr::bundle::render_to_frame_buffer(
        storage, renderer.geometry_cache, renderer.shader_cache,
        [](const kr::bundle::RenderDataBundle& b) {
            return b.render_path == kelvane_impl::scene::mesh::RenderPath::Deferred;
        },
        kr::bundle::every_instance, context);
    if (!recorded) return state.SkipWithError(("the fill failed: " + recorded.error().to_string()).c_str());
    if (target->draws.size() != std::size_t(nodes)) {
        return state.SkipWithError(
            fmt::format("the fill drew {} of the {} nodes", target->draws.size(), nodes).c_str());
    }

    const kg::GpuFrameBuffer& frame = gbuffer.gbuffer_frame;
    std::vector<kg::ResourceBindGroup> groups;
    for (auto _ : state) {
        frame->clear(whole, Color{0, 0, 0, 0}, 1.0f, 0);
        for (const RecordingTarget::Draw& d : target->draws) {
            groups.assign(d.groups.begin(), d.groups.end());
            auto drawn = frame->draw(d.geometry, d.viewport, d.program, d.parameters, groups, d.range);
            benchmark::DoNotOptimize(drawn);
        }
        renderer.server->finish();
    }
    state.counters["draw_calls"] = double(target->draws.size());
}
BENCHMARK(BM_PreparedGBufferDraws)->Unit(benchmark::kMillisecond);

}  // namespace
