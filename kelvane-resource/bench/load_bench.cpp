// Loading many small files through the manager: 1,000 files of 64 bytes are
// requested and awaited, with 1, 2 and all workers of the task pool. The
// registry already knows every file (as after the start-up scan), so the
// figure is the load path alone. Reported as loads per second.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/cpus.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-resource/manager.hpp"

namespace {

using namespace kelvane_resource;
namespace fs = std::filesystem;

constexpr int file_count = 1000;

struct SmallData final : ResourceData {
    static constexpr std::string_view type_path = "kelvane_resource::bench::SmallData";
    static Uuid data_type_uuid() { return *Uuid::parse("3f0c3a52-8f7e-4d35-9c61-0c1d2e3f4a5b"); }
    Bytes bytes;
    std::string debug() const override { return "SmallData"; }
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    kelvane_core::visitor::VisitResult visit(std::string_view, kelvane_core::visitor::Visitor&) override {
        return {};
    }
    std::unique_ptr<ResourceData> try_clone_box() const override {
        return std::make_unique<SmallData>(*this);
    }
};

struct SmallLoader final : ResourceLoader {
    std::vector<std::string> extensions() const override { return {"small"}; }
    Uuid data_type_uuid() const override { return SmallData::data_type_uuid(); }
    Task<LoadResult> load(fs::path path, std::shared_ptr<ResourceIo> io) override {
        auto bytes = co_await io->load_file(path);
        if (!bytes) co_return std::unexpected(LoadError::text(bytes.error().to_string()));
        auto data = std::make_unique<SmallData>();
        data->bytes = std::move(*bytes);
        co_return std::unique_ptr<ResourceData>(std::move(data));
    }
};

struct Folder {
    fs::path previous = fs::current_path();
    fs::path root = fs::temp_directory_path() / ("kelvane-load-bench-" + std::to_string(::getpid()));
    std::map<Uuid, fs::path> registered;

    Folder() {
        fs::create_directories(root / "data");
        fs::current_path(root);
        const std::string body(64, 'x');
        for (int i = 0; i < file_count; ++i) {
            const fs::path path = "data/f" + std::to_string(i) + ".small";
            std::ofstream(path, std::ios::binary) << body;
            registered.emplace(Uuid::new_v4(), path);
        }
    }
    ~Folder() {
        fs::current_path(previous);
        fs::remove_all(root);
    }
};

void LoadSmallFiles(benchmark::State& state) {
    kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, false);
    const Folder folder;
    const auto workers = static_cast<std::size_t>(state.range(0));
    std::int64_t loads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<ResourceManager>(
            std::make_shared<kelvane_core::task::TaskPool>(workers, "bench"));
        {
            auto resources = manager->state();
            resources->add_loader(std::make_shared<SmallLoader>());
            auto registry = resources->registry()->safe_lock();
            registry->set_paths(folder.registered);
            registry->set_loaded(true);
        }
        std::vector<UntypedResource> handles;
        handles.reserve(file_count);
        state.ResumeTiming();

        for (const auto& [uuid, path] : folder.registered) handles.push_back(manager->request_untyped(path));
        for (const auto& handle : handles) {
            if (!kelvane_core::task::block_on(handle.wait())) state.SkipWithError("a load failed");
        }
        loads += file_count;

        state.PauseTiming();
        handles.clear();
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["loads_per_s"] =
        benchmark::Counter(static_cast<double>(loads), benchmark::Counter::kIsRate);
}
BENCHMARK(LoadSmallFiles)
    ->Arg(1)
    ->Arg(2)
    ->Arg(static_cast<std::int64_t>(common::usable_cpus_or_one()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
