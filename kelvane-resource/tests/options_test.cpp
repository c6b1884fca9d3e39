#include <gtest/gtest.h>

#include <cmath>

#include "common/atomic_file.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-resource/options.hpp"
#include "kelvane-resource/tests/support.hpp"

namespace kelvane_resource::testing {

namespace ron = kelvane_core::ron;

// Records of the shapes of the model, texture and sound options.
struct ModelOptions {
    static constexpr std::string_view type_name = "ModelImportOptions";
    static constexpr std::string_view variants[] = {"MaterialsDirectory", "RecursiveUp", "WorkingDirectory",
                                                    "UsePathDirectly"};
    std::size_t search = 1;  // RecursiveUp
    std::filesystem::path directory;

    static ron::Result<ModelOptions> read_ron(ron::Reader& reader) {
        static constexpr ron::FieldSpec fields[] = {{"material_search_options", true}};
        ModelOptions out;
        auto read = reader.read_struct(type_name, fields, [&](std::size_t) -> ron::Result<void> {
            auto variant = reader.read_variant("MaterialSearchOptions", variants);
            if (!variant) return std::unexpected(variant.error());
            out.search = *variant;
            if (out.search != 0) return {};
            return reader.read_newtype([&]() -> ron::Result<void> {
                return ron::then(reader.read_string(), [&](std::string s) { out.directory = s; });
            });
        });
        if (!read) return std::unexpected(read.error());
        return out;
    }
    ron::Result<void> write_ron(ron::Writer& writer) const {
        if (auto r = writer.begin_struct(); !r) return r;
        writer.field("material_search_options");
        writer.identifier(variants[search]);
        if (search == 0) {
            writer.raw("(");
            if (!writer.string(directory.string()))
                return std::unexpected(ron::Error{{}, {}, "path contains invalid UTF-8 characters"});
            writer.raw(")");
        }
        writer.end_value();
        writer.end_struct();
        return {};
    }
    bool operator==(const ModelOptions&) const = default;
};

struct TextureOptions {
    static constexpr std::string_view type_name = "TextureImportOptions";
    static constexpr std::string_view compressions[] = {"NoCompression", "Speed", "Quality"};
    float anisotropy = 16.0f;  // the loader's default; absent from a file it is 0.0
    std::size_t compression = 0;
    bool flip_green_channel = false;
    std::uint64_t max_level = 1000;
    float min_lod = -1000.0f;

    static ron::Result<TextureOptions> read_ron(ron::Reader& reader) {
        static constexpr ron::FieldSpec fields[] = {{"anisotropy", true},
                                                    {"compression", true},
                                                    {"flip_green_channel", true},
                                                    {"max_level", true},
                                                    {"min_lod", true}};
        TextureOptions out;
        out.anisotropy = 0.0f;
        auto read = reader.read_struct(type_name, fields, [&](std::size_t field) -> ron::Result<void> {
            switch (field) {
                case 0:
                    return ron::then(reader.read_f32(), [&](float f) { out.anisotropy = f; });
                case 1:
                    return ron::then(reader.read_variant("CompressionOptions", compressions),
                                     [&](std::size_t v) { out.compression = v; });
                case 2:
                    return ron::then(reader.read_bool(), [&](bool b) { out.flip_green_channel = b; });
                case 3:
                    return ron::then(reader.read_unsigned(), [&](std::uint64_t n) { out.max_level = n; });
                default:
                    return ron::then(reader.read_f32(), [&](float f) { out.min_lod = f; });
            }
        });
        if (!read) return std::unexpected(read.error());
        return out;
    }
    ron::Result<void> write_ron(ron::Writer& writer) const {
        if (auto r = writer.begin_struct(); !r) return r;
        writer.field("anisotropy");
        writer.f32(anisotropy);
        writer.end_value();
        writer.field("compression");
        writer.identifier(compressions[compression]);
        writer.end_value();
        writer.field("flip_green_channel");
        writer.boolean(flip_green_channel);
        writer.end_value();
        writer.field("max_level");
        writer.unsigned_number(max_level);
        writer.end_value();
        writer.field("min_lod");
        writer.f32(min_lod);
        writer.end_value();
        writer.end_struct();
        return {};
    }
    bool operator==(const TextureOptions&) const = default;
};

struct SoundOptions {
    static constexpr std::string_view type_name = "SoundBufferImportOptions";
    bool stream = false;

    static ron::Result<SoundOptions> read_ron(ron::Reader& reader) {
        static constexpr ron::FieldSpec fields[] = {{"stream", false}};
        SoundOptions out;
        auto read = reader.read_struct(type_name, fields, [&](std::size_t) {
            return ron::then(reader.read_bool(), [&](bool b) { out.stream = b; });
        });
        if (!read) return std::unexpected(read.error());
        return out;
    }
    ron::Result<void> write_ron(ron::Writer& writer) const {
        if (auto r = writer.begin_struct(); !r) return r;
        writer.field("stream");
        writer.boolean(stream);
        writer.end_value();
        writer.end_struct();
        return {};
    }
    bool operator==(const SoundOptions&) const = default;
};

namespace {

using kelvane_core::task::block_on;
using OptionsTest = ResourceTest;

TEST(OptionsPathTest, OptionsLieBesideTheResource) {
    const std::pair<const char*, const char*> cases[] = {
        {"models/car.fbx", "models/car.fbx.options"},
        {"models/car", "models/car.options"},
        {".hidden", ".hidden.options"},
        {"car.", "car..options"},
        {"a.tar.gz", "a.tar.gz.options"},
        {"models/..", "models/.."},
    };
    for (const auto& [resource, options] : cases)
        EXPECT_EQ(options_path(resource).string(), options) << resource;
}

TEST_F(OptionsTest, ReadingFallsBackQuietlyOnlyWhenTheFileIsMissing) {
    auto io = std::make_shared<FsResourceIo>();
    struct Case {
        const char* name;
        std::optional<std::string> text;    // none: no file
        std::optional<std::size_t> search;  // none: defaults (nothing read)
        const char* warning;                // a prefix, or null
    };
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt, nullptr},
        {"typed", "ModelImportOptions(material_search_options: WorkingDirectory)", 2, nullptr},
        {"bare", "(material_search_options:WorkingDirectory)", 2, nullptr},
        {"unknown field", "(foo: 5, material_search_options: UsePathDirectly)", 3, nullptr},
        {"empty record", "()", 1, nullptr},
        {"with data", "(material_search_options: MaterialsDirectory(\"data/materials\"))", 0, nullptr},
        {"empty file", "", std::nullopt,
         "[WARNING]: Malformed options file \"data/car.vzs.options\", fallback to defaults! Reason: 1:1: "},
        {"twice", "(material_search_options: RecursiveUp, material_search_options: RecursiveUp)",
         std::nullopt, "[WARNING]: Malformed options file"},
        {"other name", "TextureImportOptions()", std::nullopt, "[WARNING]: Malformed options file"},
        {"trailing", "() ()", std::nullopt, "[WARNING]: Malformed options file"},
        {"bad variant", "(material_search_options: Nowhere)", std::nullopt,
         "[WARNING]: Malformed options file"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove("data/car.vzs.options");
        if (c.text) write("data/car.vzs.options", *c.text);
        kelvane_core::testing::StdoutCapture capture;
        auto read = block_on(try_get_import_settings<ModelOptions>("data/car.vzs", io));
        const auto lines = kelvane_core::testing::lines_of(capture.take());
        ASSERT_EQ(read.has_value(), c.search.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(read->search, *c.search) << c.name;
        }
        if (c.warning == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.name;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_TRUE(lines[0].starts_with(c.warning)) << c.name << ": " << lines[0];
        }
    }
    auto directory = block_on(try_get_import_settings<ModelOptions>("data/car.vzs", io));

    // A folder in the options file's place is a warning, not silence.
    std::filesystem::remove("data/car.vzs.options");
    std::filesystem::create_directory("data/car.vzs.options");
    kelvane_core::testing::StdoutCapture capture;
    auto opaque = block_on(try_get_import_settings_opaque<ModelOptions>("data/car.vzs", io));
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    EXPECT_EQ(opaque, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("[WARNING]: Unable to load options file \"data/car.vzs.options\", fallback to "
                             "defaults! Reason: Io error: "))
        << lines[0];
}

TEST_F(OptionsTest, RecordsGiveTheirOwnValuesForAbsentFields) {
    auto io = std::make_shared<FsResourceIo>();
    write("data/wood.png.options", "TextureImportOptions(compression: Quality)");
    auto texture = block_on(try_get_import_settings<TextureOptions>("data/wood.png", io));
    ASSERT_TRUE(texture.has_value());
    EXPECT_EQ(texture->compression, 2u);
    EXPECT_EQ(texture->anisotropy, 0.0f);
    EXPECT_EQ(texture->max_level, 1000u);
    EXPECT_EQ(texture->min_lod, -1000.0f);

    write("data/horn.wav.options", "()");
    kelvane_core::testing::StdoutCapture capture;
    EXPECT_FALSE(block_on(try_get_import_settings<SoundOptions>("data/horn.wav", io)).has_value());
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Unexpected missing field named `stream` in `SoundBufferImportOptions`"),
              std::string::npos);
    write("data/horn.wav.options", "(stream: true)");
    EXPECT_TRUE(block_on(try_get_import_settings<SoundOptions>("data/horn.wav", io))->stream);
}

TEST_F(OptionsTest, SaveWritesThePrettyFormThatReadsBackEqual) {
    auto io = std::make_shared<FsResourceIo>();
    ASSERT_TRUE(ImportOptions<ModelOptions>(ModelOptions{}).save("data/car.vzs.options"));
    EXPECT_EQ(read_text("data/car.vzs.options"), "(\n    material_search_options: RecursiveUp,\n)");
    ASSERT_TRUE(ImportOptions<SoundOptions>(SoundOptions{}).save("data/horn.wav.options"));
    EXPECT_EQ(read_text("data/horn.wav.options"), "(\n    stream: false,\n)");

    for (std::size_t search = 0; search < 4; ++search) {
        const ModelOptions model{search, search == 0 ? "data/mat\"erials" : ""};
        ASSERT_TRUE(ImportOptions<ModelOptions>(model).save("data/car.vzs.options"));
        EXPECT_EQ(block_on(try_get_import_settings<ModelOptions>("data/car.vzs", io)), model) << search;
    }
    for (float value : {16.0f, -1000.0f, 0.0000001f, 0.0f, 3.4028235e38f, 1e-45f, 0.3f}) {
        const TextureOptions texture{value, 1, true, 7, -value};
        ASSERT_TRUE(ImportOptions<TextureOptions>(texture).save("data/wood.png.options"));
        EXPECT_EQ(block_on(try_get_import_settings<TextureOptions>("data/wood.png", io)), texture) << value;
    }
    EXPECT_EQ(
        read_text("data/wood.png.options"),
        "(\n    anisotropy: 0.3,\n    compression: Speed,\n    flip_green_channel: true,\n    max_level: 7,\n"
        "    min_lod: -0.3,\n)");
}

TEST_F(OptionsTest, FailedSavesSayWhyAndLeaveTheOldFileWhole) {
    write("data/car.vzs.options", "(material_search_options: UsePathDirectly)");
    kelvane_core::testing::StdoutCapture capture;
    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::rename; });
    const bool saved = ImportOptions<ModelOptions>(ModelOptions{}).save("data/car.vzs.options");
    common::set_atomic_write_fault(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(read_text("data/car.vzs.options"), "(material_search_options: UsePathDirectly)");
    EXPECT_FALSE(ImportOptions<ModelOptions>(ModelOptions{}).save("data/none/car.vzs.options"));
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_TRUE(line.starts_with("[ERROR]: Operation failed! Reason: ")) << line;
}

TEST_F(OptionsTest, ConversionTurnsTextFormFilesIntoBinaryAndCopiesTheRest) {
    auto io = std::make_shared<FsResourceIo>();
    auto native = [](std::string_view extension) { return extension == "vzs"; };
    kelvane_core::visitor::Visitor writer;
    std::string name = "car";
    ASSERT_TRUE(kelvane_core::visitor::visit(name, "Name", writer).has_value());
    auto ascii = writer.save_ascii_to_string();
    ASSERT_TRUE(ascii.has_value());
    write("data/car.vzs", *ascii);
    ASSERT_TRUE(block_on(convert_ascii_to_binary("data/car.vzs", "data/out.vzs", io, native)).has_value());
    auto converted = kelvane_core::io::load_file("data/out.vzs");
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(std::string(converted->begin(), converted->begin() + 4), "QMWR");
    auto reader = kelvane_core::visitor::Visitor::load_from_memory(*converted);
    ASSERT_TRUE(reader.has_value());
    std::string read_back;
    ASSERT_TRUE(kelvane_core::visitor::visit(read_back, "Name", *reader).has_value());
    EXPECT_EQ(read_back, "car");

    // A binary file and a texture are copied byte for byte.
    ASSERT_TRUE(block_on(convert_ascii_to_binary("data/out.vzs", "data/copy.vzs", io, native)).has_value());
    EXPECT_EQ(kelvane_core::io::load_file("data/copy.vzs").value_or(std::vector<std::uint8_t>{}), *converted);
    write("data/wood.png", "QMVT not really");
    ASSERT_TRUE(block_on(convert_ascii_to_binary("data/wood.png", "data/wood2.png", io, native)).has_value());
    EXPECT_EQ(read_text("data/wood2.png"), "QMVT not really");

    write("data/short.vzs", "abc");
    auto unknown = block_on(convert_ascii_to_binary("data/short.vzs", "data/x.vzs", io, native));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().to_string(), "Unknown format!");
    write("data/broken.vzs", "QMVT\n{{{");
    auto broken = block_on(convert_ascii_to_binary("data/broken.vzs", "data/x.vzs", io, native));
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().to_string().starts_with("Unable to load data/broken.vzs. Reason: "));
    EXPECT_FALSE(std::filesystem::exists("data/x.vzs"));
}

}  // namespace
}  // namespace kelvane_resource::testing
