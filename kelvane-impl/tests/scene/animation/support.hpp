#pragma once
// What the animation node tests share: a curve that holds one value, a bare
// pool of pivots standing in for the graph's (unconnected nodes post no
// messages, so what an allocation count sees is the animation's own work),
// and the resource manager a reading visitor needs for embedded tracks.

#include <memory>
#include <string_view>

#include "kelvane-animation/tracks_data.hpp"
#include "kelvane-core/pool/pool.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-math/curve/curve.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::scene::animation::test_support {

inline kelvane_math::curve::Curve held(float value) {
    return kelvane_math::curve::Curve(
        {kelvane_math::curve::CurveKey{kelvane_core::uuid::Uuid::new_v4(), 0.0f, value, {}}});
}

struct Nodes {
    kelvane_core::pool::Pool<node::Node> pool;

    node::NodeHandle add(std::string_view name) {
        return node::NodeHandle(
            pool.spawn(pivot::PivotBuilder(base::BaseBuilder().with_name(name)).build_node()).erased());
    }
    node::Node* operator()(node::NodeHandle handle) {
        auto found = pool.try_borrow_mut(kelvane_core::pool::Handle<node::Node>(handle.erased()));
        return found ? *found : nullptr;
    }
};

inline std::shared_ptr<kelvane_resource::ResourceManager> resources() {
    static const auto manager = [] {
        auto made = std::make_shared<kelvane_resource::ResourceManager>(
            std::make_shared<kelvane_core::task::TaskPool>(1, "animation-node-test"));
        made->state()->constructors()->safe_lock()->add<kelvane_animation::AnimationTracksData>();
        return made;
    }();
    return manager;
}

}  // namespace kelvane_impl::scene::animation::test_support
