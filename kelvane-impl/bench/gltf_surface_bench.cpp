// What turning a glTF primitive into surface data costs: a 1000 × 1000 grid
// of vertices (positions, normals, tangents, texture coordinates: nothing to
// compute) with 32-bit indices of its two million triangles, against copying
// the same accessor bytes with memcpy. The goal is at most 4× the copy,
// measured in the same run.
//
// The surface's 88 MB (64-byte vertices and 12-byte triangles) are new
// memory on every call, while the copy writes into storage made once.
// glibc maps blocks this large afresh and returns them on release; the
// surface asks for 2 MiB pages over its blocks, so their first touch costs
// one fault per large page, not one per 4 KiB (on a virtual machine, most
// of the time a fresh surface took). To see the reading alone, keep freed
// memory in the process:
// GLIBC_TUNABLES=glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=4294967295 in
// the environment of the run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gltf/glb.hpp"
#include "gltf/tests/support/file_builder.hpp"
#include "kelvane-impl/resource/gltf/surface.hpp"

namespace {

using ::gltf::ComponentType;
using ::gltf::testing::FileBuilder;

constexpr std::uint32_t side = 1000;

struct Grid {
    std::vector<std::uint8_t> bytes;
    ::gltf::Glb glb;
};

const Grid& grid() {
    static const Grid grid = [] {
        std::vector<float> positions, normals, tangents, uv;
        for (std::uint32_t y = 0; y < side; ++y) {
            for (std::uint32_t x = 0; x < side; ++x) {
                positions.insert(positions.end(), {static_cast<float>(x), 0.0f, static_cast<float>(y)});
                normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
                tangents.insert(tangents.end(), {1.0f, 0.0f, 0.0f, 1.0f});
                uv.insert(uv.end(), {static_cast<float>(x) / side, static_cast<float>(y) / side});
            }
        }
        std::vector<std::uint32_t> indices;
        for (std::uint32_t y = 0; y + 1 < side; ++y) {
            for (std::uint32_t x = 0; x + 1 < side; ++x) {
                const std::uint32_t a = y * side + x;
                indices.insert(indices.end(), {a, a + side, a + 1, a + 1, a + side, a + side + 1});
            }
        }
        FileBuilder b;
        b.add_mesh({{"attributes",
                     {{"POSITION", b.add_floats(positions, "VEC3")},
                      {"NORMAL", b.add_floats(normals, "VEC3")},
                      {"TANGENT", b.add_floats(tangents, "VEC4")},
                      {"TEXCOORD_0", b.add_floats(uv, "VEC2")}}},
                    {"indices", b.add_data(indices, ComponentType::UnsignedInt, "SCALAR")}});
        Grid out{b.glb(), {}};
        out.glb = *::gltf::read_glb(out.bytes);
        return out;
    }();
    return grid;
}

void BM_GltfSurfaceData(benchmark::State& state) {
    const Grid& g = grid();
    const auto source = ::gltf::BufferSource::glb_chunk(*g.glb.bin);
    const auto& primitive = g.glb.document.meshes[0].primitives[0];
    for (auto _ : state) {
        auto data = kelvane_impl::resource::gltf::build_surface_data(g.glb.document, primitive, {}, source);
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.glb.bin->size()));
}
BENCHMARK(BM_GltfSurfaceData)->Unit(benchmark::kMillisecond);

// The baseline: each accessor's bytes copied into storage of its own.
void BM_CopyAccessorBytes(benchmark::State& state) {
    const Grid& g = grid();
    const auto& views = g.glb.document.buffer_views;
    std::vector<std::vector<std::uint8_t>> copies;
    for (const auto& view : views) copies.emplace_back(view.byte_length);
    for (auto _ : state) {
        for (std::size_t v = 0; v < views.size(); ++v) {
            std::memcpy(copies[v].data(), g.glb.bin->data() + views[v].byte_offset, views[v].byte_length);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.glb.bin->size()));
}
BENCHMARK(BM_CopyAccessorBytes)->Unit(benchmark::kMillisecond);

}  // namespace
