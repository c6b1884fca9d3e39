#pragma once
// The saved form both physics worlds share: a region under the world's name
// holding "Enabled", "IntegrationParameters" and "Gravity", each an
// inheritable property with its flags.
//
// Reading: a region that cannot be read as integration parameters is passed
// over (the parameters keep what they had, a field at a time), while a
// missing world region, or an "Enabled" or "Gravity" that cannot be read,
// ends the load with that error. A world saved without its gravity is no
// world this engine wrote, and a scene that falls with a made-up gravity is
// worse than one that refuses to load.

#include <string_view>

#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/graph/physics/integration_parameters.hpp"

namespace kelvane_impl::scene::graph::physics {

template <class Gravity>
kelvane_core::visitor::VisitResult visit_world_settings(
    kelvane_core::variable::InheritableVariable<bool>& enabled,
    kelvane_core::variable::InheritableVariable<IntegrationParameters>& integration_parameters,
    kelvane_core::variable::InheritableVariable<Gravity>& gravity, std::string_view name,
    kelvane_core::visitor::Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(enabled, "Enabled", visitor); !r) return r;
    (void)kv::visit(integration_parameters, "IntegrationParameters", visitor);
    if (visitor.is_reading()) {
        // An inheritable property without its region reads as "not changed";
        // the gravity must be there.
        if (visitor.find_field("Gravity") == nullptr) {
            auto stored = visitor.enter_region("Gravity");
            if (!stored) return kv::fail(std::move(stored.error()));
        }
    }
    return kv::visit(gravity, "Gravity", visitor);
}

}  // namespace kelvane_impl::scene::graph::physics
