#pragma once
// Custom properties: named values of a few plain types that game code hangs
// on a node (a checkpoint's index, a surface's grip). A node keeps them in an
// inheritable list, so a prefab instance takes the whole list from its model
// until the list is changed on the instance.
//
// Saved form of a property under a name N: region N with "Name" (text) and
// the enumeration region "Value": "Id" (U32, the variant's index below) and
// "0" (the value; a handle is a region with "Index" and "Generation"). An
// "Id" above 12 fails with "Unknown ID for type `PropertyValue`: `{}`".
//
// Reflection: the value of the held variant is one field named after the
// variant, "F32@0" and so on, shown as "0".

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"

namespace kelvane_impl::scene::base {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

namespace property_value {

// One variant's value, stored under "0" inside the enumeration's region.
template <class T>
struct Case {
    T value{};

    VisitResult visit_members(Visitor& visitor) { return kelvane_core::visitor::visit(value, "0", visitor); }
    friend bool operator==(const Case&, const Case&) = default;
};

using NodeHandle = Case<kelvane_core::pool::Handle<node::Node>>;
using Handle = Case<kelvane_core::pool::ErasedHandle>;
using String = Case<std::string>;
using I64 = Case<std::int64_t>;
using U64 = Case<std::uint64_t>;
using I32 = Case<std::int32_t>;
using U32 = Case<std::uint32_t>;
using I16 = Case<std::int16_t>;
using U16 = Case<std::uint16_t>;
using I8 = Case<std::int8_t>;
using U8 = Case<std::uint8_t>;
using F32 = Case<float>;
using F64 = Case<double>;

}  // namespace property_value

// Exactly one of thirteen values; the index of the variant is its id in files.
struct PropertyValue
    : std::variant<property_value::NodeHandle, property_value::Handle, property_value::String,
                   property_value::I64, property_value::U64, property_value::I32, property_value::U32,
                   property_value::I16, property_value::U16, property_value::I8, property_value::U8,
                   property_value::F32, property_value::F64> {
    using variant::variant;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;
};

#define KELVANE_DETAIL_PROPERTY_CASE(Name) \
    KELVANE_CASE(Name, property_value::Name, KELVANE_FIELD_AS(value, "0"))
KELVANE_REFLECT_ENUM(PropertyValue, "kelvane_impl::scene::base::PropertyValue", "kelvane-impl",
                     type_doc(" A property value."), KELVANE_DETAIL_PROPERTY_CASE(NodeHandle),
                     KELVANE_DETAIL_PROPERTY_CASE(Handle), KELVANE_DETAIL_PROPERTY_CASE(String),
                     KELVANE_DETAIL_PROPERTY_CASE(I64), KELVANE_DETAIL_PROPERTY_CASE(U64),
                     KELVANE_DETAIL_PROPERTY_CASE(I32), KELVANE_DETAIL_PROPERTY_CASE(U32),
                     KELVANE_DETAIL_PROPERTY_CASE(I16), KELVANE_DETAIL_PROPERTY_CASE(U16),
                     KELVANE_DETAIL_PROPERTY_CASE(I8), KELVANE_DETAIL_PROPERTY_CASE(U8),
                     KELVANE_DETAIL_PROPERTY_CASE(F32), KELVANE_DETAIL_PROPERTY_CASE(F64))
#undef KELVANE_DETAIL_PROPERTY_CASE

struct Property {
    std::string name;
    PropertyValue value;

    VisitResult visit(std::string_view region_name, Visitor& visitor);
    friend bool operator==(const Property&, const Property&) = default;
};

KELVANE_REFLECT(Property, "kelvane_impl::scene::base::Property", "kelvane-impl",
                type_doc(" A custom property."), KELVANE_FIELD(name, doc(" Name of the property.")),
                KELVANE_FIELD(value, doc(" A value of the property.")))

}  // namespace kelvane_impl::scene::base
