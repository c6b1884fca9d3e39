// Field lookup by name through reflection against a hand-written chain of
// name comparisons over the same twelve fields, and the cost of a view
// downcast. Goals: the lookup of the last field within 4x the hand-written
// chain, downcast_ref under 5 ns.

#include <benchmark/benchmark.h>

#include <string_view>

#include "kelvane-core/tests/reflect/fixtures.hpp"

namespace {

using namespace kelvane_core::reflect;
using kelvane_core_tests::reflect_fixtures::TwelveFields;

// What a programmer would write without reflection.
[[gnu::noinline]] const float* find_by_hand(const TwelveFields& r, std::string_view name) {
    if (name == "f0") return &r.f0;
    if (name == "f1") return &r.f1;
    if (name == "f2") return &r.f2;
    if (name == "f3") return &r.f3;
    if (name == "f4") return &r.f4;
    if (name == "f5") return &r.f5;
    if (name == "f6") return &r.f6;
    if (name == "f7") return &r.f7;
    if (name == "f8") return &r.f8;
    if (name == "f9") return &r.f9;
    if (name == "f10") return &r.f10;
    if (name == "last_field") return &r.last_field;
    return nullptr;
}

void LookupLastFieldByHand(benchmark::State& state) {
    TwelveFields record;
    std::string_view name = "last_field";
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(find_by_hand(record, name));
    }
}
BENCHMARK(LookupLastFieldByHand);

void LookupLastFieldByReflection(benchmark::State& state) {
    TwelveFields record;
    std::string_view name = "last_field";
    const Ref value = Ref::of(record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        const void* found = nullptr;
        value.field(name, [&](std::optional<Ref> field) { found = field ? field->ptr : nullptr; });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(LookupLastFieldByReflection);

void DowncastRef(benchmark::State& state) {
    float number = 1.0f;
    Ref value = Ref::of(number);
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        const float* seen = nullptr;
        downcast_ref<float>(value, [&](const float* f) { seen = f; });
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(DowncastRef);

}  // namespace
