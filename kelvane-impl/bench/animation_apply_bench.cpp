// Writing a 100-node pose into scene nodes: through the position, rotation
// and scale bindings (straight to the local transform) against the same
// values through reflected property paths, the general route. The goal is
// the direct route at a fifth of the reflected one's time or less.

#include <benchmark/benchmark.h>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-impl/scene/animation/apply.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace {

using namespace kelvane_impl::scene;
using kelvane_animation::value::BoundValue;
using kelvane_animation::value::TrackValue;
using kelvane_animation::value::ValueBinding;
using kelvane_animation::value::ValueType;
namespace binding = kelvane_animation::value::binding;

constexpr int node_count = 100;

ValueBinding property(const char* path, ValueType type) {
    return binding::Property{kelvane_core::sstorage::ImmutableString(path), type};
}

void apply_pose(benchmark::State& state, bool through_reflection) {
    kelvane_core::pool::Pool<node::Node> nodes;
    animation::AnimationPose pose;
    const ValueBinding position = through_reflection
                                      ? property("base.local_transform.local_position", ValueType::Vector3F32)
                                      : ValueBinding(binding::Position{});
    const ValueBinding rotation =
        through_reflection ? property("base.local_transform.local_rotation", ValueType::UnitQuaternionF32)
                           : ValueBinding(binding::Rotation{});
    const ValueBinding scale = through_reflection
                                   ? property("base.local_transform.local_scale", ValueType::Vector3F32)
                                   : ValueBinding(binding::Scale{});
    for (int i = 0; i < node_count; ++i) {
        const auto handle = nodes.spawn(pivot::PivotBuilder(base::BaseBuilder()).build_node());
        auto& values = pose.node_pose_for(node::NodeHandle(handle.erased())).values.values;
        values.push_back(BoundValue{position, TrackValue(glm::vec3(static_cast<float>(i), 1.0f, 2.0f))});
        values.push_back(BoundValue{
            rotation, TrackValue(glm::angleAxis(0.1f * static_cast<float>(i), glm::vec3(0, 1, 0)))});
        values.push_back(BoundValue{scale, TrackValue(glm::vec3(1.5f))});
    }
    const auto node_at = [&](node::NodeHandle handle) -> node::Node* {
        auto found = nodes.try_borrow_mut(kelvane_core::pool::Handle<node::Node>(handle.erased()));
        return found ? *found : nullptr;
    };
    for (auto _ : state) {
        animation::apply_pose(pose, node_at);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * node_count);
}

void BM_PoseThroughTransformBindings(benchmark::State& state) {
    apply_pose(state, false);
}
void BM_PoseThroughReflectedPaths(benchmark::State& state) {
    apply_pose(state, true);
}

BENCHMARK(BM_PoseThroughTransformBindings);
BENCHMARK(BM_PoseThroughReflectedPaths);

}  // namespace
