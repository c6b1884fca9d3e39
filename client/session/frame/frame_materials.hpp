#pragma once
// Small pieces the frame's dressing steps share: a change made to a material
// only once it has loaded, and the turn in radians.

#include <utility>

#include "kelvane-material/material.hpp"

namespace client::session::frame {

inline constexpr float two_pi = 6.2831855f;

// Changes a material that has loaded; any other resource is passed over for the frame.
template <class F>
void with_material(const kelvane_material::MaterialResource& resource, F&& change) {
    auto guard = resource.untyped.lock();
    if (!guard->state.is_ok()) return;
    if (auto* material = dynamic_cast<kelvane_material::Material*>(guard->state.data()))
        std::forward<F>(change)(*material);
}

}  // namespace client::session::frame
