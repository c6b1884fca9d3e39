// Prefab inheritance over many objects: the reflection walk that makes every
// unmodified property follow its counterpart, against a loop written by hand
// for the one record type, which does the same copies without reflection.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"

namespace kelvane_core_bench {

using kelvane_core::variable::InheritableVariable;
using kelvane_core::variable::VariableFlags;

// Ten properties, as a light or a collider has.
struct TenProperties {
    InheritableVariable<float> p0{0.0f, VariableFlags::NONE}, p1{1.0f, VariableFlags::NONE},
        p2{2.0f, VariableFlags::NONE}, p3{3.0f, VariableFlags::NONE}, p4{4.0f, VariableFlags::NONE},
        p5{5.0f, VariableFlags::NONE}, p6{6.0f, VariableFlags::NONE}, p7{7.0f, VariableFlags::NONE},
        p8{8.0f, VariableFlags::NONE}, p9{9.0f, VariableFlags::NONE};
};
KELVANE_REFLECT(TenProperties, "kelvane_core_bench::TenProperties", "kelvane-core", KELVANE_FIELD(p0),
                KELVANE_FIELD(p1), KELVANE_FIELD(p2), KELVANE_FIELD(p3), KELVANE_FIELD(p4), KELVANE_FIELD(p5),
                KELVANE_FIELD(p6), KELVANE_FIELD(p7), KELVANE_FIELD(p8), KELVANE_FIELD(p9))

}  // namespace kelvane_core_bench

namespace {

using namespace kelvane_core_bench;

constexpr std::int64_t record_count = 1000;
constexpr std::int64_t variables_per_record = 10;

std::vector<TenProperties> parents() {
    std::vector<TenProperties> out(record_count);
    for (TenProperties& record : out) record.p3.set_value_and_mark(30.0f);
    return out;
}

void try_inherit_properties_of_records(benchmark::State& state) {
    std::vector<TenProperties> child(record_count);
    const std::vector<TenProperties> parent = parents();
    for (auto _ : state) {
        auto result = kelvane_core::variable::try_inherit_properties(
            kelvane_core::reflect::Mut::of(child), kelvane_core::reflect::Ref::of(parent), {});
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * record_count * variables_per_record);
}
BENCHMARK(try_inherit_properties_of_records);

void inherit(InheritableVariable<float>& child, const InheritableVariable<float>& parent) {
    if (!child.is_modified()) child.get_value_mut_silent() = *parent;
}

void inherit_by_hand_baseline(benchmark::State& state) {
    std::vector<TenProperties> child(record_count);
    const std::vector<TenProperties> parent = parents();
    for (auto _ : state) {
        for (std::size_t i = 0; i < child.size(); ++i) {
            TenProperties& c = child[i];
            const TenProperties& p = parent[i];
            inherit(c.p0, p.p0), inherit(c.p1, p.p1), inherit(c.p2, p.p2), inherit(c.p3, p.p3);
            inherit(c.p4, p.p4), inherit(c.p5, p.p5), inherit(c.p6, p.p6), inherit(c.p7, p.p7);
            inherit(c.p8, p.p8), inherit(c.p9, p.p9);
        }
        benchmark::DoNotOptimize(child.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * record_count * variables_per_record);
}
BENCHMARK(inherit_by_hand_baseline);

}  // namespace
