#include "kelvane-impl/scene/tilemap/property.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

#include "kelvane-impl/scene/tilemap/stored_enum.hpp"

namespace kelvane_impl::scene::tilemap::property {

namespace kv = kelvane_core::visitor;

VisitResult NineI8::visit(std::string_view name, Visitor& visitor) {
    return kv::visit(values, name, visitor);
}

std::string debug_text(const NineI8& nine) {
    const auto& v = nine.values;
    return fmt::format("NineI8[{} {} {}/{} {} {}/{} {} {}]", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                       v[8]);
}

VisitResult NamableValue::visit(std::string_view name, Visitor& visitor) {
    return visit_enumeration(*this, "NamableValue", name, visitor);
}

std::string debug_text(const NamableValue& value) {
    if (const auto* v = std::get_if<namable::I8>(&value)) return fmt::format("I8({})", v->value);
    if (const auto* v = std::get_if<namable::I32>(&value)) return fmt::format("I32({})", v->value);
    return fmt::format("F32({})", std::get<namable::F32>(value).value);
}

VisitResult visit_property_type(TileSetPropertyType& value, std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint32_t id = static_cast<std::uint32_t>(value);
    if (auto r = kv::visit_field(id, "Id", visitor); !r) return r;
    if (!visitor.is_reading()) return {};
    if (id > static_cast<std::uint32_t>(TileSetPropertyType::NineSlice)) {
        return kv::fail(
            kv::VisitError::user(fmt::format("Unknown ID for type `TileSetPropertyType`: `{}`", id)));
    }
    value = static_cast<TileSetPropertyType>(id);
    return {};
}

VisitResult TileSetPropertyValue::visit(std::string_view name, Visitor& visitor) {
    return visit_enumeration(*this, "TileSetPropertyValue", name, visitor);
}

std::string debug_text(const TileSetPropertyValue& value) {
    if (const auto* v = std::get_if<property_value::I32>(&value)) return fmt::format("I32({})", v->value);
    if (const auto* v = std::get_if<property_value::F32>(&value)) return fmt::format("F32({})", v->value);
    if (const auto* v = std::get_if<property_value::String>(&value))
        return "String(" + common::debug_quoted(v->value.text()) + ")";
    return fmt::format("NineSlice({})", debug_text(std::get<property_value::NineSlice>(value).value));
}

VisitResult NamedValue::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    if (auto r = value.visit("Value", visitor); !r) return r;
    return color.visit("Color", visitor);
}

VisitResult TileSetColliderLayer::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(uuid, "Uuid", visitor); !r) return r;
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    return color.visit("Color", visitor);
}

VisitResult TileSetPropertyLayer::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(uuid, "Uuid", visitor); !r) return r;
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    if (auto r = visit_property_type(prop_type, "PropType", visitor); !r) return r;
    return kv::visit(named_values, "NamedValues", visitor);
}

}  // namespace kelvane_impl::scene::tilemap::property
