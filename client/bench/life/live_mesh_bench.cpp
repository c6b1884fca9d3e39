// What one frame of the traffic's live meshes costs: pushing every model
// once (every vessel without and with lamps and every aircraft, about 7,200
// facets) into one live mesh and uploading it, against only copying the
// same vertex bytes into a vertex buffer. The goal is the first at most four
// times the second, both measured in the same run.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>

#include "client/life/live_mesh.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace tr = client::life::traffic;

std::vector<tr::Model> every_model() {
    std::vector<tr::Model> models;
    for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(tr::Vessel::Junk); ++k)
        for (const bool lit : {false, true}) models.push_back(tr::vessel_model(static_cast<tr::Vessel>(k), k, lit));
    for (std::uint32_t i = 0; i < 4; ++i) models.push_back(tr::helicopter(i));
    for (std::uint32_t i = 0; i < 4; ++i) models.push_back(tr::plane(i, i % 2 == 0));
    models.push_back(tr::blimp());
    models.push_back(tr::jet());
    models.push_back(tr::banner());
    return models;
}

struct Lineup {
    ks::Scene scene = ks::Scene::create();
    std::optional<client::life::MaterialResource> material;
    client::life::LiveMesh mesh;
    std::vector<tr::Model> models = every_model();

    Lineup() {
        std::filesystem::current_path(VELARKIN_SOURCE_DIR);
        client::life::life_mesh_material(material);
        const auto root = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("map_root")).build(scene.graph);
        mesh = client::life::LiveMesh::make(scene.graph, root, "life_lineup", *material);
        frame();  // the lists and buffers grown once
    }

    void push() {
        mesh.vertices.clear();
        float x = 0.0f;
        for (const tr::Model& m : models) {
            client::life::push_model(mesh.vertices, m, glm::quat(1, 0, 0, 0), glm::vec3(x, 0, 0));
            x += 300.0f;
        }
    }
    void frame() {
        push();
        mesh.upload(scene.graph);
    }
};

void BM_PushAndUploadEveryModel(benchmark::State& state) {
    Lineup lineup;
    for (auto _ : state) lineup.frame();
    state.counters["facets"] = static_cast<double>(lineup.mesh.vertices.size() / 3);
}
BENCHMARK(BM_PushAndUploadEveryModel)->Unit(benchmark::kMicrosecond);

// The push alone, for telling its share from the upload's.
void BM_PushEveryModel(benchmark::State& state) {
    Lineup lineup;
    for (auto _ : state) {
        lineup.push();
        benchmark::DoNotOptimize(lineup.mesh.vertices.data());
    }
}
BENCHMARK(BM_PushEveryModel)->Unit(benchmark::kMicrosecond);

void BM_CopyTheSameVertexBytes(benchmark::State& state) {
    Lineup lineup;
    const client::life::LifeVertices vertices = lineup.mesh.vertices;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(vertices.data()),
                                              vertices.size() * sizeof(client::life::LifeVertex));
    auto buffer = ks::mesh::buffer::VertexBuffer::new_with_layout(client::life::life_layout(), 0,
                                                                  ks::mesh::buffer::BytesStorage(std::vector<std::uint8_t>{}));
    if (!buffer) return state.SkipWithError("the life layout was refused");
    for (auto _ : state) {
        const auto writer = buffer->modify();
        writer.clear();
        benchmark::DoNotOptimize(writer.push_vertex_bytes(bytes, sizeof(client::life::LifeVertex)));
    }
    state.counters["facets"] = static_cast<double>(vertices.size() / 3);
}
BENCHMARK(BM_CopyTheSameVertexBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
