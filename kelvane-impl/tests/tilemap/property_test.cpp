// Property and collider layers: the nine-slice's text and stored array, the
// enumerations' ids, and records read back from damaged regions.

#include <gtest/gtest.h>

#include "kelvane-impl/scene/tilemap/property.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::property {
namespace {

namespace kv = kelvane_core::visitor;

using testing::put;
using testing::reader_of;

TEST(NineI8Text, ThreeGroupsOfThree) {
    NineI8 nine;
    for (std::size_t i = 0; i < 9; ++i) nine.values[i] = static_cast<std::int8_t>(i);
    EXPECT_EQ(debug_text(nine), "NineI8[0 1 2/3 4 5/6 7 8]");
    nine.values = {-128, 127, 0, -1, 0, 0, 0, 0, 5};
    EXPECT_EQ(debug_text(nine), "NineI8[-128 127 0/-1 0 0/0 0 5]");
}

// A stored nine-slice property value: "Id" 3 and region "0" with the given
// "Length" and that many items (1, 2, 3, ...).
kv::Visitor stored_nine_slice(std::uint32_t length) {
    kv::Visitor writer;
    {
        auto value = writer.enter_region("Value");
        put(writer, "Id", std::uint32_t{3});
        auto array = writer.enter_region("0");
        put(writer, "Length", length);
        for (std::uint32_t i = 0; i < length; ++i) {
            auto item = writer.enter_region("Item" + std::to_string(i));
            put(writer, "ItemData", static_cast<std::int8_t>(i + 1));
        }
    }
    return reader_of(writer);
}

TEST(NineSliceStored, ShortArraysFillTheFrontLongOnesFail) {
    {
        TileSetPropertyValue value;
        kv::Visitor reader = stored_nine_slice(3);
        ASSERT_TRUE(value.visit("Value", reader).has_value());
        const auto* nine = std::get_if<property_value::NineSlice>(&value);
        ASSERT_NE(nine, nullptr);
        EXPECT_EQ(debug_text(nine->value), "NineI8[1 2 3/0 0 0/0 0 0]");
    }
    {
        TileSetPropertyValue value;
        kv::Visitor reader = stored_nine_slice(10);
        const auto result = value.visit("Value", reader);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(),
                  kv::VisitError::user("Not enough space in static array, got 10, needed 9!"));
    }
}

TEST(EnumerationsStored, AnIdPastTheCasesFailsAndKeepsTheValue) {
    struct Case {
        std::string_view region;  // what is stored under "Id"
        std::uint32_t id;
        std::string_view message;
    };
    const Case cases[] = {
        {"PropType", 4, "Unknown ID for type `TileSetPropertyType`: `4`"},
        {"Value", 4, "Unknown ID for type `TileSetPropertyValue`: `4`"},
        {"Namable", 3, "Unknown ID for type `NamableValue`: `3`"},
    };
    for (const Case& c : cases) {
        kv::Visitor writer;
        {
            auto region = writer.enter_region(c.region);
            put(writer, "Id", c.id);
            put(writer, "0", std::int32_t{5});
        }
        kv::Visitor reader = reader_of(writer);
        kv::VisitResult result;
        if (c.region == "PropType") {
            TileSetPropertyType type = TileSetPropertyType::F32;
            result = visit_property_type(type, c.region, reader);
            EXPECT_EQ(type, TileSetPropertyType::F32);
        } else if (c.region == "Value") {
            TileSetPropertyValue value = property_value::F32{2.5f};
            result = value.visit(c.region, reader);
            EXPECT_EQ(value, TileSetPropertyValue(property_value::F32{2.5f}));
        } else {
            NamableValue value = namable::I8{3};
            result = value.visit(c.region, reader);
            EXPECT_EQ(value, NamableValue(namable::I8{3}));
        }
        ASSERT_FALSE(result.has_value()) << c.message;
        EXPECT_EQ(result.error(), kv::VisitError::user(std::string(c.message)));
    }
}

TEST(PropertyLayerStored, AnUnknownPropTypeFailsTheLayer) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Item0");
        put(writer, "Uuid", kelvane_core::uuid::Uuid::new_v4());
        put(writer, "Name", std::string("surface"));
        auto type = writer.enter_region("PropType");
        put(writer, "Id", std::uint32_t{4});
    }
    kv::Visitor reader = reader_of(writer);
    TileSetPropertyLayer layer;
    const auto result = layer.visit("Item0", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().as<kv::errors::User>().text, "Unknown ID for type `TileSetPropertyType`: `4`");
    EXPECT_EQ(layer.name, "surface");
}

TEST(PropertyValueStored, ReadingAnotherCaseStartsFromItsDefault) {
    {
        SCOPED_TRACE("Id 2 with its text");
        kv::Visitor writer;
        {
            auto region = writer.enter_region("Value");
            put(writer, "Id", std::uint32_t{2});
            put(writer, "0", std::string("lava"));
        }
        kv::Visitor reader = reader_of(writer);
        TileSetPropertyValue value = property_value::I32{7};
        ASSERT_TRUE(value.visit("Value", reader).has_value());
        EXPECT_EQ(debug_text(value), "String(\"lava\")");
    }
    {
        SCOPED_TRACE("Id 2 without its text, even over a String");
        kv::Visitor writer;
        {
            auto region = writer.enter_region("Value");
            put(writer, "Id", std::uint32_t{2});
        }
        kv::Visitor reader = reader_of(writer);
        for (TileSetPropertyValue value :
             {TileSetPropertyValue(property_value::I32{7}),
              TileSetPropertyValue(property_value::String{ImmutableString("ice")})}) {
            EXPECT_FALSE(value.visit("Value", reader).has_value());
            EXPECT_EQ(debug_text(value), "String(\"\")");
        }
    }
}

TEST(NamedValueStored, OnlyANameFailsAtValueAndKeepsTheName) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Item0");
        put(writer, "Name", std::string("deep water"));
    }
    kv::Visitor reader = reader_of(writer);
    NamedValue named;
    EXPECT_FALSE(named.visit("Item0", reader).has_value());
    EXPECT_EQ(named.name, "deep water");
    EXPECT_EQ(debug_text(named.value), "I32(0)");
}

TEST(LayersStored, RoundTripEveryField) {
    TileSetPropertyLayer layer;
    layer.uuid = kelvane_core::uuid::Uuid::new_v4();
    layer.name = ImmutableString("friction");
    layer.prop_type = TileSetPropertyType::NineSlice;
    layer.named_values = {NamedValue{"low", namable::F32{0.25f}, Color{1, 2, 3, 4}},
                          NamedValue{"edge", namable::I8{-3}, Color{}},
                          NamedValue{"id", namable::I32{-70000}, {}}};
    TileSetColliderLayer collider{kelvane_core::uuid::Uuid::new_v4(), ImmutableString("walls"),
                                  Color{9, 8, 7, 6}};
    NineI8 nine;
    nine.values = {1, -2, 3, -4, 5, -6, 7, -8, 9};
    TileSetPropertyValue value = property_value::NineSlice{nine};

    kv::Visitor writer;
    ASSERT_TRUE(layer.visit("Layer", writer).has_value());
    ASSERT_TRUE(collider.visit("Collider", writer).has_value());
    ASSERT_TRUE(value.visit("Value", writer).has_value());
    kv::Visitor reader = reader_of(writer);
    TileSetPropertyLayer layer_read;
    TileSetColliderLayer collider_read;
    TileSetPropertyValue value_read;
    ASSERT_TRUE(layer_read.visit("Layer", reader).has_value());
    ASSERT_TRUE(collider_read.visit("Collider", reader).has_value());
    ASSERT_TRUE(value_read.visit("Value", reader).has_value());
    EXPECT_EQ(layer_read, layer);
    EXPECT_EQ(collider_read, collider);
    EXPECT_EQ(value_read, value);
}

TEST(PropertyReflection, NamesAndCaseFields) {
    namespace reflect = kelvane_core::reflect;
    EXPECT_EQ(reflect::Reflector<TileSetPropertyLayer>::type_name,
              "kelvane_impl::scene::tilemap::property::TileSetPropertyLayer");
    TileSetPropertyValue value = property_value::I32{4};
    bool found = false;
    reflect::Ref::of(value).field("I32@0", [&](std::optional<reflect::Ref> field) {
        found = field.has_value();
        if (field) {
            EXPECT_EQ(field->type_name(), "i32");
        }
    });
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kelvane_impl::scene::tilemap::property
