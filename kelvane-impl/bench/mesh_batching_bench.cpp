// What dynamic batching costs: 1,000 small meshes (cubes of 24 vertices,
// each at its own place) collected in `Dynamic` mode, so that every frame
// their vertices are copied, moved into world space and appended to one
// merged surface, against a hand loop that copies and transforms the same
// StaticVertex records (position, normal, tangent) into a vector with no
// layout lookups and no checks. The goal is at most 3× the hand loop,
// measured in the same run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace {

namespace mesh = kelvane_impl::scene::mesh;
namespace renderer = kelvane_impl::renderer;
using kelvane_impl::scene::base::BaseBuilder;
using mesh::surface::SurfaceData;
using mesh::surface::SurfaceResource;
using mesh::vertex::StaticVertex;

constexpr int cube_count = 1000;

// One merged surface for everything pushed, emptied every frame as the
// renderer's per-frame cache empties its surfaces.
class MergingStorage final : public renderer::RenderDataBundleStorageTrait {
public:
    MergingStorage() {
        auto vertices = mesh::buffer::VertexBuffer::new_with_layout(StaticVertex::layout(), 0, {});
        merged = SurfaceData(std::move(*vertices), {});
    }
    void push_triangles(renderer::DynamicSurfaceCache&,
                        std::span<const mesh::buffer::VertexAttributeDescriptor>,
                        const kelvane_material::MaterialResource&, renderer::RenderPath, std::uint64_t,
                        kelvane_core::pool::Handle<kelvane_impl::scene::node::Node>,
                        const std::function<void(mesh::buffer::VertexBufferRefMut&,
                                                 mesh::buffer::TriangleBufferRefMut&)>& append) override {
        auto vertices = merged.vertex_buffer.modify();
        auto triangles = merged.geometry_buffer.modify();
        append(vertices, triangles);
    }
    void push(const SurfaceResource&, const kelvane_material::MaterialResource&, renderer::RenderPath,
              std::uint64_t, renderer::SurfaceInstanceData) override {}

    void clear() {
        merged.vertex_buffer.modify().clear();
        merged.geometry_buffer.modify().clear();
    }

    SurfaceData merged;
};

// The 1,000 meshes, updated once so that their global transforms are set.
struct CubeField {
    kelvane_impl::scene::graph::Graph graph = kelvane_impl::scene::graph::Graph::create();
    SurfaceResource cube =
        SurfaceResource::new_embedded(std::make_unique<SurfaceData>(SurfaceData::make_cube(glm::mat4(1.0f))));
    std::vector<kelvane_impl::scene::node::NodeHandle> meshes;

    CubeField() {
        const auto material = mesh::surface::new_standard_material();
        for (int i = 0; i < cube_count; ++i) {
            const auto handle =
                mesh::MeshBuilder(BaseBuilder())
                    .with_surfaces({mesh::surface::SurfaceBuilder(cube).with_material(material).build()})
                    .with_batching_mode(mesh::BatchingMode::Dynamic)
                    .build(graph);
            auto& transform = graph[handle].base_mut().local_transform_mut();
            transform.set_local_position(glm::vec3(i % 10, (i / 10) % 10, i / 100));
            transform.set_local_rotation(glm::angleAxis(0.1f * i, glm::vec3(0.0f, 1.0f, 0.0f)));
            meshes.push_back(handle);
        }
        graph.update({800.0f, 600.0f}, 1.0f / 60.0f, kelvane_impl::scene::graph::GraphUpdateSwitches{});
    }
};

void BM_DynamicBatchingOfCubes(benchmark::State& state) {
    CubeField field;
    MergingStorage storage;
    renderer::cache::DynamicSurfaceCache cache;
    const renderer::ObserverInfo observer;
    const kelvane_core::sstorage::ImmutableString pass("GBuffer");
    renderer::RenderContext context{observer, storage, field.graph, pass, cache};
    for (auto _ : state) {
        storage.clear();
        for (const auto handle : field.meshes)
            benchmark::DoNotOptimize(field.graph[handle]->collect_render_data(context));
        benchmark::DoNotOptimize(storage.merged.vertex_buffer.raw_data().data());
    }
    state.SetItemsProcessed(state.iterations() * cube_count * 24);
}
BENCHMARK(BM_DynamicBatchingOfCubes);

// The same records copied and moved by hand: position as a point, normal and
// tangent by the upper 3×3 part, handedness kept.
void BM_HandTransformOfCubes(benchmark::State& state) {
    CubeField field;
    const auto source = field.cube.data_ref();
    std::vector<StaticVertex> records(24);
    std::memcpy(records.data(), source->vertex_buffer.raw_data().data(), 24 * sizeof(StaticVertex));
    std::vector<glm::mat4> transforms;
    for (const auto handle : field.meshes) transforms.push_back(field.graph[handle].base().global_transform);
    std::vector<StaticVertex> merged;
    merged.reserve(cube_count * 24);
    for (auto _ : state) {
        merged.clear();
        for (const glm::mat4& m : transforms) {
            const glm::mat3 turn(m);
            for (StaticVertex v : records) {
                const glm::vec4 p = m * glm::vec4(v.position, 1.0f);
                v.position = glm::vec3(p) / p.w;
                v.normal = turn * v.normal;
                v.tangent = glm::vec4(turn * glm::vec3(v.tangent), v.tangent.w);
                merged.push_back(v);
            }
        }
        benchmark::DoNotOptimize(merged.data());
    }
    state.SetItemsProcessed(state.iterations() * cube_count * 24);
}
BENCHMARK(BM_HandTransformOfCubes);

}  // namespace
