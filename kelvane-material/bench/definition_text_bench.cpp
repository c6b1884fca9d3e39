// Reading and writing shader definition text, in MB/s of text, on the
// largest definition the project carries (the built-in shaders, the game's
// data/shaders/*.ron, or the test fixture while there are none).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kelvane-material/shader/definition_text.hpp"

namespace {

namespace fs = std::filesystem;
using kelvane_material::shader::read_definition_text;
using kelvane_material::shader::write_definition_text;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::string& largest_text() {
    static const std::string text = [] {
        const fs::path root(VELARKIN_SOURCE_DIR);
        std::string largest = read_file(root / "kelvane-material/tests/fixtures/definition_fixture.ron");
        const auto consider = [&](const fs::path& path) {
            std::string text = read_file(path);
            if (text.size() > largest.size() && read_definition_text(text)) largest = std::move(text);
        };
        for (const auto& entry : fs::recursive_directory_iterator(root / "kelvane-material"))
            if (entry.is_regular_file() && entry.path().extension() == ".shader") consider(entry.path());
        if (fs::is_directory(root / "data/shaders"))
            for (const auto& entry : fs::directory_iterator(root / "data/shaders"))
                if (entry.is_regular_file() && entry.path().extension() == ".ron") consider(entry.path());
        return largest;
    }();
    return text;
}

void BM_ReadDefinitionText(benchmark::State& state) {
    const std::string& text = largest_text();
    for (auto _ : state) {
        auto definition = read_definition_text(text);
        if (!definition) state.SkipWithError(definition.error().to_string().c_str());
        benchmark::DoNotOptimize(definition);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadDefinitionText);

// Bytes counted are those of the written text.
void BM_WriteDefinitionText(benchmark::State& state) {
    const auto definition = read_definition_text(largest_text());
    if (!definition) {
        state.SkipWithError(definition.error().to_string().c_str());
        return;
    }
    std::size_t written = 0;
    for (auto _ : state) {
        auto text = write_definition_text(*definition);
        written = text ? text->size() : 0;
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
    state.counters["text_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_WriteDefinitionText);

}  // namespace
