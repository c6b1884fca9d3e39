#pragma once
// Pairwise collision filtering by groups: a collider is a member of some of
// the 32 groups and lets through contacts only from the groups of its
// filter. Both colliders of a pair must agree: a's memberships meet b's
// filter and b's memberships meet a's filter. The same test decides which
// pairs are tested at all (collision groups) and which found contacts the
// solver turns into forces (solver groups).
//
// Saved form: a region under the owner's name with the bare U32 fields
// "Memberships" and "Filter", in that order. By default every bit of both is
// set: everything collides with everything.

#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/graph/physics/bit_mask.hpp"

namespace kelvane_impl::scene::graph::physics {

struct InteractionGroups {
    BitMask memberships = BitMask::all();
    BitMask filter = BitMask::all();

    // Whether colliders with these groups and `other`'s may interact.
    constexpr bool test(InteractionGroups other) const {
        return memberships.intersects(other.filter) && other.memberships.intersects(filter);
    }

    bool operator==(const InteractionGroups&) const = default;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor) {
        namespace kv = kelvane_core::visitor;
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(memberships, "Memberships", visitor); !r) return r;
        return kv::visit(filter, "Filter", visitor);
    }
};

KELVANE_REFLECT(InteractionGroups, "kelvane_impl::scene::graph::physics::InteractionGroups", "kelvane-impl",
                type_doc(" Pairwise filtering using bit masks."),
                KELVANE_FIELD(memberships, doc(" Groups memberships.")),
                KELVANE_FIELD(filter, doc(" Groups filter.")))

}  // namespace kelvane_impl::scene::graph::physics
