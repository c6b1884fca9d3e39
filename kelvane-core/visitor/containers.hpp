#pragma once
// The visits of the generic containers, each written once and storing its
// elements through the elements' own visits:
//
//   vector          region: "Length" (U32), then "Item0", "Item1", ...
//   optional        region: "IsSome" (U8, 1 or 0), then "Data" when present
//   hash map        region: "Count" (U32), then regions "Item0", ... each
//                   with "Key" and "Value"
//   enumeration     region: "Id" (U32, the case's index), then the case's
//                   members (visit_variant)
//   Cell            no region: the value itself under the holder's name
//   shared value    region: "Id" (U64), then "ArcData" at the value's first
//                   occurrence only; read back as one object for every holder
//
// Every container visit that enters a region leaves it on every path.
// Reading empties a vector or map first and appends what it reads, one
// element at a time (a damaged count allocates nothing beyond what is
// found); the first failing element ends the read, the elements before it
// staying. Elements are read into default-made values.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/cell/cell.hpp"
#include "kelvane-core/reflect/type_id.hpp"
#include "kelvane-core/sync/poisoning_mutex.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::visitor {

template <class T, class A>
struct Visit<std::vector<T, A>> {
    static VisitResult visit(std::vector<T, A>& value, std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        if (!visitor.is_reading()) {
            if (auto r = detail::count_fits(value.size(), name); !r) return r;
        }
        std::uint32_t length = static_cast<std::uint32_t>(value.size());
        if (auto r = visit_field(length, "Length", visitor); !r) return r;
        if (visitor.is_reading()) {
            value.clear();
            for (std::uint32_t i = 0; i < length; ++i) {
                T element{};
                if (auto r = visitor::visit(element, detail::item_name(i), visitor); !r) return r;
                value.push_back(std::move(element));
            }
            return {};
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto r = visitor::visit(value[i], detail::item_name(i), visitor); !r) return r;
        }
        return {};
    }
};

template <class T>
struct Visit<std::optional<T>> {
    static VisitResult visit(std::optional<T>& value, std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        std::uint8_t is_some = value.has_value() ? 1 : 0;
        if (auto r = visit_field(is_some, "IsSome", visitor); !r) return r;
        if (!visitor.is_reading())
            return is_some != 0 ? visitor::visit(*value, "Data", visitor) : VisitResult{};
        // Any stored value but 0 counts as present.
        if (is_some == 0) {
            value.reset();
            return {};
        }
        T data{};
        if (auto r = visitor::visit(data, "Data", visitor); !r) return r;
        value = std::move(data);
        return {};
    }
};

template <class K, class V, class H, class E, class A>
struct Visit<std::unordered_map<K, V, H, E, A>> {
    using Map = std::unordered_map<K, V, H, E, A>;

    static VisitResult visit(Map& value, std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        if (!visitor.is_reading()) {
            if (auto r = detail::count_fits(value.size(), name); !r) return r;
        }
        std::uint32_t count = static_cast<std::uint32_t>(value.size());
        if (auto r = visit_field(count, "Count", visitor); !r) return r;
        if (visitor.is_reading()) {
            value.clear();
            for (std::uint32_t i = 0; i < count; ++i) {
                K key{};
                V entry{};
                if (auto r = visit_entry(key, entry, i, visitor); !r) return r;
                // A repeated key keeps the later value.
                value.insert_or_assign(std::move(key), std::move(entry));
            }
            return {};
        }
        std::size_t i = 0;
        for (auto& [stored_key, entry] : value) {
            K key = stored_key;
            if (auto r = visit_entry(key, entry, i++, visitor); !r) return r;
        }
        return {};
    }

private:
    static VisitResult visit_entry(K& key, V& entry, std::size_t i, Visitor& visitor) {
        auto item = visitor.enter_region(detail::item_name(i));
        if (!item) return fail(std::move(item.error()));
        if (auto r = visitor::visit(key, "Key", visitor); !r) return r;
        return visitor::visit(entry, "Value", visitor);
    }
};

template <class T>
struct Visit<cell::Cell<T>> {
    static VisitResult visit(cell::Cell<T>& value, std::string_view name, Visitor& visitor) {
        T copy = value.get();
        if (auto r = visitor::visit(copy, name, visitor); !r) return r;
        if (visitor.is_reading()) value.set(std::move(copy));
        return {};
    }
};

// ---- enumerations ----

// A case whose members are stored in the enumeration's own region under
// their own names (a case with named fields) has a member
//     VisitResult visit_members(Visitor& visitor);
template <class T>
concept NamedMembers = requires(T& value, Visitor& visitor) {
    { value.visit_members(visitor) } -> std::same_as<VisitResult>;
};

namespace detail {

// A case without members (std::monostate, an empty tag) stores nothing; one
// with named members stores them directly; any other stores its one value
// under "0".
template <class T>
VisitResult visit_case(T& value, Visitor& visitor) {
    if constexpr (NamedMembers<T>) {
        return value.visit_members(visitor);
    } else if constexpr (std::is_empty_v<T>) {
        return {};
    } else {
        return visitor::visit(value, "0", visitor);
    }
}

template <class V, std::size_t I>
void emplace_default(V& value) {
    value.template emplace<I>();
}

}  // namespace detail

// A std::variant as an enumeration: a region with "Id" (U32, the index of
// the case) and the case's members. Reading an id that names no case fails
// with User "Unknown ID for type `PoseNode`: `7`"; a stored case other than
// the held one starts from its default.
template <class... Ts>
VisitResult visit_variant(std::variant<Ts...>& value, std::string_view type_name, std::string_view name,
                          Visitor& visitor) {
    using V = std::variant<Ts...>;
    auto region = visitor.enter_region(name);
    if (!region) return fail(std::move(region.error()));
    std::uint32_t id = static_cast<std::uint32_t>(value.index());
    if (auto r = visit_field(id, "Id", visitor); !r) return r;
    if (visitor.is_reading() && id != value.index()) {
        if (id >= sizeof...(Ts)) {
            return fail(VisitError::user(fmt::format("Unknown ID for type `{}`: `{}`", type_name, id)));
        }
        static constexpr auto emplacers = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(V&), sizeof...(Ts)>{&detail::emplace_default<V, I>...};
        }
        (std::index_sequence_for<Ts...>{});
        emplacers[id](value);
    }
    return std::visit([&visitor](auto& held) { return detail::visit_case(held, visitor); }, value);
}

// A variant stored without a name of its own is named by its spelling.
template <class... Ts>
struct Visit<std::variant<Ts...>> {
    static VisitResult visit(std::variant<Ts...>& value, std::string_view name, Visitor& visitor) {
        return visit_variant(value, reflect::detail::spelling<std::variant<Ts...>>, name, visitor);
    }
};

// ---- shared values ----

// A value shared by several holders behind one lock. Writing gives each
// distinct value an id (1, 2, ... in the order first met) and stores its
// content at its first occurrence, under the lock; later holders store the
// id alone. Reading hands every later holder of an id the object of the
// first, so they share one value again.
template <class T>
struct Visit<std::shared_ptr<sync::PoisoningMutex<T>>> {
    using Shared = sync::PoisoningMutex<T>;

    static VisitResult visit(std::shared_ptr<Shared>& value, std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        return visitor.is_reading() ? read(value, visitor) : write(value, name, visitor);
    }

private:
    static constexpr std::string_view type_name = reflect::detail::spelling<T>;

    static VisitResult write(std::shared_ptr<Shared>& value, std::string_view name, Visitor& visitor) {
        if (!value) {
            return fail(
                VisitError::user(fmt::format("The shared value {} is empty; only a held value can be stored.",
                                             common::debug_quoted(name))));
        }
        std::uint64_t id = 0;
        for (const auto& [known_id, known] : visitor.shared_objects) {
            if (known.object.get() == value.get()) id = known_id;
        }
        const bool first = id == 0;
        if (first) {
            id = visitor.next_shared_id++;
            visitor.shared_type_names.insert_or_assign(id, std::string(type_name));
            visitor.shared_objects.insert_or_assign(
                id, SharedObject{value, reflect::type_id_of<Shared>, type_name});
        }
        if (auto r = visit_field(id, "Id", visitor); !r) return r;
        if (!first) return {};
        auto lock = value->safe_lock();
        if (!lock) return fail(errors::PoisonedMutex{});
        return visitor::visit(**lock, "ArcData", visitor);
    }

    static VisitResult read(std::shared_ptr<Shared>& value, Visitor& visitor) {
        std::uint64_t id = 0;
        if (auto r = visit_field(id, "Id", visitor); !r) return r;
        if (id == 0) return fail(errors::UnexpectedRcNullIndex{});
        if (auto known = visitor.shared_objects.find(id); known != visitor.shared_objects.end()) {
            if (known->second.type != reflect::type_id_of<Shared>) {
                const bool named = visitor.shared_type_names.contains(id);
                return fail(errors::TypeMismatch{type_name, named ? known->second.type_name : "MISSING"});
            }
            value = std::static_pointer_cast<Shared>(known->second.object);
            return {};
        }
        if (!value) value = std::make_shared<Shared>();
        visitor.shared_type_names.insert_or_assign(id, std::string(type_name));
        visitor.shared_objects.insert_or_assign(id,
                                                SharedObject{value, reflect::type_id_of<Shared>, type_name});
        VisitResult result;
        if (auto lock = value->safe_lock()) {
            result = visitor::visit(**lock, "ArcData", visitor);
        } else {
            result = fail(errors::PoisonedMutex{});
        }
        if (!result) {
            visitor.shared_type_names.erase(id);
            visitor.shared_objects.erase(id);
        }
        return result;
    }
};

}  // namespace kelvane_core::visitor
