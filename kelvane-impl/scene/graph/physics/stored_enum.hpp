#pragma once
// The saved form of the physics enumerations without data (body kinds,
// combine rules): a region under the field's name holding the variant's
// position as a U32 "Id". A stored id past the last variant is refused with
// "Unknown ID for type `RigidBodyType`: `4`" and the value stays as it was,
// so a damaged scene file never gives a body a kind that does not exist.

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_impl::scene::graph::physics {

template <class E>
kelvane_core::visitor::VisitResult visit_stored_enum(E& value, std::string_view short_type_name,
                                                     std::uint32_t variant_count, std::string_view name,
                                                     kelvane_core::visitor::Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(value);
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (!visitor.is_reading()) return {};
    if (id >= variant_count) {
        return kv::fail(
            kv::VisitError::user(fmt::format("Unknown ID for type `{}`: `{}`", short_type_name, id)));
    }
    value = static_cast<E>(id);
    return {};
}

}  // namespace kelvane_impl::scene::graph::physics
