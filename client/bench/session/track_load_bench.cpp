// What a track's whole load costs as its node count grows: test_loop with
// 20,000, 40,000 and 80,000 more nodes, flat (empty nodes named apart, each
// a root of the scene) or chained (as many empty children all named "A"
// under the foot of a 1,000-deep chain of distinct names), beside test_loop
// itself and the bare chain. The goal is 80,000 more nodes of either kind
// in under 2 s more than the map without them, the time linear in their
// count: doubling the nodes at most doubles the extra time.
//
// One iteration is the load as the game runs it once its window is up, on a
// headless engine: the model asked of the engine's resource manager and
// imported on its task pool (`map_render::begin_load`, waited for), the map
// file read, the simulation track gathered, hashed and built, the scene
// dressed (`session::finish_map_load`, its steps from above included), and
// the car look and the map's air made from it. Left out: the loading
// screen's frames, the GPU upload of the first frame, the car and the
// ghosts. Each iteration has an engine of its own, made and ended outside
// the timing, so that no model is kept from the one before, and starts with
// the scenery's kept map replaced by another file's.
//
// The maps are written to velarkin-track-load-bench/data/maps/<kind>_<count>/map.glb
// in the temporary folder, beside links to the game's shaders, car parts,
// fonts and pictures, and left there, so that track_view can be timed on
// the same files from that folder.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/car/car_mesh/car_look.hpp"
#include "client/scene/map_render.hpp"
#include "client/session/air.hpp"
#include "client/session/map_load.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/scenery/scene_settings.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/sha256.hpp"
#include "game/track/track.hpp"
#include "gltf/glb.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

enum class Extra { flat, chained };

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path test_loop() {
    return fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb";
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// test_loop's file with `count` more nodes of the kind asked for (and, when
// chained, the 1,000 links above them), its binary chunk byte for byte.
std::vector<std::uint8_t> grown_map(Extra extra, std::size_t count) {
    const std::vector<std::uint8_t> bytes = read_file(test_loop());
    const auto chunks = gltf::split_glb(bytes);
    if (!chunks) common::panic("test_loop's map is no GLB: " + chunks.error().message);
    json document = json::parse(chunks->json);
    json& nodes = document["nodes"];
    json& roots = document["scenes"][0]["nodes"];
    const std::size_t first = nodes.size();
    if (extra == Extra::flat) {
        for (std::size_t i = 0; i < count; ++i) {
            nodes.push_back({{"name", fmt::format("Extra{}", i)}, {"translation", {0.001 * i, 0.0, 0.0}}});
            roots.push_back(first + i);
        }
    } else {
        constexpr std::size_t links = 1000;
        for (std::size_t level = 0; level < links; ++level) {
            json link = {{"name", fmt::format("Link{}", level)}};
            if (level + 1 < links) link["children"] = {first + level + 1};
            nodes.push_back(std::move(link));
        }
        roots.push_back(first);
        json children = json::array();
        for (std::size_t i = 0; i < count; ++i) {
            children.push_back(nodes.size());
            nodes.push_back({{"name", "A"}});
        }
        if (count > 0) nodes[first + links - 1]["children"] = std::move(children);
    }
    std::string text = document.dump();
    text.append((4 - text.size() % 4) % 4, ' ');
    std::vector<std::uint8_t> out;
    const std::size_t bin_chunk = chunks->bin ? 8 + chunks->bin->size() : 0;
    out.reserve(12 + 8 + text.size() + bin_chunk);
    put_u32(out, 0x46546C67);  // "glTF"
    put_u32(out, 2);
    put_u32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + bin_chunk));
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    put_u32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    if (chunks->bin) {
        put_u32(out, static_cast<std::uint32_t>(chunks->bin->size()));
        put_u32(out, 0x004E4942);  // "BIN"
        out.insert(out.end(), chunks->bin->begin(), chunks->bin->end());
    }
    return out;
}

// The benchmark's working folder: the game's shaders and car parts of the
// source tree seen through links, beside the maps, since the engine reads
// models only from inside the data/ of its working folder, which its
// registry lists.
fs::path work_folder() {
    const fs::path work = fs::temp_directory_path() / "velarkin-track-load-bench";
    client::testing::link_game_data(work);
    return work;
}

// The map written where the benchmark's header says; its path, relative to
// the working folder.
fs::path written_map(Extra extra, std::size_t count, bool grown) {
    const std::string folder = grown ? fmt::format("{}_{}", extra == Extra::flat ? "flat" : "chained", count)
                                     : std::string("test_loop");
    const fs::path path = fs::path("data/maps") / folder / "map.glb";
    fs::create_directories(path.parent_path());
    const auto bytes = grown ? grown_map(extra, count) : read_file(test_loop());
    if (auto written = common::write_file_atomic(path, std::as_bytes(std::span(bytes))); !written)
        common::panic(written.error().message);
    return path;
}

// The scenery keeps the last map it read on each thread; a tiny other file
// read through it takes its place, so that every timed load reads its map
// afresh, as the first load of a map does.
void forget_kept_map() {
    const std::string text = R"({"asset": {"version": "2.0"}}   )";  // a multiple of four bytes
    std::vector<std::uint8_t> file;
    put_u32(file, 0x46546C67);  // "glTF"
    put_u32(file, 2);
    put_u32(file, static_cast<std::uint32_t>(12 + 8 + text.size()));
    put_u32(file, static_cast<std::uint32_t>(text.size()));
    put_u32(file, 0x4E4F534A);  // "JSON"
    file.insert(file.end(), text.begin(), text.end());
    if (auto read = game::scenery::read_map(file, "empty"); !read) common::panic(read.error().message);
}

// One whole load of the map at `path` on the engine of `executor`.
void load_once(kelvane_impl::engine::Executor& executor, const fs::path& path) {
    const auto& manager = executor.engine().resource_manager;
    auto model = client::scene::map_render::begin_load(manager, path);
    while (model.untyped.is_loading()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::vector<std::uint8_t> bytes = read_file(path);
    const std::string name = path.parent_path().filename().string();
    auto gathered = game::track::Track::gather(bytes, name, path.string());
    if (!gathered) common::panic(gathered.error().message);
    const game::track::DriveHash drive = game::track::DriveHasher::of(*gathered);
    auto track = game::track::Track::build(std::move(*gathered), game::track::sha256(bytes), drive, name,
                                           path.string());
    if (!track) common::panic(track.error().message);
    auto scene = kelvane_impl::scene::Scene::create();
    auto loaded =
        client::session::finish_map_load(scene, model, *track, path, name, bytes, false, true, true, false);
    if (!loaded) common::panic(loaded.error().message);
    const auto look =
        client::car::car_mesh::CarLook::make(scene, loaded->nodes.sun.node, loaded->nodes.probes);
    std::optional<client::session::AirRecord> air;
    client::session::load_air(scene, air, bytes, name, look);
    benchmark::DoNotOptimize(loaded);
    benchmark::DoNotOptimize(air);
}

void BM_TrackLoad(benchmark::State& state, Extra extra, bool grown) {
    fs::current_path(work_folder());
    const auto count = static_cast<std::size_t>(state.range(0));
    const fs::path path = written_map(extra, count, grown);
    common::log::set_test_sink([](std::string_view, common::log::Level, std::string_view, void*) {}, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        auto executor =
            std::make_unique<kelvane_impl::engine::Executor>(kelvane_impl::engine::Executor::from_params({}));
        // The engine lists the models under data/ before it loads any.
        executor->engine().resource_manager.update_or_load_registry();
        forget_kept_map();
        state.ResumeTiming();
        load_once(*executor, path);
        state.PauseTiming();
        executor.reset();
        state.ResumeTiming();
    }
    common::log::set_test_sink(nullptr, nullptr);
    state.counters["more_nodes"] = static_cast<double>(count);
    state.SetLabel(path.parent_path().filename().string());
}

// Three loads of each map, timed by the wall clock: the import runs on the
// engine's task pool.
const bool registered = [] {
    const auto add = [](const char* name, Extra extra, bool grown, std::vector<std::int64_t> counts) {
        auto* bench = benchmark::RegisterBenchmark(
            name, [extra, grown](benchmark::State& state) { BM_TrackLoad(state, extra, grown); });
        for (const std::int64_t count : counts) bench->Arg(count);
        bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    };
    add("BM_TrackLoad/TestLoop", Extra::flat, false, {0});
    add("BM_TrackLoad/Flat", Extra::flat, true, {20000, 40000, 80000});
    add("BM_TrackLoad/Chained", Extra::chained, true, {0, 20000, 40000, 80000});
    return true;
}();

}  // namespace
