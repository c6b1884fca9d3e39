// The start-up scan of the data folder: 10,000 supported files in 100
// folders. The first run writes a metadata file for every resource and the
// registry; a repeat run reads the metadata back and writes nothing.
// Reported as files per second.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-resource/manager.hpp"

namespace {

using namespace kelvane_resource;
namespace fs = std::filesystem;

constexpr int folder_count = 100;
constexpr int files_per_folder = 100;

struct ScanLoader final : ResourceLoader {
    std::vector<std::string> extensions() const override { return {"res"}; }
    Uuid data_type_uuid() const override { return *Uuid::parse("5d6c2a0e-1f3b-4c5d-9e7f-8a9b0c1d2e3f"); }
    Task<LoadResult> load(fs::path, std::shared_ptr<ResourceIo>) override {
        co_return std::unexpected(LoadError::text("not loaded here"));
    }
};

struct ScanFolder {
    fs::path previous = fs::current_path();
    fs::path root = fs::temp_directory_path() / ("kelvane-scan-bench-" + std::to_string(::getpid()));

    ScanFolder() {
        fs::remove_all(root);
        fs::create_directories(root / "data");
        fs::current_path(root);
        for (int f = 0; f < folder_count; ++f) {
            const fs::path folder = "data/f" + std::to_string(f);
            fs::create_directories(folder);
            for (int i = 0; i < files_per_folder; ++i)
                std::ofstream(folder / ("r" + std::to_string(i) + ".res")) << "x";
        }
    }
    ~ScanFolder() {
        fs::current_path(previous);
        fs::remove_all(root);
    }
    void forget_metadata() const {
        for (const auto& entry : fs::recursive_directory_iterator("data"))
            if (entry.path().extension() == ".meta") fs::remove(entry.path());
        fs::remove("data/resources.registry");
    }
};

void scan(benchmark::State& state, bool first) {
    kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, false);
    kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Warning, false);
    const ScanFolder folder;
    if (!first) {
        ResourceManager warm(std::make_shared<kelvane_core::task::TaskPool>(1, "bench"));
        warm.state()->add_loader(std::make_shared<ScanLoader>());
        warm.update_or_load_registry();
    }
    std::int64_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (first) folder.forget_metadata();
        ResourceManager manager(std::make_shared<kelvane_core::task::TaskPool>(1, "bench"));
        manager.state()->add_loader(std::make_shared<ScanLoader>());
        state.ResumeTiming();
        manager.update_or_load_registry();
        if (manager.state()->registry()->safe_lock()->paths().size() != folder_count * files_per_folder)
            state.SkipWithError("the scan missed files");
        files += folder_count * files_per_folder;
    }
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

void ScanFirstRun(benchmark::State& state) {
    scan(state, true);
}
void ScanRepeatRun(benchmark::State& state) {
    scan(state, false);
}
BENCHMARK(ScanFirstRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ScanRepeatRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
