#pragma once
// Views that store a whole vector of plain values as one field instead of
// one field per element: a texture's bytes, a tile map chunk's 256 tile
// handles.
//
// BinaryBlob: the elements' bytes as they lie in memory (little-endian),
// with no count and no element size; reading makes byte length ÷ element
// size elements and ignores a shorter tail.
//
// PodVecView: a PodArray field that also names the element type by code and
// its size. Reading refuses another element type (TypeMismatch naming both
// types) and another element size (User), so nothing is ever copied past the
// vector's elements.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::visitor {

static_assert(
    std::endian::native == std::endian::little,
    "the views copy plain values as they lie in memory, which the stored forms take as little-endian");

// The code of a plain element type, and its name in mismatch texts.
template <class T>
inline constexpr std::uint8_t pod_type_code = [] {
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return 0;
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return 1;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return 2;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return 3;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return 4;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return 5;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return 6;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return 7;
    else if constexpr (std::is_same_v<T, float>)
        return 8;
    else if constexpr (std::is_same_v<T, double>)
        return 9;
    else
        static_assert(sizeof(T) == 0, "a pod array holds plain numbers only");
}();

// "u8" ... "f64"; "Invalid Type" above 9.
std::string_view pod_type_name(std::uint8_t code);

// User: "Pod array \"Data\" has element size 0, expected 1."
VisitError element_size_error(std::string_view name, std::uint32_t stored, std::size_t expected);

template <class T>
requires std::is_trivially_copyable_v<T>
class BinaryBlob {
public:
    explicit BinaryBlob(std::vector<T>& elements) : elements_(&elements) {}

    VisitResult visit(std::string_view name, Visitor& visitor) {
        if (!visitor.is_reading()) {
            std::vector<std::uint8_t> bytes(elements_->size() * sizeof(T));
            if (!bytes.empty()) std::memcpy(bytes.data(), elements_->data(), bytes.size());
            return visitor.add_field(
                name, FieldKind(std::in_place_type<std::vector<std::uint8_t>>, std::move(bytes)));
        }
        auto found = find_field_of<std::vector<std::uint8_t>>(name, visitor);
        if (!found) return fail(std::move(found.error()));
        const std::vector<std::uint8_t>& bytes = **found;
        std::vector<T> elements(bytes.size() / sizeof(T));
        if (!elements.empty()) std::memcpy(elements.data(), bytes.data(), elements.size() * sizeof(T));
        *elements_ = std::move(elements);
        return {};
    }

private:
    std::vector<T>* elements_;
};

template <class T>
class PodVecView {
public:
    explicit PodVecView(std::vector<T>& elements) : elements_(&elements) {}

    VisitResult visit(std::string_view name, Visitor& visitor) {
        constexpr std::uint8_t code = pod_type_code<T>;
        if (!visitor.is_reading()) {
            PodArray array{code, sizeof(T), std::vector<std::uint8_t>(elements_->size() * sizeof(T))};
            if (!array.bytes.empty()) std::memcpy(array.bytes.data(), elements_->data(), array.bytes.size());
            return visitor.add_field(name, FieldKind(std::in_place_type<PodArray>, std::move(array)));
        }
        auto found = find_field_of<PodArray>(name, visitor);
        if (!found) return fail(std::move(found.error()));
        const PodArray& array = **found;
        if (array.type_id != code) {
            return fail(errors::TypeMismatch{pod_type_name(code), pod_type_name(array.type_id)});
        }
        if (array.element_size != sizeof(T))
            return fail(element_size_error(name, array.element_size, sizeof(T)));
        std::vector<T> elements(array.bytes.size() / sizeof(T));
        if (!elements.empty()) std::memcpy(elements.data(), array.bytes.data(), elements.size() * sizeof(T));
        *elements_ = std::move(elements);
        return {};
    }

private:
    std::vector<T>* elements_;
};

}  // namespace kelvane_core::visitor
