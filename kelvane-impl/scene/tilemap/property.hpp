#pragma once
// The layers a tile set declares and every tile may fill in. A collider layer
// names one collision geometry of the tiles (a tile keeps at most one
// `TileCollider` per layer, keyed by the layer's UUID); a property layer
// names one custom value of the tiles, its type and labelled special values.
// The tile map code itself reads only the collider layers' names and UUIDs:
// property values are data for the game and for editing tools.
//
// Stored forms: records as regions of their fields in declaration order;
// enumerations as "Id" and "0" (stored_enum.hpp); a nine-slice as a fixed
// array of nine 8-bit numbers ("Length", "Item0".."Item8" with "ItemData").

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/scene/tilemap/stored_enum.hpp"

namespace kelvane_impl::scene::tilemap::property {

using kelvane_core::color::Color;
using kelvane_core::sstorage::ImmutableString;
using kelvane_core::uuid::Uuid;
using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

// Nine values standing for the edges, corners and centre of a tile, in index
// order only: automatic tiling picks neighbours whose touching edges agree.
struct NineI8 {
    std::array<std::int8_t, 9> values{};

    // Stored as its array under the owner's name; a longer stored array fails
    // with "Not enough space in static array, got 10, needed 9!", a shorter
    // one leaves the rest 0.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const NineI8&, const NineI8&) = default;
};

// "NineI8[0 1 2/3 4 5/6 7 8]"
std::string debug_text(const NineI8& nine);

KELVANE_REFLECT(
    NineI8, "kelvane_impl::scene::tilemap::property::NineI8", "kelvane-impl",
    type_doc(" Storing a slice of 9 values in a tile is critical to some automatic tiling algorithms "
             "that need to be able identify the content of the edges, corners, or center of each "
             "tile. [Wang tiles](https://en.wikipedia.org/wiki/Wang_tile) are an example of this, "
             "where each edge of each tile is assigned a color and tiles are arranged so that "
             "whenever two tiles are adjacent the touching edges are the same color."),
    KELVANE_FIELD_AS(values, "0"))

namespace namable {
using I8 = CaseValue<std::int8_t>;
using I32 = CaseValue<std::int32_t>;
using F32 = CaseValue<float>;
}  // namespace namable

// A number that can carry a name: an 8-bit integer (a nine-slice's element),
// a 32-bit integer or a 32-bit float. Default: I32 holding 0.
struct NamableValue : std::variant<namable::I8, namable::I32, namable::F32> {
    using variant::variant;
    NamableValue() : variant(namable::I32{}) {}
    VisitResult visit(std::string_view name, Visitor& visitor);
};

// "I8(3)", "I32(-1)", "F32(0.5)"
std::string debug_text(const NamableValue& value);

KELVANE_REFLECT_ENUM(
    NamableValue, "kelvane_impl::scene::tilemap::property::NamableValue", "kelvane-impl",
    type_doc(" Named values can be either an integer or a float. It would make little sense to "
             "name a string or a nine slice."),
    KELVANE_CASE(I8, namable::I8, KELVANE_FIELD_AS(value, "0")),
    KELVANE_CASE(I32, namable::I32, KELVANE_FIELD_AS(value, "0")),
    KELVANE_CASE(F32, namable::F32, KELVANE_FIELD_AS(value, "0")))

// The kind of value every tile stores for a property layer.
enum class TileSetPropertyType : std::uint8_t { I32 = 0, F32 = 1, String = 2, NineSlice = 3 };

// A region holding "Id" only.
VisitResult visit_property_type(TileSetPropertyType& value, std::string_view name, Visitor& visitor);

KELVANE_REFLECT_OPAQUE(
    TileSetPropertyType, "kelvane_impl::scene::tilemap::property::TileSetPropertyType", "kelvane-impl",
    type_doc(" Each tile property needs to store a value to indicate what type of data will be "
             "stored in that property, as the data type will affect how the editor allows "
             "users to edit the property on each tile."))

namespace property_value {
using I32 = CaseValue<std::int32_t>;
using F32 = CaseValue<float>;
using String = CaseValue<ImmutableString>;
using NineSlice = CaseValue<NineI8>;
}  // namespace property_value

// A tile's value of one property layer, of the kind the layer declares
// (nothing enforces the match). Default: I32 holding 0.
struct TileSetPropertyValue : std::variant<property_value::I32, property_value::F32, property_value::String,
                                           property_value::NineSlice> {
    using variant::variant;
    VisitResult visit(std::string_view name, Visitor& visitor);
};

std::string debug_text(const TileSetPropertyValue& value);

KELVANE_REFLECT_ENUM(TileSetPropertyValue, "kelvane_impl::scene::tilemap::property::TileSetPropertyValue",
                     "kelvane-impl", type_doc(" The data stored in a tile property."),
                     KELVANE_CASE(I32, property_value::I32, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(F32, property_value::F32, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(String, property_value::String, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(NineSlice, property_value::NineSlice, KELVANE_FIELD_AS(value, "0")))

// A special value of a property layer, labelled for editing tools.
struct NamedValue {
    std::string name;
    NamableValue value;
    Color color;

    // "Name", "Value" (an enumeration region), "Color"; the first failure ends
    // the read and what was read before it stays.
    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const NamedValue&, const NamedValue&) = default;
};

KELVANE_REFLECT(
    NamedValue, "kelvane_impl::scene::tilemap::property::NamedValue", "kelvane-impl",
    type_doc(" A value with an associated name. Often certain property values will have special "
             "meanings for the game that is using the values, so it is useful to be able to label "
             "those values so their special meaning can be visible in the editor."),
    KELVANE_FIELD(name, doc(" The label associated with the value.")),
    KELVANE_FIELD(value, doc(" The special value that is being named.")),
    KELVANE_FIELD(color, doc(" The color to represent this value in the editor")))

struct TileSetColliderLayer {
    Uuid uuid;
    ImmutableString name;
    Color color;

    // "Uuid", "Name", "Color".
    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const TileSetColliderLayer&, const TileSetColliderLayer&) = default;
};

KELVANE_REFLECT(
    TileSetColliderLayer, "kelvane_impl::scene::tilemap::property::TileSetColliderLayer", "kelvane-impl",
    type_doc(" Since a tile map may require multiple colliders to represent the diverse ways that physics "
             "objects may interact with the tiles, tile set data must allow each tile to include multiple "
             "values for its collider information. These multiple collider values are associated with their "
             "collider objects by a UUID and a name."),
    KELVANE_FIELD(uuid, doc(" The id number that identifies the collider")),
    KELVANE_FIELD(name, doc(" The name of the collider")),
    KELVANE_FIELD(color, doc(" The color that will be used to represent the collider in the editor.")))

struct TileSetPropertyLayer {
    Uuid uuid;
    ImmutableString name;
    TileSetPropertyType prop_type = TileSetPropertyType::I32;
    std::vector<NamedValue> named_values;

    // "Uuid", "Name", "PropType", "NamedValues" (a list of NamedValue regions).
    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const TileSetPropertyLayer&, const TileSetPropertyLayer&) = default;
};

KELVANE_REFLECT(
    TileSetPropertyLayer, "kelvane_impl::scene::tilemap::property::TileSetPropertyLayer", "kelvane-impl",
    type_doc(
        " In order to allow tile properties to be easily edited, properties need to have consistent names "
        "and data types across all tiles in a tile set. A tile property layer represents the association "
        "between a property name and its data type, along with other information."),
    KELVANE_FIELD(uuid, doc(" The id number that identifies this property")),
    KELVANE_FIELD(name,
                  doc(" The name of the property that will be shown in the editor and can be used access "
                      "the value.")),
    KELVANE_FIELD(prop_type, doc(" The data type")),
    KELVANE_FIELD(named_values, doc(" Pre-defined named values.")))

}  // namespace kelvane_impl::scene::tilemap::property
