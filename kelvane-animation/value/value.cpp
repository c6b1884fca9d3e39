#include "kelvane-animation/value/value.hpp"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "common/numeric.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"

namespace kelvane_animation::value {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
namespace reflect = kelvane_core::reflect;
namespace kv = kelvane_core::visitor;

constexpr std::array<std::string_view, value_type_count> value_type_names{
    "Bool",
    "F32",
    "F64",
    "U64",
    "I64",
    "U32",
    "I32",
    "U16",
    "I16",
    "U8",
    "I8",
    "Vector2Bool",
    "Vector2F32",
    "Vector2F64",
    "Vector2U64",
    "Vector2I64",
    "Vector2U32",
    "Vector2I32",
    "Vector2U16",
    "Vector2I16",
    "Vector2U8",
    "Vector2I8",
    "Vector3Bool",
    "Vector3F32",
    "Vector3F64",
    "Vector3U64",
    "Vector3I64",
    "Vector3U32",
    "Vector3I32",
    "Vector3U16",
    "Vector3I16",
    "Vector3U8",
    "Vector3I8",
    "Vector4Bool",
    "Vector4F32",
    "Vector4F64",
    "Vector4U64",
    "Vector4I64",
    "Vector4U32",
    "Vector4I32",
    "Vector4U16",
    "Vector4I16",
    "Vector4U8",
    "Vector4I8",
    "UnitQuaternionF32",
    "UnitQuaternionF64",
};

// The element types in the order of each block of eleven value types.
constexpr std::uint32_t element_count = 11;

template <class F>
bool with_element(std::uint32_t element, F&& write) {
    switch (element) {
        case 0:
            return write(std::type_identity<bool>{});
        case 1:
            return write(std::type_identity<float>{});
        case 2:
            return write(std::type_identity<double>{});
        case 3:
            return write(std::type_identity<std::uint64_t>{});
        case 4:
            return write(std::type_identity<std::int64_t>{});
        case 5:
            return write(std::type_identity<std::uint32_t>{});
        case 6:
            return write(std::type_identity<std::int32_t>{});
        case 7:
            return write(std::type_identity<std::uint16_t>{});
        case 8:
            return write(std::type_identity<std::int16_t>{});
        case 9:
            return write(std::type_identity<std::uint8_t>{});
        default:
            return write(std::type_identity<std::int8_t>{});
    }
}

// One 32-bit float component as the element type: a boolean is "not zero"
// (a not-a-number is not zero), integers truncate and saturate.
template <class E>
E convert(float component) {
    if constexpr (std::is_same_v<E, bool>) {
        return component != 0.0f;
    } else if constexpr (std::is_floating_point_v<E>) {
        return static_cast<E>(component);
    } else {
        return common::saturating_cast<E>(component);
    }
}

// Written only into a property of exactly the target type.
template <class Target>
bool write_exact(reflect::AnyMut property, const Target& value) {
    if (Target* slot = property.get<Target>()) {
        *slot = value;
        return true;
    }
    Log::writeln(MessageKind::Error, fmt::format("Animation: unable to set value of type {}! Types mismatch!",
                                                 reflect::Reflector<Target>::type_name));
    return false;
}

template <glm::length_t L>
bool write_vector(reflect::AnyMut property, const glm::vec<L, float>& source, std::uint32_t element) {
    return with_element(element, [&]<class E>(std::type_identity<E>) {
        glm::vec<L, E> converted{};
        for (glm::length_t i = 0; i < L; ++i) converted[i] = convert<E>(source[i]);
        return write_exact(property, converted);
    });
}

}  // namespace

std::string_view name_of(ValueType type) {
    const auto index = static_cast<std::uint32_t>(type);
    return index < value_type_count ? value_type_names[index] : std::string_view("?");
}

VisitResult visit_value_type(ValueType& type, std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint32_t id = static_cast<std::uint32_t>(type);
    if (auto r = kv::visit_field(id, "Id", visitor); !r) return r;
    if (!visitor.is_reading()) return {};
    if (id >= value_type_count) {
        return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `ValueType`: `{}`", id)));
    }
    type = static_cast<ValueType>(id);
    return {};
}

bool TrackValue::apply_to_any(reflect::AnyMut property, ValueType value_type) const {
    const auto type = static_cast<std::uint32_t>(value_type);
    const std::uint32_t block = type / element_count;
    const std::uint32_t element = type % element_count;
    switch (index()) {
        case 0:
            if (block != 0) return false;
            return with_element(element, [&]<class E>(std::type_identity<E>) {
                return write_exact(property, convert<E>(std::get<0>(*this)));
            });
        case 1:
            return block == 1 && write_vector(property, std::get<1>(*this), element);
        case 2:
            return block == 2 && write_vector(property, std::get<2>(*this), element);
        case 3:
            return block == 3 && write_vector(property, std::get<3>(*this), element);
        default: {
            const glm::quat& q = std::get<4>(*this);
            if (value_type == ValueType::UnitQuaternionF32) return write_exact(property, q);
            if (value_type == ValueType::UnitQuaternionF64) {
                return write_exact(property, glm::dquat(static_cast<double>(q.w), static_cast<double>(q.x),
                                                        static_cast<double>(q.y), static_cast<double>(q.z)));
            }
            return false;
        }
    }
}

std::string debug_text(const TrackValue& value) {
    switch (value.index()) {
        case 0:
            return fmt::format("Real({})", std::get<0>(value));
        case 1: {
            const auto& v = std::get<1>(value);
            return fmt::format("Vector2([{}, {}])", v.x, v.y);
        }
        case 2: {
            const auto& v = std::get<2>(value);
            return fmt::format("Vector3([{}, {}, {}])", v.x, v.y, v.z);
        }
        case 3: {
            const auto& v = std::get<3>(value);
            return fmt::format("Vector4([{}, {}, {}, {}])", v.x, v.y, v.z, v.w);
        }
        default: {
            const auto& q = std::get<4>(value);
            return fmt::format("UnitQuaternion([{}, {}, {}, {}])", q.x, q.y, q.z, q.w);
        }
    }
}

VisitResult binding::Property::visit_members(Visitor& visitor) {
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    return visit_value_type(value_type, "ValueType", visitor);
}

VisitResult ValueBinding::visit(std::string_view region_name, Visitor& visitor) {
    return kv::visit_variant(static_cast<variant&>(*this), "ValueBinding", region_name, visitor);
}

std::string debug_text(const ValueBinding& binding) {
    switch (binding.index()) {
        case 0:
            return "Position";
        case 1:
            return "Scale";
        case 2:
            return "Rotation";
        default: {
            const auto& property = std::get<binding::Property>(binding);
            return fmt::format("Property {{ name: {}, value_type: {} }}", property.name.debug(),
                               name_of(property.value_type));
        }
    }
}

void BoundValue::apply_to_object(reflect::Mut object, std::string_view path, ValueType value_type) const {
    reflect::resolve_path_mut(
        object, path, [&](std::expected<reflect::Mut, reflect::ReflectPathError> property) {
            if (!property) {
                Log::writeln(MessageKind::Error, fmt::format("Failed to set property {}! Reason: {}", path,
                                                             reflect::debug_text(property.error())));
                return;
            }
            bool written = false;
            property->as_any_mut([&](reflect::AnyMut any) { written = value.apply_to_any(any, value_type); });
            if (!written) return;
            // An animated value belongs to this object now: prefab inheritance
            // must not take the parent's value back.
            property->as_inheritable_variable_mut([](std::optional<reflect::InheritableMut> variable) {
                if (variable) variable->mark_modified();
            });
        });
}

float blend_real(float own, float other, float weight) {
    return own + (other - own) * weight;
}

glm::quat blend_rotation(glm::quat own, const glm::quat& other, float weight) {
    if (glm::dot(own, other) < 0.0f) own = -own;
    const glm::quat mixed = other * weight + own * (1.0f - weight);
    return glm::normalize(mixed);
}

void BoundValueCollection::blend_with(const BoundValueCollection& other, float weight) {
    for (BoundValue& own : values) {
        const BoundValue* match = nullptr;
        for (const BoundValue& candidate : other.values) {
            if (candidate.binding == own.binding) {
                match = &candidate;
                break;
            }
        }
        if (match == nullptr || match->value.index() != own.value.index()) continue;
        TrackValue& s = own.value;
        const TrackValue& o = match->value;
        switch (s.index()) {
            case 0:
                std::get<0>(s) = blend_real(std::get<0>(s), std::get<0>(o), weight);
                break;
            case 1:
                std::get<1>(s) = blend_vector(std::get<1>(s), std::get<1>(o), weight);
                break;
            case 2:
                std::get<2>(s) = blend_vector(std::get<2>(s), std::get<2>(o), weight);
                break;
            case 3:
                std::get<3>(s) = blend_vector(std::get<3>(s), std::get<3>(o), weight);
                break;
            default:
                std::get<4>(s) = blend_rotation(std::get<4>(s), std::get<4>(o), weight);
                break;
        }
    }
}

}  // namespace kelvane_animation::value
