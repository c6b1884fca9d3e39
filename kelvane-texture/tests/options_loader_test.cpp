#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-resource/options.hpp"
#include "kelvane-resource/tests/data_folder.hpp"
#include "kelvane-texture/loader.hpp"
#include "kelvane-texture/texture_resource.hpp"
#include "support.hpp"

namespace {

using namespace kelvane_texture;
using namespace kelvane_texture::tests;
using kelvane_core::task::block_on;
using kelvane_core::testing::lines_of;
using kelvane_core::testing::StdoutCapture;
namespace fs = std::filesystem;

class InDataFolder : public kelvane_resource::testing::DataFolderTest {
protected:
    InDataFolder() : DataFolderTest("texture") {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        texture_resource::register_textures(manager);
    }

    using DataFolderTest::write;
    static void write(const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

struct OptionsCase {
    const char* name;
    std::optional<std::string> text;           // none: no file
    std::optional<TextureImportOptions> read;  // none: no options
    std::string warning;                       // a prefix of the one line logged, or empty
};

TEST_F(InDataFolder, OptionsFiles) {
    auto io = std::make_shared<kelvane_resource::FsResourceIo>();
    TextureImportOptions absent;
    absent.anisotropy = 0.0f;
    TextureImportOptions four = absent;
    four.anisotropy = 4.0f;
    TextureImportOptions clamped = absent;
    clamped.s_wrap_mode = TextureWrapMode::ClampToEdge;
    const std::string malformed =
        "[WARNING]: Malformed options file \"data/a.png.options\", fallback to defaults! Reason: ";
    const std::vector<OptionsCase> cases = {
        {"none", std::nullopt, std::nullopt, ""},
        {"empty record", "()", absent, ""},
        {"named", "TextureImportOptions(anisotropy: 4.0)", four, ""},
        {"unknown entry skipped", "(mip_count: 3, s_wrap_mode: ClampToEdge)", clamped, ""},
        {"repeated", "(anisotropy: 1.0, anisotropy: 2.0)", std::nullopt,
         malformed + "1:19-1:29: Unexpected duplicate field named `anisotropy` in `TextureImportOptions`"},
        {"unknown variant", "(mip_filter: Box)", std::nullopt,
         malformed +
             "1:14-1:17: Unexpected variant named `Box` in enum `MipFilter`, expected one of `Nearest`, "
             "`Bilinear`, `Hamming`, `CatmullRom`, or `Lanczos` instead"},
        {"trailing text", "() x", std::nullopt, malformed},
    };
    for (const auto& c : cases) {
        fs::remove("data/a.png.options");
        if (c.text) write("data/a.png.options", *c.text);
        StdoutCapture capture;
        const auto read =
            block_on(kelvane_resource::try_get_import_settings<TextureImportOptions>("data/a.png", io));
        const auto lines = lines_of(capture.take());
        EXPECT_EQ(read, c.read) << c.name;
        if (c.warning.empty()) {
            EXPECT_TRUE(lines.empty()) << c.name;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_TRUE(lines[0].starts_with(c.warning)) << c.name << ": " << lines[0];
        }
    }
    write("data/a.png.options", "() x");
    StdoutCapture trailing;
    (void)block_on(kelvane_resource::try_get_import_settings<TextureImportOptions>("data/a.png", io));
    EXPECT_NE(trailing.take().find("Non-whitespace trailing characters"), std::string::npos);

    fs::remove("data/a.png.options");
    fs::create_directory("data/a.png.options");
    StdoutCapture folder;
    EXPECT_FALSE(block_on(kelvane_resource::try_get_import_settings<TextureImportOptions>("data/a.png", io)));
    EXPECT_TRUE(lines_of(folder.take())
                    .at(0)
                    .starts_with("[WARNING]: Unable to load options file \"data/a.png.options\", fallback to "
                                 "defaults! Reason: "));
}

TEST_F(InDataFolder, OptionsWrittenInTheirLayoutAndReadBack) {
    const kelvane_resource::ImportOptions<TextureImportOptions> defaults{TextureImportOptions{}};
    ASSERT_TRUE(defaults.save("data/a.png.options"));
    std::ifstream in("data/a.png.options", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(
        text,
        "(\n    minification_filter: LinearMipMapLinear,\n    magnification_filter: Linear,\n    "
        "s_wrap_mode: "
        "Repeat,\n    t_wrap_mode: Repeat,\n    r_wrap_mode: Repeat,\n    anisotropy: 16.0,\n    "
        "compression: "
        "NoCompression,\n    mip_filter: Bilinear,\n    flip_green_channel: false,\n    base_level: 0,\n    "
        "max_level: 1000,\n    min_lod: -1000.0,\n    max_lod: 1000.0,\n    lod_bias: 0.0,\n)");
    EXPECT_EQ(text.size(), 370u);

    auto io = std::make_shared<kelvane_resource::FsResourceIo>();
    EXPECT_EQ(block_on(kelvane_resource::try_get_import_settings<TextureImportOptions>("data/a.png", io)),
              TextureImportOptions{});
    // Every variant and true round-trip.
    for (std::size_t i = 0; i < 6; ++i) {
        TextureImportOptions o;
        o.minification_filter = static_cast<TextureMinificationFilter>(i);
        o.magnification_filter = static_cast<TextureMagnificationFilter>(i % 2);
        o.s_wrap_mode = static_cast<TextureWrapMode>(i % 5);
        o.t_wrap_mode = static_cast<TextureWrapMode>((i + 1) % 5);
        o.r_wrap_mode = static_cast<TextureWrapMode>((i + 2) % 5);
        o.compression = static_cast<CompressionOptions>(i % 3);
        o.mip_filter = static_cast<MipFilter>(i % 5);
        o.flip_green_channel = i % 2 == 1;
        o.base_level = i;
        o.anisotropy = 0.5f + static_cast<float>(i);
        ASSERT_TRUE(kelvane_resource::ImportOptions<TextureImportOptions>(o).save("data/a.png.options"));
        EXPECT_EQ(block_on(kelvane_resource::try_get_import_settings<TextureImportOptions>("data/a.png", io)),
                  o);
    }

    // A folder that cannot take the file: false, the error logged.
    StdoutCapture capture;
    EXPECT_FALSE(defaults.save("data/missing/a.png.options"));
    const auto lines = lines_of(capture.take());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[ERROR]: Operation failed! Reason: ")) << lines[0];
}

TEST(TextureLoaderTest, ExtensionsAndIdentity) {
    const TextureLoader loader;
    EXPECT_EQ(loader.extensions(),
              (std::vector<std::string>{"jpg", "jpeg", "tga", "gif", "bmp", "png", "tiff", "tif", "dds"}));
    for (const char* ext : {"PNG", "Jpeg", "DDS", "tif"}) EXPECT_TRUE(loader.supports_extension(ext)) << ext;
    for (const char* ext : {"jpe", "webp", ""}) EXPECT_FALSE(loader.supports_extension(ext)) << ext;
    EXPECT_FALSE(loader.is_native_extension("png"));
    EXPECT_EQ(loader.data_type_uuid().to_string(), "02c23a44-55fa-411a-bc39-eb7a5eadf15c");
    const auto defaults = loader.default_import_options();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(dynamic_cast<const kelvane_resource::ImportOptions<TextureImportOptions>&>(*defaults).value,
              TextureImportOptions{});
}

TEST_F(InDataFolder, ConvertCopiesTheFileUnchanged) {
    const Bytes png = encoded(patterned(Layout::Rgba8, 5, 3), picture::WriteFormat::Png);
    write("data/a.png", png);
    TextureLoader loader;
    auto io = std::make_shared<kelvane_resource::FsResourceIo>();
    ASSERT_TRUE(block_on(loader.convert("data/a.png", "data/copy.png", io)).has_value());
    std::ifstream in("data/copy.png", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), png);

    // A source that is not there is a failed conversion, and writes nothing.
    EXPECT_FALSE(block_on(loader.convert("data/missing.png", "data/none.png", io)).has_value());
    EXPECT_FALSE(fs::exists("data/none.png"));
}

// Waits for a load to end, at most ten seconds.
kelvane_resource::WaitResult loaded(const kelvane_resource::UntypedResource& resource) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (resource.is_loading() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return block_on(resource.wait());
}

TEST_F(InDataFolder, LoadingThroughTheManager) {
    write("data/Brick.PNG", encoded(patterned(Layout::Rgba8, 8, 8), picture::WriteFormat::Png));
    write("data/Brick.PNG.options", "(minification_filter: Nearest)");
    write("data/plain.png", encoded(patterned(Layout::Rgb8, 4, 4), picture::WriteFormat::Png));
    write("data/odd.png", encoded(patterned(Layout::Rgb8, 4, 4), picture::WriteFormat::Png));
    write("data/odd.png.options", "(mip_filter: Box)");
    write("data/broken.png", std::string_view("not a picture"));

    StdoutCapture capture;
    auto& m = manager();
    const auto brick = m.request<Texture>("data/Brick.PNG");
    const auto plain = m.request<Texture>("data/plain.png");
    const auto odd = m.request<Texture>("data/odd.png");
    const auto broken = m.request<Texture>("data/broken.png");
    const auto missing = m.request<Texture>("data/missing.png");
    for (const auto* r : {&brick, &plain, &odd, &broken, &missing}) (void)loaded(r->untyped);
    const auto lines = lines_of(capture.take());

    ASSERT_TRUE(brick.untyped.is_ok());
    EXPECT_EQ(brick.data_ref()->mip_count(), 1u);
    EXPECT_EQ(brick.data_ref()->anisotropy(), 0.0f);  // the file left it out
    ASSERT_TRUE(plain.untyped.is_ok());
    EXPECT_EQ(plain.data_ref()->mip_count(), 3u);
    EXPECT_EQ(plain.data_ref()->anisotropy(), 16.0f);  // the fallback
    ASSERT_TRUE(odd.untyped.is_ok());
    EXPECT_EQ(odd.data_ref()->anisotropy(), 16.0f);

    const auto failed = loaded(broken.untyped);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().display().starts_with("Image loading error ")) << failed.error().display();
    const auto absent = loaded(missing.untyped);
    ASSERT_FALSE(absent.has_value());
    EXPECT_TRUE(
        absent.error().display().starts_with("A file load error has occurred: no such file or directory"))
        << absent.error().display();

    auto has_line = [&](std::string_view prefix) {
        return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(prefix); });
    };
    EXPECT_TRUE(has_line(
        "[WARNING]: Malformed options file \"data/odd.png.options\", fallback to defaults! Reason: "));
    EXPECT_FALSE(has_line("[WARNING]: Malformed options file \"data/Brick.PNG.options\""));
    EXPECT_TRUE(has_line("[INFO]: Resource \"data/broken.png\" failed to load. Reason: Image loading error "))
        << capture.take();

    // The built-ins are found by their names.
    const auto placeholder = m.request<Texture>("Default Texture");
    EXPECT_EQ(placeholder.untyped.resource_uuid().to_string(), "58b0e112-a21a-481f-b305-a2dc5a8bea1f");
}

}  // namespace
