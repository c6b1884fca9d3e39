// The visitor's two forms: saving and loading a tree of 10,000 nodes with
// ten fields each (a scene-sized save), in bytes of the form per second,
// binary and text side by side; and the visits that build such a tree,
// against which the save's cost compares.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kelvane-core/visitor/visit.hpp"

namespace {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

constexpr int group_count = 100;
constexpr int nodes_per_group = 98;  // each group: itself, its body and 98 nodes; 10,001 with the root

// A node's ten fields, of the kinds a scene node holds.
struct SavedBody {
    std::uint32_t flags = 3;
    float mass = 1.5f;
    glm::vec3 position{1, 2, 3};
    glm::quat rotation{1, 0, 0, 0};
    std::string name = "wheel_front_left";
    std::uint64_t id = 77;
    bool visible = true;
    glm::mat4 transform{1.0f};
    std::int32_t layer = -2;
    double lifetime = 0.25;

    VisitResult visit(std::string_view region_name, Visitor& visitor) {
        using kelvane_core::visitor::visit;
        auto region = visitor.enter_region(region_name);
        if (!region) return std::unexpected(region.error());
        VisitResult r;
        (r = visit(flags, "Flags", visitor)) && (r = visit(mass, "Mass", visitor)) &&
            (r = visit(position, "Position", visitor)) && (r = visit(rotation, "Rotation", visitor)) &&
            (r = visit(name, "Name", visitor)) && (r = visit(id, "Id", visitor)) &&
            (r = visit(visible, "Visible", visitor)) && (r = visit(transform, "Transform", visitor)) &&
            (r = visit(layer, "Layer", visitor)) && (r = visit(lifetime, "Lifetime", visitor));
        return r;
    }
};

Visitor scene() {
    Visitor visitor;
    SavedBody body;
    for (int g = 0; g < group_count; ++g) {
        auto group = visitor.enter_region(fmt::format("Group{}", g));
        if (!group || !body.visit("Body", visitor)) std::abort();
        for (int n = 0; n < nodes_per_group; ++n) {
            if (!body.visit(fmt::format("Node{}", n), visitor)) std::abort();
        }
    }
    return visitor;
}

void visitor_build_tree(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scene());
    state.SetItemsProcessed(state.iterations() * group_count * (nodes_per_group + 1));
}
BENCHMARK(visitor_build_tree)->Unit(benchmark::kMillisecond);

void visitor_save_binary(benchmark::State& state) {
    const Visitor visitor = scene();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = visitor.save_binary_to_memory();
        size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(visitor_save_binary)->Unit(benchmark::kMillisecond);

void visitor_load_binary(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = *scene().save_binary_to_memory();
    for (auto _ : state) {
        auto loaded = Visitor::load_from_memory(bytes);
        if (!loaded) std::abort();
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(visitor_load_binary)->Unit(benchmark::kMillisecond);

void visitor_save_text(benchmark::State& state) {
    const Visitor visitor = scene();
    std::size_t size = 0;
    for (auto _ : state) {
        auto text = visitor.save_ascii_to_string();
        size = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(visitor_save_text)->Unit(benchmark::kMillisecond);

void visitor_load_text(benchmark::State& state) {
    const std::string text = *scene().save_ascii_to_string();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    for (auto _ : state) {
        auto loaded = Visitor::load_from_memory(bytes);
        if (!loaded) std::abort();
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(visitor_load_text)->Unit(benchmark::kMillisecond);

}  // namespace
