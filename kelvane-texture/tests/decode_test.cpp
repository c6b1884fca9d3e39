#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelvane-texture/texture.hpp"
#include "support.hpp"

namespace {

using namespace kelvane_texture;
using namespace kelvane_texture::tests;
namespace tk = kelvane_texture::texture_kind;
using picture::WriteFormat;

TextureImportOptions one_level() {
    TextureImportOptions options;
    options.minification_filter = TextureMinificationFilter::Linear;
    return options;
}

struct FormatCase {
    const char* name;
    Bytes file;
    Picture expected;
    TexturePixelKind pixel_kind;
    int tolerance = 0;  // per 8-bit sample, for lossy formats
};

// Every layout each format gives, decoded into one level of its own kind.
TEST(PictureDecoding, EveryLayoutOfEveryFormat) {
    std::vector<FormatCase> cases;
    auto add = [&](const char* name, Layout layout, WriteFormat format, TexturePixelKind kind) {
        const Picture p = patterned(layout, 5, 3);
        cases.push_back({name, encoded(p, format), p, kind});
    };
    using enum TexturePixelKind;
    add("png grey", Layout::L8, WriteFormat::Png, Luminance8);
    add("png grey alpha", Layout::La8, WriteFormat::Png, LuminanceAlpha8);
    add("png rgb", Layout::Rgb8, WriteFormat::Png, RGB8);
    add("png rgba", Layout::Rgba8, WriteFormat::Png, RGBA8);
    add("png grey 16", Layout::L16, WriteFormat::Png, Luminance16);
    add("png grey alpha 16", Layout::La16, WriteFormat::Png, LuminanceAlpha16);
    add("png rgb 16", Layout::Rgb16, WriteFormat::Png, RGB16);
    add("png rgba 16", Layout::Rgba16, WriteFormat::Png, RGBA16);
    add("tiff grey", Layout::L8, WriteFormat::Tiff, Luminance8);
    add("tiff rgba", Layout::Rgba8, WriteFormat::Tiff, RGBA8);
    add("tiff rgb 16", Layout::Rgb16, WriteFormat::Tiff, RGB16);
    add("tiff grey alpha 16", Layout::La16, WriteFormat::Tiff, LuminanceAlpha16);
    add("tiff float rgb", Layout::Rgb32F, WriteFormat::Tiff, RGB32F);
    add("tiff float rgba", Layout::Rgba32F, WriteFormat::Tiff, RGBA32F);
    add("exr rgb", Layout::Rgb32F, WriteFormat::Exr, RGB32F);
    add("exr rgba", Layout::Rgba32F, WriteFormat::Exr, RGBA32F);
    add("bmp rgb", Layout::Rgb8, WriteFormat::Bmp, RGB8);
    add("bmp 32 bits", Layout::Rgba8, WriteFormat::Bmp, RGBA8);
    add("tga grey", Layout::L8, WriteFormat::Tga, Luminance8);
    add("tga rgb", Layout::Rgb8, WriteFormat::Tga, RGB8);
    add("tga rgba", Layout::Rgba8, WriteFormat::Tga, RGBA8);
    add("webp rgb", Layout::Rgb8, WriteFormat::WebP, RGB8);
    add("webp rgba", Layout::Rgba8, WriteFormat::WebP, RGBA8);
    {
        const Picture p = patterned(Layout::Rgb8, 8, 8);
        cases.push_back({"jpeg rgb", encoded(p, WriteFormat::Jpeg), p, RGB8, 40});
    }
    for (const Layout layout : {Layout::L8, Layout::Rgb8, Layout::L16, Layout::Rgb16}) {
        const Picture p = patterned(layout, 5, 3);
        cases.push_back({"pnm", pnm_file(p), p, picture::pixel_kind_of(layout)});
    }
    {
        // Palettes: RGB, or RGBA when a colour is see-through.
        const std::vector<std::array<std::uint8_t, 4>> colours = {{255, 0, 0, 255}, {0, 0, 255, 128}};
        const std::vector<std::uint8_t> indices = {0, 1, 1, 0};
        cases.push_back({"png palette", palette_png(2, 2, colours, indices, false),
                         Picture{Layout::Rgb8, 2, 2, {255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0}}, RGB8});
        cases.push_back(
            {"png palette alpha", palette_png(2, 2, colours, indices, true),
             Picture{Layout::Rgba8, 2, 2, {255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128, 255, 0, 0, 255}},
             RGBA8});
        const std::vector<std::array<std::uint8_t, 3>> gif_colours = {{10, 20, 30}, {40, 50, 60}};
        cases.push_back({"gif", gif_file(2, 1, gif_colours, {0, 1}, -1),
                         Picture{Layout::Rgb8, 2, 1, {10, 20, 30, 40, 50, 60}}, RGB8});
        cases.push_back({"gif transparent", gif_file(2, 1, gif_colours, {0, 1}, 1),
                         Picture{Layout::Rgba8, 2, 1, {10, 20, 30, 255, 0, 0, 0, 0}}, RGBA8});
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texture = Texture::load_from_memory(c.file, one_level());
        ASSERT_TRUE(texture.has_value()) << error_of(texture);
        EXPECT_EQ(texture->pixel_kind(), c.pixel_kind);
        EXPECT_EQ(texture->kind(), TextureKind(tk::Rectangle{c.expected.width, c.expected.height}));
        EXPECT_EQ(texture->mip_count(), 1u);
        ASSERT_EQ(texture->bytes().size(), c.expected.samples.size());
        if (c.tolerance == 0) {
            EXPECT_EQ(texture->bytes(), c.expected.samples);
        } else {
            for (std::size_t i = 0; i < c.expected.samples.size(); ++i)
                EXPECT_NEAR(texture->bytes()[i], c.expected.samples[i], c.tolerance) << i;
        }
    }

    // Radiance HDR keeps about 1 % of each float.
    const Picture hdr = patterned(Layout::Rgb32F, 5, 3);
    Picture positive = hdr;
    for (std::size_t i = 0; i < 15 * 3; ++i) {
        const float v = std::fabs(sample_at<float>(hdr.samples, i)) + 0.25f;
        std::memcpy(positive.samples.data() + i * 4, &v, 4);
    }
    const auto decoded = Texture::load_from_memory(encoded(positive, WriteFormat::Hdr), one_level());
    ASSERT_TRUE(decoded.has_value()) << error_of(decoded);
    EXPECT_EQ(decoded->pixel_kind(), TexturePixelKind::RGB32F);
    for (std::size_t i = 0; i < 15 * 3; ++i) {
        const float want = sample_at<float>(positive.samples, i);
        EXPECT_NEAR(sample_at<float>(decoded->bytes(), i), want, want * 0.01f);
    }
}

TEST(PictureDecoding, FlippingTheGreenChannel) {
    TextureImportOptions flip = one_level();
    flip.flip_green_channel = true;
    const Picture rgb{Layout::Rgb8, 1, 1, {10, 20, 30}};
    EXPECT_EQ(Texture::load_from_memory(encoded(rgb, WriteFormat::Png), flip)->bytes(), (Bytes{10, 235, 30}));

    Picture rgba16{Layout::Rgba16, 1, 1, Bytes(8, 0)};
    const std::uint16_t green = 1000;
    std::memcpy(rgba16.samples.data() + 2, &green, 2);
    const auto flipped16 = Texture::load_from_memory(encoded(rgba16, WriteFormat::Png), flip);
    EXPECT_EQ(flipped16->bytes()[2], 0x17);  // 64535, in the machine's order
    EXPECT_EQ(flipped16->bytes()[3], 0xFC);

    Picture floats{Layout::Rgb32F, 1, 1, Bytes(12, 0)};
    const float quarter = 0.25f;
    std::memcpy(floats.samples.data() + 4, &quarter, 4);
    EXPECT_EQ(
        sample_at<float>(Texture::load_from_memory(encoded(floats, WriteFormat::Exr), flip)->bytes(), 1),
        0.75f);

    const Picture grey_alpha = patterned(Layout::La8, 3, 2);
    EXPECT_EQ(Texture::load_from_memory(encoded(grey_alpha, WriteFormat::Png), flip)->bytes(),
              grey_alpha.samples);

    DdsSpec spec;
    spec.format = mask_format(0x41, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    spec.width = 1;
    spec.height = 1;
    EXPECT_EQ(Texture::load_from_memory(dds_file(spec, Bytes{10, 20, 30}), flip)->bytes(),
              (Bytes{10, 20, 30}));
}

TEST(PictureDecoding, UnknownDataFailsWithTheTgaAttemptsError) {
    const Bytes noise = {1, 2, 3};
    const auto result = Texture::load_from_memory(noise, TextureImportOptions{});
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(error_of(result).starts_with("Image loading error The TGA file is damaged: "))
        << error_of(result);

    // A TGA file has no magic: it decodes on the second attempt.
    const Picture p = patterned(Layout::Rgb8, 3, 2);
    const auto tga = Texture::load_from_memory(encoded(p, WriteFormat::Tga), one_level());
    ASSERT_TRUE(tga.has_value()) << error_of(tga);
    EXPECT_EQ(tga->bytes(), p.samples);
}

TEST(PictureDecoding, HugeClaimedSizesAreRefusedBeforeAnyTexelBuffer) {
    const Bytes tiny = encoded(patterned(Layout::Rgba8, 1, 1), WriteFormat::Png);
    const Bytes huge = png_claiming(tiny, 100000, 100000);
    const auto direct = picture::decode(huge, std::nullopt);
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error().text,
              "The picture is 100000 by 100000 texels of 4 bytes, over the limit of 536870912 bytes.");
    // The texture reports the refusal of the size, which no TGA reading of
    // the same bytes could mend.
    const auto texture = Texture::load_from_memory(huge, TextureImportOptions{});
    ASSERT_FALSE(texture.has_value());
    EXPECT_EQ(error_of(texture),
              "Image loading error The picture is 100000 by 100000 texels, more than the 16384 a texture may "
              "have on a side.");

    // The limit is a parameter.
    const Bytes small = encoded(patterned(Layout::Rgba8, 64, 64), WriteFormat::Png);
    EXPECT_TRUE(picture::decode(small, std::nullopt, picture::Budget{64 * 64 * 4}).has_value());
    EXPECT_EQ(picture::decode(small, std::nullopt, picture::Budget{64 * 64 * 4 - 1}).error().text,
              "The picture is 64 by 64 texels of 4 bytes, over the limit of 16383 bytes.");
}

// The size check runs before any buffer is made: in a process allowed only
// 64 MiB more address space than it holds (under the address sanitizer: in
// which no allocation may exceed 64 MiB), hostile claims are still plain
// refusals, not allocation failures.
TEST(PictureDecoding, HostileClaimsFitInASmallAddressSpace) {
    const Bytes huge_png =
        png_claiming(encoded(patterned(Layout::Rgba8, 1, 1), WriteFormat::Png), 100000, 100000);
    DdsSpec many;
    many.format = four_cc_format("DXT1");
    many.width = many.height = 65536;
    const Bytes huge_dds = dds_file(many, Bytes(16, 0));
    const std::vector<CappedCase> cases = {
        {"png",
         [&] {
             const auto png = picture::decode(huge_png, std::nullopt);
             return !png && png.error().text ==
                                "The picture is 100000 by 100000 texels of 4 bytes, over the "
                                "limit of 536870912 bytes.";
         }},
        {"texture", [&] { return !Texture::load_from_memory(huge_png, TextureImportOptions{}); }},
        {"dds", [&] { return !Texture::load_from_memory(huge_dds, TextureImportOptions{}); }},
    };
    EXPECT_EQ(run_in_small_address_space(std::size_t{64} << 20, 60, cases), "");
}

// --- DDS

struct DdsCase {
    const char* name;
    Bytes file;
    std::string outcome;  // "success" or the error's text
    TextureKind kind;
    TexturePixelKind pixel_kind = TexturePixelKind::RGBA8;
    std::uint32_t mip_count = 1;
    std::size_t bytes = 0;
};

TEST(DdsDecoding, ContainersByTable) {
    using enum TexturePixelKind;
    const auto a8r8g8b8 = mask_format(0x41, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    const auto r8g8b8 = mask_format(0x40, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    const auto g16r16 = mask_format(0x40, 32, 0x0000FFFF, 0xFFFF0000, 0, 0);
    const auto a8b8g8r8 = mask_format(0x41, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    const Bytes plenty(1200000, 7);
    auto file = [&](DdsSpec spec, std::size_t texels) {
        return dds_file(spec, std::span(plenty).first(texels));
    };

    DdsSpec dxt1;
    dxt1.format = four_cc_format("DXT1");
    DdsSpec many = dxt1;
    many.flags |= dds::flag_mip_count;
    many.mip_count = 4294967295u;
    DdsSpec zero_count = many;
    zero_count.mip_count = 0;
    DdsSpec wide;
    wide.format = a8r8g8b8;
    wide.width = 256;
    wide.height = 64;
    wide.flags |= dds::flag_mip_count;
    wide.mip_count = 9;
    DdsSpec cube;
    cube.format = four_cc_format("DXT1");
    cube.width = cube.height = 512;
    cube.caps2 = dds::caps2_cube_map | 0xFC00;
    cube.flags |= dds::flag_mip_count;
    cube.mip_count = 10;
    DdsSpec cube_no_flag = cube;
    cube_no_flag.flags &= ~dds::flag_mip_count;
    DdsSpec both = cube_no_flag;
    both.caps2 |= dds::caps2_volume;
    both.flags |= dds::flag_depth;
    both.depth = 4;
    DdsSpec volume;
    volume.format = r8g8b8;
    volume.caps2 = dds::caps2_volume;
    volume.flags |= dds::flag_depth;
    volume.depth = 3;
    DdsSpec volume_no_depth = volume;
    volume_no_depth.flags &= ~dds::flag_depth;
    DdsSpec empty = dxt1;
    empty.width = 0;
    empty.height = 16;
    auto with = [](DdsSpec spec, dds::PixelFormat format) {
        spec.format = format;
        return spec;
    };
    DdsSpec dx10 = with(dxt1, four_cc_format("DX10"));
    dx10.extension = {71, 3, 0, 1, 0};
    DdsSpec dx10_unknown = dx10;
    dx10_unknown.extension[0] = 999;
    const Bytes header_only = dds_file(dxt1, {});
    const std::size_t cube_face_chain = *mip_chain_bytes(tk::Rectangle{512, 512}, DXT1RGBA, 10);

    const std::vector<DdsCase> cases = {
        {"dxt1", file(dxt1, 8), "success", tk::Rectangle{4, 4}, DXT1RGBA, 1, 8},
        {"dxt3", file(with(dxt1, four_cc_format("DXT3")), 16), "success", tk::Rectangle{4, 4}, DXT3RGBA, 1,
         16},
        {"dxt5", file(with(dxt1, four_cc_format("DXT5")), 16), "success", tk::Rectangle{4, 4}, DXT5RGBA, 1,
         16},
        {"a8r8g8b8", file(with(dxt1, a8r8g8b8), 64), "success", tk::Rectangle{4, 4}, BGRA8, 1, 64},
        {"r8g8b8", file(with(dxt1, r8g8b8), 48), "success", tk::Rectangle{4, 4}, BGR8, 1, 48},
        {"g16r16", file(with(dxt1, g16r16), 64), "success", tk::Rectangle{4, 4}, RG16, 1, 64},
        {"a8l8", file(with(dxt1, mask_format(0x20001, 16, 0x00FF, 0, 0, 0xFF00)), 32), "success",
         tk::Rectangle{4, 4}, RG8, 1, 32},
        {"l8", file(with(dxt1, mask_format(0x20000, 8, 0xFF, 0, 0, 0)), 16), "success", tk::Rectangle{4, 4},
         R8, 1, 16},
        {"l16", file(with(dxt1, mask_format(0x20000, 16, 0xFFFF, 0, 0, 0)), 32), "success",
         tk::Rectangle{4, 4}, R16, 1, 32},
        {"a8", file(with(dxt1, mask_format(0x2, 8, 0, 0, 0, 0xFF)), 16), "success", tk::Rectangle{4, 4}, R8,
         1, 16},
        {"extra bytes are dropped", file(dxt1, 100), "success", tk::Rectangle{4, 4}, DXT1RGBA, 1, 8},
        {"levels end with the texels", file(many, 100), "success", tk::Rectangle{4, 4}, DXT1RGBA, 3, 24},
        {"a set count of 0 is one level", file(zero_count, 8), "success", tk::Rectangle{4, 4}, DXT1RGBA, 1,
         8},
        {"256 by 64 keeps 7 of 9", file(wide, 87376), "success", tk::Rectangle{256, 64}, BGRA8, 7, 87376},
        {"cube with its count", file(cube, 6 * cube_face_chain), "success", tk::Cube{512}, DXT1RGBA, 10,
         6 * cube_face_chain},
        {"cube without the count flag", file(cube_no_flag, 6 * 131072), "success", tk::Cube{512}, DXT1RGBA, 1,
         6 * 131072},
        {"cube and volume bits", file(both, 6 * 131072), "success", tk::Cube{512}, DXT1RGBA, 1, 6 * 131072},
        {"volume", file(volume, 4 * 4 * 3 * 3), "success", tk::Volume{4, 4, 3}, BGR8, 1, 144},
        {"volume without depth", file(volume_no_depth, 200),
         "Image loading error The DDS file is marked as a volume but gives no depth.", tk::Rectangle{}},
        {"no texels", file(empty, 64), "Image loading error The DDS file has no texels: its size is 0 by 16.",
         tk::Rectangle{}},
        {"one byte short", file(wide, 87375),
         "Image loading error The DDS file holds 87375 bytes of pixel data, fewer than the 87376 its levels "
         "need.",
         tk::Rectangle{}},
        {"cube one byte short", file(cube, 6 * cube_face_chain - 1),
         "Image loading error The DDS file holds " + std::to_string(6 * cube_face_chain - 1) +
             " bytes of pixel data, fewer than the " + std::to_string(6 * cube_face_chain) +
             " its levels need.",
         tk::Rectangle{}},
        {"cut in its header", Bytes(header_only.begin(), header_only.begin() + 100),
         "Image loading error The DDS file ends inside its header: it is 100 bytes long, the header takes "
         "128.",
         tk::Rectangle{}},
        {"ATI2", file(with(dxt1, four_cc_format("ATI2")), 16), "Unsupported format!", tk::Rectangle{}},
        {"DXT2", file(with(dxt1, four_cc_format("DXT2")), 16), "Unsupported format!", tk::Rectangle{}},
        {"A8B8G8R8", file(with(dxt1, a8b8g8r8), 64), "Unsupported format!", tk::Rectangle{}},
        {"DX10", file(dx10, 16), "Unsupported format!", tk::Rectangle{}},
        {"DX10 of an unknown format", file(dx10_unknown, 16),
         "Image loading error The DDS file names the unknown DXGI format 999.", tk::Rectangle{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextureImportOptions options;
        options.compression = CompressionOptions::Quality;  // never applied to DDS texels
        const auto texture = Texture::load_from_memory(c.file, options);
        ASSERT_EQ(error_of(texture), c.outcome);
        if (!texture) continue;
        EXPECT_EQ(texture->kind(), c.kind);
        EXPECT_EQ(texture->pixel_kind(), c.pixel_kind);
        EXPECT_EQ(texture->mip_count(), c.mip_count);
        EXPECT_EQ(texture->bytes(), Bytes(c.bytes, 7));
    }
}

TEST(DdsDecoding, CubeFacesAreRegroupedLevelByLevel) {
    // The file: face f's chain of 4 levels, level l filled with 16f + l.
    DdsSpec spec;
    spec.format = mask_format(0x41, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    spec.width = spec.height = 8;
    spec.caps2 = dds::caps2_cube_map;
    spec.flags |= dds::flag_mip_count;
    spec.mip_count = 4;
    Bytes texels;
    for (int f = 0; f < 6; ++f)
        for (int l = 0; l < 4; ++l)
            texels.insert(texels.end(), static_cast<std::size_t>((8 >> l) * (8 >> l) * 4),
                          static_cast<std::uint8_t>(16 * f + l));
    const auto texture = Texture::load_from_memory(dds_file(spec, texels), TextureImportOptions{});
    ASSERT_TRUE(texture.has_value()) << error_of(texture);
    EXPECT_EQ(texture->pixel_kind(), TexturePixelKind::BGRA8);
    EXPECT_EQ(texture->mip_count(), 4u);
    Bytes expected;
    for (int l = 0; l < 4; ++l)
        for (int f = 0; f < 6; ++f)
            expected.insert(expected.end(), static_cast<std::size_t>((8 >> l) * (8 >> l) * 4),
                            static_cast<std::uint8_t>(16 * f + l));
    EXPECT_EQ(texture->bytes(), expected);
}

}  // namespace
