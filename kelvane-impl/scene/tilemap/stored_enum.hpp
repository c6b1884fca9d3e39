#pragma once
// The stored form of the tile map's enumerations: a region holding "Id" (U32,
// the case's position from 0) and, for a case with data, that data under
// "0". Unlike the engine's general variant visit, a read always restarts
// from the stored case's default before reading "0", even when the value
// already held that case: a damaged "0" then leaves a clean default rather
// than the old payload under a new read. An id past the cases fails with
// "Unknown ID for type `Name`: `id`" and leaves the value as it was.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_impl::scene::tilemap {

// The one value a case of a stored enumeration holds, stored under "0" and
// reflected as "Case@0".
template <class T>
struct CaseValue {
    T value{};
    friend bool operator==(const CaseValue&, const CaseValue&) = default;
};

// A case with data holds it as `value` and stores it through its own visit.
template <class Case>
kelvane_core::visitor::VisitResult visit_enumeration_case(Case& held,
                                                          kelvane_core::visitor::Visitor& visitor) {
    if constexpr (std::is_empty_v<Case>) {
        return {};
    } else {
        return kelvane_core::visitor::visit(held.value, "0", visitor);
    }
}

template <class... Cases>
kelvane_core::visitor::VisitResult visit_enumeration(std::variant<Cases...>& value,
                                                     std::string_view type_name, std::string_view name,
                                                     kelvane_core::visitor::Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    using V = std::variant<Cases...>;
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint32_t id = static_cast<std::uint32_t>(value.index());
    if (auto r = kv::visit_field(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id >= sizeof...(Cases)) {
            return kv::fail(
                kv::VisitError::user(fmt::format("Unknown ID for type `{}`: `{}`", type_name, id)));
        }
        static constexpr auto restart = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(V&), sizeof...(Cases)>{+[](V& v) { v.template emplace<I>(); }...};
        }
        (std::index_sequence_for<Cases...>{});
        restart[id](value);
    }
    return std::visit([&visitor](auto& held) { return visit_enumeration_case(held, visitor); }, value);
}

}  // namespace kelvane_impl::scene::tilemap
