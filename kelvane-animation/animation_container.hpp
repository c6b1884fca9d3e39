#pragma once
// The animations of one player: a pool of animations addressed by handles,
// which blending state machines use to name the animations they mix. Players
// iterate it in pool order, which decides who wins when two animations drive
// the same property (the later one).

#include <string>
#include <string_view>
#include <utility>

#include "common/panic.hpp"
#include "kelvane-animation/animation.hpp"
#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/pool.hpp"

namespace kelvane_animation {

inline constexpr std::string_view animation_container_prefix = "kelvane_animation::AnimationContainer<";

template <class H>
class AnimationContainer {
public:
    using AnimationPool = kelvane_core::pool::Pool<Animation<H>>;
    using AnimationHandle = kelvane_core::pool::Handle<Animation<H>>;

    AnimationContainer() = default;

    AnimationHandle add(Animation<H> animation) { return pool.spawn(std::move(animation)); }
    Animation<H>* try_get_mut(AnimationHandle handle) {
        auto animation = pool.try_borrow_mut(handle);
        return animation ? *animation : nullptr;
    }
    const Animation<H>* try_get(AnimationHandle handle) const {
        auto animation = pool.try_borrow(handle);
        return animation ? *animation : nullptr;
    }
    auto begin() { return pool.pairs().begin(); }
    auto end() { return pool.pairs().end(); }
    std::uint32_t alive_count() const { return pool.alive_count(); }

    // Region "Pool" (records with their generations, then the free stack),
    // so that saved handles still name their animations. A load goes into an
    // empty container only.
    kelvane_core::visitor::VisitResult visit(std::string_view region_name,
                                             kelvane_core::visitor::Visitor& visitor) {
        namespace kv = kelvane_core::visitor;
        auto region = visitor.enter_region(region_name);
        if (!region) return kv::fail(std::move(region.error()));
        if (visitor.is_reading() && pool.record_count() != 0)
            common::panic("Animation pool must be empty on load!");
        return kv::visit(pool, "Pool", visitor);
    }

    // Same records (generations, occupancy, animations) and free stack.
    friend bool operator==(const AnimationContainer& a, const AnimationContainer& b) {
        if (a.pool.free_stack() != b.pool.free_stack() || a.pool.record_count() != b.pool.record_count()) {
            return false;
        }
        for (std::uint32_t i = 0; i < a.pool.record_count(); ++i) {
            if (a.pool.records()[i].generation != b.pool.records()[i].generation) return false;
            const Animation<H>* x = a.pool.object_at(i);
            const Animation<H>* y = b.pool.object_at(i);
            if ((x == nullptr) != (y == nullptr)) return false;
            if (x != nullptr && !(*x == *y)) return false;
        }
        return true;
    }

    AnimationPool pool;

    friend KELVANE_REFLECT(
        AnimationContainer,
        (kelvane_core::reflect::joined<animation_container_prefix,
                                       kelvane_core::reflect::Reflector<H>::type_name,
                                       kelvane_core::reflect::angle_close>),
        "kelvane-animation",
        type_doc(
            " A container for animations. It is a tiny wrapper around [`Pool`], you should never create the "
            "container yourself, it is managed by the engine."),
        KELVANE_FIELD(pool))
};

template <class H>
std::string debug_text(const AnimationContainer<H>& container) {
    return "AnimationContainer { pool: " + container.pool.debug() + " }";
}

}  // namespace kelvane_animation
