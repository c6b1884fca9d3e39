// Resolving field paths on the path fixture: a list item's field, one number
// of a vector and a map entry by its key's text. Goal: each under 1 µs on one
// core, with no heap allocation (checked by the tests' allocation counter).

#include <benchmark/benchmark.h>

#include <string_view>

#include "kelvane-core/tests/reflect/collections_fixtures.hpp"

namespace {

using namespace kelvane_core::reflect;
using kelvane_core_tests::reflect_fixtures::PathFixture;

void ResolvePath(benchmark::State& state, std::string_view path) {
    PathFixture fixture;
    const Mut root = Mut::of(fixture);
    for (auto _ : state) {
        benchmark::DoNotOptimize(path);
        void* reached = nullptr;
        resolve_path_mut(root, path,
                         [&](std::expected<Mut, ReflectPathError> r) { reached = r ? r->ptr : nullptr; });
        benchmark::DoNotOptimize(reached);
        if (reached == nullptr) state.SkipWithError("the path did not resolve");
    }
}
BENCHMARK_CAPTURE(ResolvePath, ListItemField, std::string_view("items[2].b"));
BENCHMARK_CAPTURE(ResolvePath, VectorComponent, std::string_view("position.data.0[0][2]"));
BENCHMARK_CAPTURE(ResolvePath, MapEntryByKeyText, std::string_view("bindings[diffuseTexture]"));

}  // namespace
