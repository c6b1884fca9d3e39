#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"
#include "kelvane-texture/options.hpp"
#include "kelvane-texture/texture.hpp"

namespace {

using namespace kelvane_texture;
namespace tk = kelvane_texture::texture_kind;
using kelvane_core::reflect::FieldRef;
using kelvane_core::reflect::Mut;
using kelvane_core::reflect::Ref;
using kelvane_core::reflect::ReflectBox;
using kelvane_core_tests::failure_text;
using kelvane_core_tests::field_address;
using kelvane_core_tests::set_field;

struct FieldInfo {
    std::string name;
    std::string display_name;
    std::string doc;
    std::string type_name;
    bool operator==(const FieldInfo&) const = default;
};

std::vector<FieldInfo> fields_of(Ref value) {
    std::vector<FieldInfo> out;
    value.fields_ref([&](std::span<const FieldRef> fields) {
        for (const auto& f : fields) {
            EXPECT_FALSE(f.metadata->read_only);
            EXPECT_FALSE(f.metadata->min_value.has_value());
            out.push_back({std::string(f.metadata->name), std::string(f.metadata->display_name),
                           std::string(f.metadata->doc), std::string(f.value.type_name())});
        }
    });
    return out;
}

TEST(TextureReflection, FieldsInOrderWithDisplayNames) {
    Texture texture;
    const Ref view = Ref::of(texture);
    EXPECT_EQ(view.type_name(), "kelvane_texture::Texture");
    EXPECT_EQ(view.doc(), " Actual texture data.");
    EXPECT_EQ(view.assembly_name(), "kelvane-texture");
    const std::vector<FieldInfo> expected = {
        {"kind", "Kind", "", "kelvane_texture::TextureKind"},
        {"bytes", "Bytes", "", "kelvane_texture::TextureBytes"},
        {"pixel_kind", "Pixel Kind", "", "kelvane_texture::TexturePixelKind"},
        {"minification_filter", "Minification Filter", "", "kelvane_texture::TextureMinificationFilter"},
        {"magnification_filter", "Magnification Filter", "", "kelvane_texture::TextureMagnificationFilter"},
        {"s_wrap_mode", "S Wrap Mode", "", "kelvane_texture::TextureWrapMode"},
        {"t_wrap_mode", "T Wrap Mode", "", "kelvane_texture::TextureWrapMode"},
        {"r_wrap_mode", "R Wrap Mode", "", "kelvane_texture::TextureWrapMode"},
        {"base_level", "Base Level", "", "u64"},
        {"max_level", "Max Level", "", "u64"},
        {"min_lod", "Min Lod", "", "f32"},
        {"max_lod", "Max Lod", "", "f32"},
        {"lod_bias", "Lod Bias", "", "f32"},
        {"mip_count", "Mip Count", "", "u32"},
        {"anisotropy", "Anisotropy", "", "f32"},
        {"modifications_counter", "Modifications Counter", "", "u64"},
        {"sampler_properties_modifications", "Sampler Properties Modifications", "", "u64"},
        {"is_render_target", "Is Render Target", "", "bool"},
    };
    EXPECT_EQ(fields_of(view), expected);
}

TEST(TextureReflection, MemberTypes) {
    struct TypeCase {
        Ref value;
        std::string name;
        std::string doc;
    };
    const TextureKind kind;
    const TextureBytes bytes;
    const auto pixel = TexturePixelKind::R8;
    const auto min = TextureMinificationFilter::Linear;
    const auto mag = TextureMagnificationFilter::Linear;
    const auto wrap = TextureWrapMode::Repeat;
    const std::vector<TypeCase> cases = {
        {Ref::of(kind), "kelvane_texture::TextureKind", " Texture kind."},
        {Ref::of(bytes), "kelvane_texture::TextureBytes", " Data storage of a texture."},
        {Ref::of(pixel), "kelvane_texture::TexturePixelKind",
         " Texture kind defines pixel format of texture."},
        {Ref::of(min), "kelvane_texture::TextureMinificationFilter",
         " The texture minifying function is used whenever the pixel being textured maps to an area greater "
         "than "
         "one texture element."},
        {Ref::of(mag), "kelvane_texture::TextureMagnificationFilter",
         " The texture magnification function is used when the pixel being textured maps to an area less "
         "than or "
         "equal to one texture element."},
        {Ref::of(wrap), "kelvane_texture::TextureWrapMode",
         " Defines a law of texture coordinate modification."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.type_name(), c.name);
        EXPECT_EQ(c.value.doc(), c.doc) << c.name;
        EXPECT_EQ(c.value.assembly_name(), "kelvane-texture") << c.name;
    }
    for (const Ref leaf : {Ref::of(pixel), Ref::of(min), Ref::of(mag), Ref::of(wrap)}) {
        EXPECT_TRUE(fields_of(leaf).empty()) << leaf.type_name();
    }
    EXPECT_EQ(fields_of(Ref::of(bytes)), (std::vector<FieldInfo>{{"0", "0", "", "std::vector<u8>"}}));

    const std::vector<std::pair<TextureKind, std::vector<FieldInfo>>> shapes = {
        {tk::Line{}, {{"Line@length", "Length", " Length of the texture.", "u32"}}},
        {tk::Rectangle{},
         {{"Rectangle@width", "Width", " Width of the texture.", "u32"},
          {"Rectangle@height", "Height", " Height of the texture.", "u32"}}},
        {tk::Cube{}, {{"Cube@size", "Size", " Width and height of the cube face.", "u32"}}},
        {tk::Volume{},
         {{"Volume@width", "Width", " Width of the volume.", "u32"},
          {"Volume@height", "Height", " Height of the volume.", "u32"},
          {"Volume@depth", "Depth", " Depth of the volume.", "u32"}}},
    };
    for (const auto& [shape, expected] : shapes)
        EXPECT_EQ(fields_of(Ref::of(shape)), expected) << debug_text(shape);

    const TextureKind cube = tk::Cube{64};
    EXPECT_EQ(field_address(Ref::of(cube), "Rectangle@width"), nullptr);
    EXPECT_EQ(field_address(Ref::of(cube), "Cube@size"), &std::get<tk::Cube>(cube).size);
}

TEST(TextureReflection, SettingFieldsByName) {
    Texture texture;
    // Refusals hand the offered value back.
    EXPECT_EQ(failure_text(set_field(Mut::of(texture), "mip_count", ReflectBox::make<float>(1.0f))),
              "ValueTypeMismatch u32");
    EXPECT_EQ(failure_text(set_field(Mut::of(texture), "nope", ReflectBox::make<float>(1.0f))),
              "FieldNotFound nope");
    TextureBytes bytes;
    EXPECT_EQ(failure_text(set_field(Mut::of(bytes), "0", ReflectBox::make<float>(1.0f))),
              "ValueTypeMismatch std::vector<u8>");
    auto wrap = TextureWrapMode::Repeat;
    for (const char* name : {"self", "0", "Repeat", ""}) {
        EXPECT_EQ(failure_text(set_field(Mut::of(wrap), name,
                                         ReflectBox::make<TextureWrapMode>(TextureWrapMode::ClampToEdge))),
                  std::string("FieldNotFound ") + name);
    }
    EXPECT_EQ(wrap, TextureWrapMode::Repeat);

    // A set hands the old value back and moves no counter.
    auto old = set_field(Mut::of(texture), "anisotropy", ReflectBox::make<float>(4.0f));
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(*kelvane_core::reflect::take<float>(std::move(*old)), 16.0f);
    EXPECT_EQ(texture.anisotropy(), 4.0f);
    ASSERT_TRUE(set_field(Mut::of(texture), "minification_filter",
                          ReflectBox::make<TextureMinificationFilter>(TextureMinificationFilter::Nearest))
                    .has_value());
    ASSERT_TRUE(set_field(Mut::of(bytes), "0",
                          ReflectBox::make<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2}))
                    .has_value());
    EXPECT_EQ(bytes.bytes, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(texture.minification_filter(), TextureMinificationFilter::Nearest);
    EXPECT_EQ(texture.sampler_properties_modifications(), 1u);
    EXPECT_EQ(texture.modifications_counter(), 0u);
}

TEST(ImportOptionsReflection, NamesAndDocs) {
    TextureImportOptions options;
    const Ref view = Ref::of(options);
    EXPECT_EQ(view.type_name(), "kelvane_texture::TextureImportOptions");
    EXPECT_EQ(view.assembly_name(), "kelvane-texture");
    EXPECT_TRUE(
        view.doc().starts_with(" Allows you to define a set of parameters for a texture resource.\n"));
    EXPECT_NE(view.doc().find("\n # Details\n"), std::string_view::npos);
    EXPECT_NE(view.doc().find("\n     anisotropy: 8.0,\n"), std::string_view::npos);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"minification_filter", "Minification Filter"},
        {"magnification_filter", "Magnification Filter"},
        {"s_wrap_mode", "S Wrap Mode"},
        {"t_wrap_mode", "T Wrap Mode"},
        {"r_wrap_mode", "R Wrap Mode"},
        {"anisotropy", "Anisotropy"},
        {"compression", "Compression"},
        {"mip_filter", "Mip Filter"},
        {"flip_green_channel", "Flip Green Channel"},
        {"base_level", "Base Level"},
        {"max_level", "Max Level"},
        {"min_lod", "Min Lod"},
        {"max_lod", "Max Lod"},
        {"lod_bias", "Lod Bias"}};
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& f : fields_of(view)) {
        EXPECT_EQ(f.doc, "");
        names.emplace_back(f.name, f.display_name);
    }
    EXPECT_EQ(names, expected);

    const auto mip = MipFilter::Bilinear;
    const auto compression = CompressionOptions::NoCompression;
    EXPECT_EQ(Ref::of(mip).type_name(), "kelvane_texture::MipFilter");
    EXPECT_EQ(Ref::of(mip).doc(), " A filter for mip-map generation.");
    EXPECT_EQ(Ref::of(compression).type_name(), "kelvane_texture::CompressionOptions");
    EXPECT_TRUE(
        Ref::of(compression).doc().starts_with(" Texture compression options.\n\n # Notes\n\n Try to avoid"));
    EXPECT_EQ(
        debug_text(options),
        "TextureImportOptions { minification_filter: LinearMipMapLinear, magnification_filter: Linear, "
        "s_wrap_mode: Repeat, t_wrap_mode: Repeat, r_wrap_mode: Repeat, anisotropy: 16.0, compression: "
        "NoCompression, mip_filter: Bilinear, flip_green_channel: false, base_level: 0, max_level: 1000, "
        "min_lod: -1000.0, max_lod: 1000.0, lod_bias: 0.0 }");
    EXPECT_EQ(field_address(view, "lod"), nullptr);
}

}  // namespace
