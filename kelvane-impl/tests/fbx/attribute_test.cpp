// Attribute conversions and tree lookups: what a reader of the tree gets
// from each stored kind, and the texts it gets when it cannot.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "kelvane-impl/resource/fbx/document/document.hpp"

namespace kelvane_impl::resource::fbx::document {
namespace {

template <class T>
std::string shown(const std::expected<T, std::string>& result) {
    if (!result) return "error: " + result.error();
    return fmt::format("{}", *result);
}

TEST(FbxAttributeConversion, ByKindAndTarget) {
    const std::uint8_t raw_bytes[] = {'a', 0xFF, 'b'};
    struct Case {
        FbxAttribute attribute;
        std::function<std::string(const FbxAttribute&)> convert;
        const char* target;
        std::string expected;
    };
    const auto i32 = [](const FbxAttribute& a) { return shown(a.as_i32()); };
    const auto i64 = [](const FbxAttribute& a) { return shown(a.as_i64()); };
    const auto f32 = [](const FbxAttribute& a) { return shown(a.as_f32()); };
    const auto f64 = [](const FbxAttribute& a) { return shown(a.as_f64()); };
    const auto text = [](const FbxAttribute& a) { return shown(a.as_string()); };
    const Case cases[] = {
        {FbxAttribute::from_long((std::int64_t{1} << 32) + 5), i32, "i32", "5"},
        {FbxAttribute::from_double(3e10), i32, "i32", "2147483647"},
        {FbxAttribute::from_double(-3e10), i32, "i32", "-2147483648"},
        {FbxAttribute::from_double(-2.9), i32, "i32", "-2"},
        {FbxAttribute::from_float(std::numeric_limits<float>::quiet_NaN()), i32, "i32", "0"},
        {FbxAttribute::from_string("12a"), i32, "i32", "error: Unable to convert string 12a to i32"},
        {FbxAttribute::from_string("+7"), i32, "i32", "7"},
        {FbxAttribute::from_string("-7"), i32, "i32", "-7"},
        {FbxAttribute::from_string(""), i32, "i32", "error: Unable to convert string  to i32"},
        {FbxAttribute::from_string("-"), i32, "i32", "error: Unable to convert string - to i32"},
        {FbxAttribute::from_string("+-7"), i32, "i32", "error: Unable to convert string +-7 to i32"},
        {FbxAttribute::from_string("2147483648"), i32, "i32",
         "error: Unable to convert string 2147483648 to i32"},
        {FbxAttribute::from_string("2147483648"), i64, "i64", "2147483648"},
        {FbxAttribute::from_bool(true), i32, "i32", "1"},
        {FbxAttribute::from_raw(raw_bytes), i32, "i32", "error: Unable to convert raw data to i32"},
        {FbxAttribute::from_integer(-3), i64, "i64", "-3"},
        {FbxAttribute::from_double(1e300), i64, "i64", "9223372036854775807"},
        {FbxAttribute::from_string("x"), i64, "i64", "error: Unable to convert string x to i64"},
        {FbxAttribute::from_double(0.1), f32, "f32", "0.1"},
        {FbxAttribute::from_string("-1.5e-05"), f32, "f32", "-1.5e-05"},
        {FbxAttribute::from_string("1.5x"), f32, "f32", "error: Unable to convert string 1.5x to f32"},
        {FbxAttribute::from_string("1e60"), f32, "f32", "inf"},
        {FbxAttribute::from_raw(raw_bytes), f64, "f64", "error: Unable to convert raw data to f64"},
        {FbxAttribute::from_string("+2.5"), f64, "f64", "2.5"},
        {FbxAttribute::from_long(-9), f64, "f64", "-9"},
        {FbxAttribute::from_double(1.0), text, "string", "1"},
        {FbxAttribute::from_double(1e21), text, "string", "1000000000000000000000"},
        {FbxAttribute::from_float(0.1f), text, "string", "0.1"},
        {FbxAttribute::from_bool(false), text, "string", "false"},
        {FbxAttribute::from_integer(-12), text, "string", "-12"},
        {FbxAttribute::from_raw(raw_bytes), text, "string",
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.convert(c.attribute), c.expected) << c.attribute.debug() << " as " << c.target;
    }
}

FbxNodeContainer small_tree() {
    FbxNodeContainer tree = FbxNodeContainer::with_root();
    auto add = [&tree](Handle<FbxNode> parent, std::string name, std::vector<FbxAttribute> attributes) {
        const auto handle = tree.nodes.spawn(
            FbxNode{.name = std::move(name), .attributes = std::move(attributes), .parent = parent});
        tree.nodes.borrow_mut(parent).children.push_back(handle);
        return handle;
    };
    const auto header = add(tree.root, "Header", {});
    add(header, "Version", {FbxAttribute::from_integer(1)});
    const auto body = add(tree.root, "Body", {});
    add(body, "Version", {FbxAttribute::from_integer(2)});
    add(body, "P",
        {FbxAttribute::from_string("Lcl Translation"), FbxAttribute::from_string(""),
         FbxAttribute::from_string(""), FbxAttribute::from_string("A"), FbxAttribute::from_double(1),
         FbxAttribute::from_string("2"), FbxAttribute::from_float(3)});
    return tree;
}

TEST(FbxTreeLookup, FindWalksDepthFirstFromTheStartItself) {
    const FbxNodeContainer tree = small_tree();
    auto version = tree.get_by_name(tree.root, "Version");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ((*version)->attributes[0].debug(), "Integer(1)");  // the first in pre-order
    auto body = tree.find(tree.root, "Body");
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*tree.find(*body, "Body"), *body);
    EXPECT_EQ((*tree.get_by_name(*body, "Version"))->attributes[0].debug(), "Integer(2)");
    EXPECT_EQ(tree.find(tree.root, "Objects").error(), "FBX DOM: Unable to find Objects node");
    EXPECT_EQ(tree.get_by_name(*body, "Header").error(), "FBX DOM: Unable to find Header node");
}

TEST(FbxTreeLookup, AttributesByIndex) {
    const FbxNodeContainer tree = small_tree();
    const FbxNode& property = **tree.get_by_name(tree.root, "P");
    auto vector = property.get_vec3_at(4);
    ASSERT_TRUE(vector.has_value()) << vector.error();
    EXPECT_EQ(*vector, glm::vec3(1, 2, 3));
    EXPECT_EQ(property.get_vec3_at(5).error(), "Unable to get 7 attribute because index out of bounds.");
    EXPECT_EQ(property.get_vec3_at(0).error(), "Unable to convert string Lcl Translation to f32");
    const FbxNode& version = **tree.get_by_name(tree.root, "Version");
    EXPECT_EQ(version.get_attrib(1).error(), "Unable to get 1 attribute because index out of bounds.");
}

TEST(FbxErrorText, DisplayAndDebugForms) {
    using error::FbxError;
    struct Case {
        FbxError error;
        const char* display;
        const char* debug;
    };
    const Case cases[] = {
        {FbxError::unexpected_end(), "FBX: Io error: failed to fill whole buffer",
         "Io(\"failed to fill whole buffer\")"},
        {FbxError::unknown_attribute_type(120), "FBX: Unknown or unsupported attribute type 120",
         "UnknownAttributeType(120)"},
        {FbxError::custom("FBX DOM: Unable to find Vertices node"),
         "FBX: An error has occurred: FBX DOM: Unable to find Vertices node",
         "Custom(\"FBX DOM: Unable to find Vertices node\")"},
        {FbxError::unsupported_version(7099), "FBX: Version is not supported: 7099",
         "UnsupportedVersion(7099)"},
        {FbxError::of(FbxError::Kind::InvalidMapping), "FBX: Unknown or unsupported mapping.",
         "InvalidMapping"},
        {FbxError::file_load(kelvane_core::io::FileError::custom("gone")), "FBX: File load error: gone.",
         "FileLoadError(Custom(\"gone\"))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.to_string(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

}  // namespace
}  // namespace kelvane_impl::resource::fbx::document
