// What the checked vertex views cost: calculate_tangents plus
// transform_geometry of a 96 × 96 sphere against a hand loop that does the
// same arithmetic over the raw StaticVertex records (no layout lookups, no
// checks). The goal is at most 3× the hand loop, measured in the same run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace {

using kelvane_impl::scene::mesh::surface::SurfaceData;
using kelvane_impl::scene::mesh::vertex::StaticVertex;

const SurfaceData& sphere_96() {
    static const SurfaceData data = SurfaceData::make_sphere(96, 96, 1.0f, glm::mat4(1.0f));
    return data;
}

const glm::mat4 bench_transform =
    glm::rotate(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), 0.5f, glm::vec3(0, 1, 0));

// Both loops start every round from the sphere's own vertices: transforming
// the result of the round before would scale it past the float range within
// a few hundred rounds, and every triangle would then be logged as
// degenerate (the log, not the geometry, would be measured). The copy is a
// copy of the bytes into storage that is already there, the same in both.
void BM_SurfaceTangentsAndTransform(benchmark::State& state) {
    const SurfaceData& source = sphere_96();
    SurfaceData data = source;
    for (auto _ : state) {
        data = source;
        benchmark::DoNotOptimize(data.calculate_tangents());
        benchmark::DoNotOptimize(data.transform_geometry(bench_transform));
    }
}
BENCHMARK(BM_SurfaceTangentsAndTransform)->Unit(benchmark::kMicrosecond);

// The baseline: the same steps over a plain array of records.
void BM_HandLoopTangentsAndTransform(benchmark::State& state) {
    const SurfaceData& source = sphere_96();
    std::vector<StaticVertex> vertices(source.vertex_buffer.vertex_count());
    std::memcpy(vertices.data(), source.vertex_buffer.raw_data().data(),
                source.vertex_buffer.raw_data().size());
    const auto& triangles = source.geometry_buffer.triangles();
    const glm::mat3 normal_matrix(glm::transpose(glm::inverse(bench_transform)));
    std::vector<glm::vec3> tan1(vertices.size()), tan2(vertices.size());
    const StaticVertex* pristine =
        reinterpret_cast<const StaticVertex*>(source.vertex_buffer.raw_data().data());
    for (auto _ : state) {
        std::memcpy(vertices.data(), pristine, vertices.size() * sizeof(StaticVertex));
        std::fill(tan1.begin(), tan1.end(), glm::vec3(0.0f));
        std::fill(tan2.begin(), tan2.end(), glm::vec3(0.0f));
        for (const auto& t : triangles) {
            const StaticVertex &a = vertices[t[0]], &b = vertices[t[1]], &c = vertices[t[2]];
            const glm::vec3 e1 = b.position - a.position, e2 = c.position - a.position;
            const float s1 = b.tex_coord.x - a.tex_coord.x, s2 = c.tex_coord.x - a.tex_coord.x;
            const float t1 = b.tex_coord.y - a.tex_coord.y, t2 = c.tex_coord.y - a.tex_coord.y;
            const float r = 1.0f / (s1 * t2 - s2 * t1);
            const glm::vec3 sdir = (t2 * e1 - t1 * e2) * r, tdir = (s1 * e2 - s2 * e1) * r;
            for (std::uint32_t i : t.indices) {
                tan1[i] += sdir;
                tan2[i] += tdir;
            }
        }
        for (std::size_t k = 0; k < vertices.size(); ++k) {
            StaticVertex& v = vertices[k];
            const glm::vec3 across = tan1[k] - v.normal * glm::dot(v.normal, tan1[k]);
            const float length = glm::length(across);
            const glm::vec3 direction = length <= 1.1920929e-7f ? glm::vec3(0, 1, 0) : across / length;
            v.tangent =
                glm::vec4(direction, glm::dot(glm::cross(v.normal, tan1[k]), tan2[k]) < 0.0f ? -1.0f : 1.0f);
        }
        for (StaticVertex& v : vertices) {
            const glm::vec4 p = bench_transform * glm::vec4(v.position, 1.0f);
            v.position = glm::vec3(p) / p.w;
            v.normal = normal_matrix * v.normal;
            v.tangent = glm::vec4(normal_matrix * glm::vec3(v.tangent), v.tangent.w);
        }
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_HandLoopTangentsAndTransform)->Unit(benchmark::kMicrosecond);

}  // namespace
