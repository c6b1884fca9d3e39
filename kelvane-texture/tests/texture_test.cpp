#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-texture/texture.hpp"

namespace {

using namespace kelvane_texture;
namespace tk = kelvane_texture::texture_kind;

struct SizeCase {
    TextureKind kind;
    TexturePixelKind pixel_kind;
    std::optional<std::uint32_t> bytes;
};

TEST(MipLevelSize, ByShapeAndPixelKind) {
    using enum TexturePixelKind;
    const std::vector<SizeCase> cases = {
        {tk::Rectangle{5, 3}, RGB8, 45},
        {tk::Rectangle{0, 7}, RGBA8, 0},
        {tk::Rectangle{5, 5}, DXT5RGBA, 64},
        {tk::Rectangle{1, 1}, DXT1RGB, 8},
        {tk::Line{9}, R8RGTC, 24},
        {tk::Line{9}, R16F, 18},
        {tk::Cube{2}, RGBA8, 96},
        {tk::Cube{3}, DXT1RGB, 48},
        {tk::Volume{4, 4, 5}, DXT1RGB, 16},
        {tk::Volume{2, 2, 2}, RGB32F, 96},
        {tk::Rectangle{4, 4}, RG8RGTC, 16},
        {tk::Rectangle{65535, 65535}, R8, 4294836225u},
        // Past 32 bits: none, never a wrapped count.
        {tk::Rectangle{65536, 65536}, RGBA8, std::nullopt},
        {tk::Cube{65535}, RGBA32F, std::nullopt},
        {tk::Volume{4294967295u, 4294967295u, 4294967295u}, RGBA32F, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytes_in_mip_level(c.kind, c.pixel_kind), c.bytes)
            << debug_text(c.kind) << " " << name_of(c.pixel_kind);
    }
}

TEST(MipLevelSize, ChainsSumShrinkingLevelsAndStopWhenEmpty) {
    using enum TexturePixelKind;
    // 4 × 4, 2 × 2, 1 × 1: 64 + 16 + 4; levels past 0 × 0 add nothing.
    EXPECT_EQ(mip_chain_bytes(tk::Rectangle{4, 4}, RGBA8, 3), 84u);
    EXPECT_EQ(mip_chain_bytes(tk::Rectangle{4, 4}, RGBA8, 4294967295u), 84u);
    EXPECT_EQ(mip_chain_bytes(tk::Rectangle{4, 4}, RGBA8, 0), 0u);
    // A block level of 1 × 1 still takes a whole block.
    EXPECT_EQ(mip_chain_bytes(tk::Rectangle{4, 4}, DXT1RGB, 4294967295u), 24u);
    EXPECT_EQ(mip_chain_bytes(tk::Cube{8}, RGBA8, 4), 6u * (256 + 64 + 16 + 4));
    // A level over 32 bits still counts in the 64-bit sum.
    EXPECT_EQ(mip_chain_bytes(tk::Rectangle{65536, 65536}, RGBA8, 1), 17179869184u);
    EXPECT_EQ(mip_chain_bytes(tk::Volume{4294967295u, 4294967295u, 4294967295u}, RGBA32F, 1), std::nullopt);
}

TEST(Texture, FromBytesTakesExactlyOneLevel) {
    const auto texture =
        Texture::from_bytes(tk::Rectangle{2, 2}, TexturePixelKind::RGBA8, std::vector<std::uint8_t>(16, 7));
    ASSERT_TRUE(texture.has_value());
    EXPECT_EQ(texture->mip_count(), 1u);
    EXPECT_EQ(texture->anisotropy(), 16.0f);
    EXPECT_EQ(texture->sampler_properties_modifications(), 1u);
    EXPECT_EQ(texture->modifications_counter(), 0u);
    EXPECT_EQ(texture->bytes(), std::vector<std::uint8_t>(16, 7));
    for (const std::size_t wrong : {15u, 17u, 0u}) {
        EXPECT_FALSE(Texture::from_bytes(tk::Rectangle{2, 2}, TexturePixelKind::RGBA8,
                                         std::vector<std::uint8_t>(wrong))
                         .has_value())
            << wrong;
    }
    EXPECT_FALSE(Texture::from_bytes(tk::Rectangle{65536, 65536}, TexturePixelKind::RGBA8, {}).has_value());

    EXPECT_TRUE(
        Texture::from_levels(tk::Rectangle{4, 4}, TexturePixelKind::RGBA8, 3, std::vector<std::uint8_t>(84))
            .has_value());
    EXPECT_FALSE(
        Texture::from_levels(tk::Rectangle{4, 4}, TexturePixelKind::RGBA8, 3, std::vector<std::uint8_t>(83))
            .has_value());
    EXPECT_FALSE(Texture::from_levels(tk::Rectangle{4, 4}, TexturePixelKind::RGBA8, 0, {}).has_value());
}

TEST(Texture, DebugTexts) {
    EXPECT_EQ(
        debug_text(Texture{}),
        "Texture { kind: Rectangle { width: 0, height: 0 }, bytes: Texture has 0 bytes, pixel_kind: RGBA8, "
        "minification_filter: LinearMipMapLinear, magnification_filter: Linear, s_wrap_mode: Repeat, "
        "t_wrap_mode: Repeat, r_wrap_mode: Repeat, base_level: 0, max_level: 1000, min_lod: -1000.0, "
        "max_lod: 1000.0, lod_bias: 0.0, mip_count: 1, anisotropy: 16.0, modifications_counter: 0, "
        "sampler_properties_modifications: 1, is_render_target: false, cache_index: AtomicIndex { index: "
        "18446744073709551615 } }");
    EXPECT_EQ(Texture{}.debug(), debug_text(Texture{}));
    EXPECT_EQ(debug_text(TextureKind(tk::Volume{8, 8, 4})), "Volume { width: 8, height: 8, depth: 4 }");
    EXPECT_EQ(debug_text(TextureKind(tk::Line{3})), "Line { length: 3 }");
    EXPECT_EQ(debug_text(TextureKind(tk::Cube{16})), "Cube { size: 16 }");
    EXPECT_EQ(debug_text(TextureBytes{std::vector<std::uint8_t>(1024)}), "Texture has 1024 bytes");
    EXPECT_EQ(kelvane_core::reflect::Ref::of(TexturePixelKind::DXT5RGBA).debug_text(), "DXT5RGBA");
}

TEST(Texture, EverySamplerSetterAndFinishedWriteCountsOnce) {
    Texture texture;
    const std::vector<std::function<void(Texture&)>> setters = {
        [](Texture& t) {
            t.set_minification_filter(TextureMinificationFilter::LinearMipMapLinear);
        },  // same value
        [](Texture& t) { t.set_magnification_filter(TextureMagnificationFilter::Nearest); },
        [](Texture& t) { t.set_s_wrap_mode(TextureWrapMode::ClampToEdge); },
        [](Texture& t) { t.set_t_wrap_mode(TextureWrapMode::MirroredRepeat); },
        [](Texture& t) { t.set_r_wrap_mode(TextureWrapMode::Repeat); },
        [](Texture& t) { t.set_anisotropy(4.0f); },
        [](Texture& t) { t.set_lod_bias(0.5f); },
        [](Texture& t) { t.set_min_lod(-2.0f); },
        [](Texture& t) { t.set_max_lod(8.0f); },
    };
    std::uint64_t expected = 1;
    for (const auto& set : setters) {
        set(texture);
        EXPECT_EQ(texture.sampler_properties_modifications(), ++expected);
        EXPECT_EQ(texture.modifications_counter(), 0u);
    }
    EXPECT_EQ(texture.magnification_filter(), TextureMagnificationFilter::Nearest);
    EXPECT_EQ(texture.t_wrap_mode(), TextureWrapMode::MirroredRepeat);
    EXPECT_EQ(texture.max_lod(), 8.0f);

    {
        auto guard = texture.modify_bytes();
        guard.bytes().assign(4, 9);
        EXPECT_EQ(texture.modifications_counter(), 0u);  // counted when the write ends
        auto moved = std::move(guard);                   // one write, one count
    }
    EXPECT_EQ(texture.modifications_counter(), 1u);
    EXPECT_EQ(texture.bytes(), std::vector<std::uint8_t>(4, 9));
    EXPECT_EQ(texture.sampler_properties_modifications(), expected);
}

TEST(Texture, TypedTexelViewsOnlyForMatchingTexelSizes) {
    const std::vector<float> heights = {0.0f, 1.5f, -2.0f, 4.0f};
    std::vector<std::uint8_t> bytes(16);
    std::memcpy(bytes.data(), heights.data(), 16);
    auto texture = *Texture::from_bytes(tk::Rectangle{2, 2}, TexturePixelKind::R32F, bytes);
    const auto floats = texture.data_of_type<float>();
    ASSERT_TRUE(floats.has_value());
    EXPECT_EQ(std::vector<float>(floats->begin(), floats->end()), heights);
    EXPECT_FALSE(texture.data_of_type<std::uint8_t>().has_value());
    {
        auto guard = texture.modify_bytes();
        (*guard.data_of_type<float>())[3] = 5.0f;
    }
    EXPECT_EQ((*texture.data_of_type<float>())[3], 5.0f);
    EXPECT_EQ(texture.modifications_counter(), 1u);

    const auto mask = *Texture::from_bytes(tk::Rectangle{2, 1}, TexturePixelKind::R8, {3, 4});
    EXPECT_EQ(mask.data_of_type<std::uint8_t>()->size(), 2u);
    EXPECT_FALSE(mask.data_of_type<float>().has_value());
    for (const auto kind : {TexturePixelKind::RGB8, TexturePixelKind::DXT1RGB}) {
        const auto other =
            *Texture::from_bytes(tk::Rectangle{4, 4}, kind,
                                 std::vector<std::uint8_t>(*bytes_in_mip_level(tk::Rectangle{4, 4}, kind)));
        EXPECT_FALSE(other.data_of_type<float>().has_value()) << name_of(kind);
        EXPECT_FALSE(other.data_of_type<std::uint8_t>().has_value()) << name_of(kind);
    }
}

TEST(Texture, CopiesShareTheCacheSlotButNotTheTexels) {
    auto source = *Texture::from_bytes(tk::Rectangle{1, 1}, TexturePixelKind::RGBA8, {1, 2, 3, 4});
    Texture copy = source;
    const auto boxed = source.try_clone_box();
    source.cache_index()->set(7);
    EXPECT_EQ(copy.cache_index()->get(), 7u);
    EXPECT_EQ(dynamic_cast<const Texture&>(*boxed).cache_index()->get(), 7u);
    source.modify_bytes().bytes()[0] = 99;
    EXPECT_EQ(copy.bytes()[0], 1);
    EXPECT_EQ(dynamic_cast<const Texture&>(*boxed).bytes()[0], 1);
    // A texture of its own has a slot of its own.
    EXPECT_FALSE(Texture{}.cache_index()->is_assigned());
}

TEST(Texture, DefaultIsTheRegisteredConstructorOfItsType) {
    kelvane_resource::ResourceConstructorContainer constructors;
    register_texture_constructor(constructors);
    EXPECT_EQ(Texture::data_type_uuid().to_string(), "02c23a44-55fa-411a-bc39-eb7a5eadf15c");
    const auto made =
        constructors.try_create(*kelvane_resource::Uuid::parse("02c23a44-55fa-411a-bc39-eb7a5eadf15c"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type_name(), "kelvane_texture::Texture");
    EXPECT_EQ(made->debug(), debug_text(Texture{}));
}

}  // namespace
