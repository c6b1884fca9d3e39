#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kelvane-texture/texture_resource.hpp"
#include "support.hpp"

namespace {

using namespace kelvane_texture;
using namespace kelvane_texture::tests;
namespace tk = kelvane_texture::texture_kind;
namespace tr = kelvane_texture::texture_resource;
namespace fs = std::filesystem;

Texture texture_of(const tr::TextureResource& resource) {
    return resource.data_ref().get();
}

TEST(TextureResources, RenderTargets) {
    const auto first = tr::new_render_target(4096, 1024);
    const auto second = tr::new_render_target(4096, 1024);
    const auto cube = tr::new_cube_render_target(256);
    EXPECT_TRUE(first.untyped.resource_uuid().is_nil());
    EXPECT_EQ(first.untyped.resource_uuid(), second.untyped.resource_uuid());
    EXPECT_FALSE(first == second);  // headers of their own
    EXPECT_EQ(first.untyped.kind(), kelvane_resource::ResourceKind::Embedded);
    for (const auto& [resource, kind] : {std::pair{first, TextureKind(tk::Rectangle{4096, 1024})},
                                         std::pair{cube, TextureKind(tk::Cube{256})}}) {
        const Texture t = texture_of(resource);
        EXPECT_EQ(t.kind(), kind);
        EXPECT_TRUE(t.bytes().empty());
        EXPECT_EQ(t.pixel_kind(), TexturePixelKind::RGBA8);
        EXPECT_EQ(t.minification_filter(), TextureMinificationFilter::Linear);
        EXPECT_EQ(t.magnification_filter(), TextureMagnificationFilter::Linear);
        EXPECT_EQ(t.anisotropy(), 1.0f);
        EXPECT_EQ(t.mip_count(), 1u);
        EXPECT_TRUE(t.is_render_target());
        EXPECT_EQ(t.sampler_properties_modifications(), 1u);
        EXPECT_FALSE(t.cache_index()->is_assigned());
    }
}

TEST(TextureResources, FromBytesAndDeepCopies) {
    const auto uuid = kelvane_resource::Uuid::new_v4();
    EXPECT_TRUE(tr::from_bytes(uuid, tk::Rectangle{2, 2}, TexturePixelKind::RGBA8, Bytes(16, 1)).has_value());
    EXPECT_FALSE(
        tr::from_bytes(uuid, tk::Rectangle{2, 2}, TexturePixelKind::RGBA8, Bytes(15, 1)).has_value());
    EXPECT_FALSE(
        tr::from_bytes(uuid, tk::Rectangle{2, 2}, TexturePixelKind::RGBA8, Bytes(17, 1)).has_value());

    const auto source = *tr::from_bytes(uuid, tk::Rectangle{2, 2}, TexturePixelKind::RGBA8, Bytes(16, 1));
    EXPECT_EQ(source.untyped.resource_uuid(), uuid);
    source.data_ref().get().cache_index()->set(5);
    const auto copy = tr::deep_clone(source);
    ASSERT_TRUE(copy.has_value());
    EXPECT_NE(copy->untyped.resource_uuid(), uuid);
    EXPECT_EQ(copy->untyped.kind(), source.untyped.kind());
    copy->data_ref().get_mut().modify_bytes().bytes()[0] = 9;
    EXPECT_EQ(texture_of(source).bytes()[0], 1);
    EXPECT_EQ(texture_of(*copy).bytes()[0], 9);
    EXPECT_EQ(texture_of(*copy).cache_index()->get(), 5u);  // the slot is shared

    // A texture that failed to load, or is still loading, has nothing to copy.
    const tr::TextureResource failed(kelvane_resource::UntypedResource::new_load_error(
        "data/broken.png", kelvane_resource::LoadError::text("no such file")));
    EXPECT_FALSE(tr::deep_clone(failed).has_value());
    const tr::TextureResource pending(
        kelvane_resource::UntypedResource::new_pending(uuid, kelvane_resource::ResourceKind::External));
    EXPECT_FALSE(tr::deep_clone(pending).has_value());
}

TEST(TextureResources, LoadFromMemory) {
    const auto uuid = kelvane_resource::Uuid::new_v4();
    const auto made =
        tr::load_from_memory(uuid, kelvane_resource::ResourceKind::External,
                             encoded(patterned(Layout::Rgb8, 4, 4), picture::WriteFormat::Png), {});
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->untyped.resource_uuid(), uuid);
    EXPECT_EQ(made->untyped.kind(), kelvane_resource::ResourceKind::External);
    EXPECT_EQ(texture_of(*made).mip_count(), 3u);
    const auto broken =
        tr::load_from_memory(uuid, kelvane_resource::ResourceKind::External, Bytes{1, 2, 3}, {});
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().display().starts_with("Image loading error "));
}

TEST(TextureResources, BuiltIns) {
    const auto& placeholder = tr::placeholder();
    EXPECT_EQ(placeholder.id, fs::path("Default Texture"));
    EXPECT_EQ(placeholder.resource.untyped.resource_uuid().to_string(),
              "58b0e112-a21a-481f-b305-a2dc5a8bea1f");
    EXPECT_EQ(placeholder.resource.untyped.kind(), kelvane_resource::ResourceKind::External);
    const Texture grid = texture_of(placeholder.resource);
    EXPECT_EQ(grid.kind(), TextureKind(tk::Rectangle{256, 256}));
    EXPECT_EQ(grid.pixel_kind(), TexturePixelKind::RGB8);
    EXPECT_EQ(grid.mip_count(), 9u);
    EXPECT_EQ(grid.bytes().size(), 262143u);
    auto texel = [&](std::size_t x, std::size_t y) {
        const std::uint8_t* t = grid.bytes().data() + (y * 256 + x) * 3;
        return Bytes(t, t + 3);
    };
    EXPECT_EQ(texel(128, 10), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(texel(10, 10), (Bytes{0xC0, 0xC0, 0xC0}));
    EXPECT_EQ(texel(64, 10), (Bytes{0xD8, 0xD8, 0xD8}));
    EXPECT_EQ(texel(0, 64), (Bytes{0xFF, 0xFF, 0xFF}));  // the border wins

    const auto& pure = tr::pure_color();
    EXPECT_EQ(pure.id, fs::path("Pure Color Texture"));
    EXPECT_EQ(pure.resource.untyped.resource_uuid().to_string(), "9709eef2-305c-44da-91e5-6f293d74408a");
    const Texture white = texture_of(pure.resource);
    EXPECT_EQ(white.pixel_kind(), TexturePixelKind::RGBA8);
    EXPECT_EQ(white.bytes(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(&tr::pure_color(), &pure);  // made once
}

class Saving : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() /
            ("kelvane_texture_save_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static Bytes read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static std::string saved(const Texture& texture, const fs::path& path) {
        const auto r = texture.save_to(path);
        return r ? std::string("success") : r.error().display();
    }

    fs::path folder;
};

TEST_F(Saving, PicturesReadBackEqual) {
    const auto rg =
        *Texture::from_bytes(tk::Rectangle{2, 2}, TexturePixelKind::RG8, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(saved(rg, folder / "rg.png"), "success");
    const Bytes png = read(folder / "rg.png");
    EXPECT_EQ(png[25], 4);  // colour type: grey with alpha

    struct Case {
        Layout layout;
        const char* file;
    };
    TextureImportOptions one;
    one.minification_filter = TextureMinificationFilter::Nearest;
    for (const auto& c : {Case{Layout::Rgba16, "wide.png"}, Case{Layout::Rgba32F, "float.exr"},
                          Case{Layout::Rgb32F, "float.tif"}, Case{Layout::La16, "grey.tiff"},
                          Case{Layout::Rgba8, "colour.webp"}, Case{Layout::Rgb8, "colour.TGA"},
                          Case{Layout::Rgba8, "colour.bmp"}}) {
        const Picture p = patterned(c.layout, 3, 2);
        const auto texture =
            *Texture::from_bytes(tk::Rectangle{3, 2}, picture::pixel_kind_of(c.layout), p.samples);
        ASSERT_EQ(saved(texture, folder / c.file), "success") << c.file;
        const auto back = Texture::load_from_memory(read(folder / c.file), one);
        ASSERT_TRUE(back.has_value()) << c.file << ": " << back.error().display();
        EXPECT_EQ(back->pixel_kind(), texture.pixel_kind()) << c.file;
        EXPECT_EQ(back->bytes(), p.samples) << c.file;
    }
    // Only level 0 is written.
    const auto chain = *Texture::from_levels(tk::Rectangle{2, 2}, TexturePixelKind::R8, 2, {1, 2, 3, 4, 5});
    ASSERT_EQ(saved(chain, folder / "chain.png"), "success");
    EXPECT_EQ(Texture::load_from_memory(read(folder / "chain.png"), one)->bytes(), (Bytes{1, 2, 3, 4}));
}

TEST_F(Saving, RefusalsNameTheirReason) {
    const auto bgra = *Texture::from_bytes(tk::Rectangle{1, 1}, TexturePixelKind::BGRA8, {1, 2, 3, 4});
    const auto dxt = *Texture::from_bytes(tk::Rectangle{4, 4}, TexturePixelKind::DXT1RGBA, Bytes(8));
    const auto cube = *Texture::from_bytes(tk::Cube{1}, TexturePixelKind::RGBA8, Bytes(24));
    const auto rgb = *Texture::from_bytes(tk::Rectangle{1, 1}, TexturePixelKind::RGB8, {1, 2, 3});
    const auto floats = *Texture::from_bytes(tk::Rectangle{1, 1}, TexturePixelKind::RGB32F, Bytes(12));
    EXPECT_EQ(saved(bgra, folder / "a.png"), "Unsupported format!");
    EXPECT_EQ(saved(dxt, folder / "a.png"), "Unsupported format!");
    EXPECT_EQ(saved(cube, folder / "a.png"), "Unsupported format!");
    EXPECT_EQ(saved(rgb, folder / "a.dds"),
              "Image loading error There is no picture writer for the extension \"dds\".");
    EXPECT_EQ(saved(rgb, folder / "a"),
              "Image loading error There is no picture writer for the extension \"\".");
    EXPECT_EQ(saved(floats, folder / "a.png"),
              "Image loading error A png picture cannot hold 32-bit float RGB texels.");
    EXPECT_FALSE(fs::exists(folder / "a.png"));

    // The resource-data form of the same answers.
    Texture resource_data = bgra;
    EXPECT_TRUE(resource_data.can_be_saved());
    EXPECT_EQ(resource_data.save(folder / "a.png").error(), "Unsupported format!");
}

TEST_F(Saving, AFailedWriteKeepsTheOldFile) {
    const auto rgb = *Texture::from_bytes(tk::Rectangle{1, 1}, TexturePixelKind::RGB8, {1, 2, 3});
    // The target is a folder with a file in it: putting the picture in its
    // place fails, and the folder stays as it was.
    fs::create_directories(folder / "taken.png");
    std::ofstream(folder / "taken.png" / "keep.txt") << "old";
    const std::string result = saved(rgb, folder / "taken.png");
    EXPECT_TRUE(result.starts_with("An i/o error has occurred: ")) << result;
    EXPECT_EQ(read(folder / "taken.png" / "keep.txt"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              1);  // no temporary left

    ASSERT_EQ(saved(rgb, folder / "a.png"), "success");
    const Bytes before = read(folder / "a.png");
    const auto other = *Texture::from_bytes(tk::Rectangle{1, 1}, TexturePixelKind::RGB8, {9, 9, 9});
    ASSERT_EQ(saved(other, folder / "a.png"), "success");
    EXPECT_NE(read(folder / "a.png"), before);
}

}  // namespace
