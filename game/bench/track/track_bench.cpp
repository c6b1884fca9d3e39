// Reading a large map: gathering, the drive hash and the build of the
// collision worlds, as the server does for each track it serves, on one
// thread and on all of them. The goal is a 100k-triangle map in under
// 100 ms with 8 threads.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/track.hpp"

namespace {

using nlohmann::json;

void append_f32(std::vector<std::uint8_t>& out, float x) {
    std::uint8_t b[4];
    std::memcpy(b, &x, 4);
    out.insert(out.end(), b, b + 4);
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t x) {
    for (int i = 0; i < 4; ++i, x >>= 8) out.push_back(static_cast<std::uint8_t>(x & 0xff));
}

// Rolling ground of n × n squares (2n² triangles) of 2 m, with a start
// marker, a finish box and a spinning sign.
std::vector<std::uint8_t> generated_map(std::uint32_t n) {
    std::vector<std::uint8_t> bin;
    const std::uint32_t side = n + 1;
    for (std::uint32_t z = 0; z < side; ++z) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const double fx = x * 2.0;
            const double fz = z * 2.0;
            append_f32(bin, static_cast<float>(fx));
            append_f32(bin, static_cast<float>(3.0 * std::sin(fx * 0.05) * std::cos(fz * 0.07)));
            append_f32(bin, static_cast<float>(fz));
        }
    }
    const std::size_t positions_bytes = bin.size();
    for (std::uint32_t z = 0; z < n; ++z) {
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::uint32_t i = z * side + x;
            for (const std::uint32_t v : {i, i + side, i + 1, i + 1, i + side, i + side + 1})
                append_u32(bin, v);
        }
    }
    const std::size_t index_bytes = bin.size() - positions_bytes;
    const std::size_t box_at = bin.size();
    for (int i = 0; i < 8; ++i) {
        append_f32(bin, (i & 1) ? 3.0f : -3.0f);
        append_f32(bin, (i & 2) ? 2.0f : -2.0f);
        append_f32(bin, (i & 4) ? 0.5f : -0.5f);
    }

    const json doc = json::parse(fmt::format(R"({{
        "asset": {{"version": "2.0"}}, "scene": 0, "scenes": [{{"nodes": [0, 1, 2, 3]}}],
        "nodes": [
            {{"name": "Ground", "mesh": 0}},
            {{"name": "Start", "translation": [4, 5, 4]}},
            {{"name": "Finish", "mesh": 1, "translation": [10, 5, 10]}},
            {{"name": "Sign_mover_spin", "mesh": 2, "translation": [20, 8, 20], "extras": {{"mover_period": 2}}}}],
        "materials": [{{"name": "Grass.001"}}, {{"name": "Metal"}}],
        "meshes": [
            {{"primitives": [{{"attributes": {{"POSITION": 0}}, "indices": 1, "material": 0}}]}},
            {{"primitives": [{{"attributes": {{"POSITION": 2}}}}]}},
            {{"primitives": [{{"attributes": {{"POSITION": 2}}, "material": 1}}]}}],
        "accessors": [
            {{"bufferView": 0, "componentType": 5126, "count": {}, "type": "VEC3"}},
            {{"bufferView": 1, "componentType": 5125, "count": {}, "type": "SCALAR"}},
            {{"bufferView": 2, "componentType": 5126, "count": 8, "type": "VEC3"}}],
        "bufferViews": [
            {{"buffer": 0, "byteOffset": 0, "byteLength": {}}},
            {{"buffer": 0, "byteOffset": {}, "byteLength": {}}},
            {{"buffer": 0, "byteOffset": {}, "byteLength": 96}}],
        "buffers": [{{"byteLength": {}}}]
    }})",
                                             side * side, n * n * 6, positions_bytes, positions_bytes,
                                             index_bytes, box_at, bin.size()));
    std::string text = doc.dump();
    while (text.size() % 4 != 0) text += ' ';
    while (bin.size() % 4 != 0) bin.push_back(0);

    std::vector<std::uint8_t> out;
    append_u32(out, 0x46546C67);  // "glTF"
    append_u32(out, 2);
    append_u32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
    append_u32(out, static_cast<std::uint32_t>(text.size()));
    append_u32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    append_u32(out, static_cast<std::uint32_t>(bin.size()));
    append_u32(out, 0x004E4942);  // "BIN\0"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

// 224 × 224 squares: 100352 triangles.
const std::vector<std::uint8_t>& large_map() {
    static const std::vector<std::uint8_t> bytes = generated_map(224);
    return bytes;
}

void BM_ReadTrack(benchmark::State& state) {
    common::log::set_filter("warn");
    // Exactly this many threads: allowed to the pool (even past the
    // machine's default on a pinned run) and given to an arena of that size.
    const auto threads = static_cast<int>(state.range(0));
    const tbb::global_control allowed(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(threads));
    tbb::task_arena arena(threads);
    const std::vector<std::uint8_t>& bytes = large_map();
    arena.execute([&] {
        for (auto _ : state) {
            auto track = game::track::Track::from_glb(bytes, "bench", "generated");
            if (!track) state.SkipWithError(track.error().message.c_str());
            benchmark::DoNotOptimize(track);
        }
    });
    state.SetItemsProcessed(state.iterations() * 100352);
}

void BM_GatherAndDriveHash(benchmark::State& state) {
    common::log::set_filter("warn");
    const std::vector<std::uint8_t>& bytes = large_map();
    for (auto _ : state) {
        auto gathered = game::track::Track::gather(bytes, "bench", "generated");
        if (!gathered) state.SkipWithError(gathered.error().message.c_str());
        benchmark::DoNotOptimize(game::track::DriveHasher::of(*gathered));
    }
}

// Exactly one, two and eight threads, whatever the machine's own count.
BENCHMARK(BM_ReadTrack)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GatherAndDriveHash)->Unit(benchmark::kMillisecond);

}  // namespace
