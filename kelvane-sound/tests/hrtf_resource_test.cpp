// The HRIR sphere as a resource: loading through the resource manager, the
// loader's answers, and the resource data's copy, saved form and reflection.

#include <gtest/gtest.h>

#include "hrtf/testing/hrir_writer.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-resource/constructor.hpp"
#include "kelvane-resource/tests/support.hpp"
#include "kelvane-sound/renderer/hrtf.hpp"

namespace kelvane_sound::renderer {
namespace {

using kelvane_core::task::block_on;
using namespace kelvane_core::reflect;

std::vector<std::uint8_t> triangle_bytes(std::uint32_t rate = 44'100) {
    hrtf::testing::HrirFile file;
    file.sample_rate = rate;
    file.length = 4;
    file.indices = {0, 1, 2};
    for (std::uint32_t i = 0; i < 3; ++i) file.points.push_back(hrtf::testing::ramp_point(i, 4));
    return hrtf::testing::write_hrir(file);
}

::hrtf::HrirSphere triangle_sphere() {
    const auto bytes = triangle_bytes();
    ::hrtf::SpanByteReader reader(bytes);
    return *::hrtf::read_sphere(reader);
}

class HrirResourceTest : public kelvane_resource::testing::ResourceTest {
protected:
    kelvane_resource::ResourceManager& sound_manager() {
        auto& resources = manager();
        resources.state()->add_loader(std::make_shared<HrirSphereLoader>());
        std::filesystem::create_directories("data/sound");
        return resources;
    }
    static void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(HrirResourceTest, AFileLoadsThroughTheManager) {
    auto& resources = sound_manager();
    write_bytes("data/sound/head.hrir", triangle_bytes(48'000));
    auto head = resources.request<HrirSphereResourceData>("data/sound/head.hrir");
    auto waited = block_on(head.untyped.wait());
    ASSERT_TRUE(waited.has_value()) << waited.error().display();
    const auto data = head.data_ref();
    ASSERT_TRUE(data->sphere.has_value());
    EXPECT_EQ(data->sphere->points.size(), 3u);
    EXPECT_EQ(data->sphere->faces.size(), 1u);
    EXPECT_EQ(data->sphere->length, 4u);  // ceil(4 * 44,100 / 48,000)
    EXPECT_EQ(data->sphere->points[2].second_response.size(), 4u);
}

TEST_F(HrirResourceTest, BadFilesLeaveTheErrorStateAndAreLogged) {
    auto& resources = sound_manager();
    auto bad_magic = triangle_bytes();
    bad_magic[3] = 'X';
    write_bytes("data/sound/bad.hrir", bad_magic);
    auto cut = triangle_bytes();
    cut.resize(cut.size() - 6);
    write_bytes("data/sound/cut.hrir", cut);
    auto short_header = triangle_bytes();
    short_header.resize(10);
    write_bytes("data/sound/short.hrir", short_header);

    kelvane_core::testing::StdoutCapture capture;
    const struct {
        const char* path;
        const char* text;
    } cases[] = {{"data/sound/bad.hrir", "Invalid file format"},
                 {"data/sound/cut.hrir", "unexpected end of file"},
                 {"data/sound/short.hrir", "unexpected end of file"}};
    for (const auto& c : cases) {
        auto resource = resources.request_untyped(c.path);
        auto waited = block_on(resource.wait());
        ASSERT_FALSE(waited.has_value()) << c.path;
        EXPECT_EQ(waited.error().display(), c.text) << c.path;
        EXPECT_TRUE(resource.lock()->state.is_load_error()) << c.path;
    }
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "[INFO]: Resource \"data/sound/bad.hrir\" failed to load. Reason: Invalid file format"),
        lines.end());
}

// A file reader over memory whose length has no metadata, as some file
// accesses give: the sphere reader finds the length by seeking.
class MemoryFileReader final : public kelvane_resource::FileReader {
public:
    explicit MemoryFileReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::string debug() const override { return "MemoryFileReader"; }
    kelvane_resource::FileResult<std::size_t> read(std::span<std::uint8_t> out) override {
        // At most three bytes a call, to show reads are filled across calls.
        const std::size_t n = std::min({out.size(), bytes_.size() - position_, std::size_t{3}});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), n, out.begin());
        position_ += n;
        return n;
    }
    kelvane_resource::FileResult<void> read_exact(std::span<std::uint8_t>) override {
        return std::unexpected(kelvane_resource::FileError::custom("not used"));
    }
    kelvane_resource::FileResult<kelvane_resource::Bytes> read_to_end() override { return bytes_; }
    kelvane_resource::FileResult<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override {
        const auto base = from == SeekFrom::Start ? 0 : from == SeekFrom::End ? bytes_.size() : position_;
        position_ = static_cast<std::size_t>(static_cast<std::int64_t>(base) + offset);
        return position_;
    }
    kelvane_resource::FileResult<std::uint64_t> stream_position() override { return position_; }
    std::optional<std::uint64_t> byte_len() const override { return std::nullopt; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

TEST(HrirFileByteReader, FindsTheLengthBySeekingAndFillsReadsAcrossCalls) {
    MemoryFileReader good(triangle_bytes());
    FileByteReader good_reader(good);
    auto sphere = ::hrtf::read_sphere(good_reader);
    ASSERT_TRUE(sphere.has_value()) << sphere.error().debug();
    EXPECT_EQ(*sphere, triangle_sphere());

    auto cut = triangle_bytes();
    cut.resize(cut.size() - 1);
    MemoryFileReader short_file(cut);
    FileByteReader short_reader(short_file);
    auto refused = ::hrtf::read_sphere(short_reader);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), "unexpected end of file");
}

TEST(HrirSphereLoaderAnswers, ExtensionsAndType) {
    const HrirSphereLoader loader;
    EXPECT_EQ(loader.extensions(), (std::vector<std::string>{"hrir"}));
    EXPECT_TRUE(loader.supports_extension("hrir"));
    EXPECT_TRUE(loader.supports_extension("HRIR"));
    EXPECT_FALSE(loader.supports_extension("hri"));
    EXPECT_FALSE(loader.supports_extension("hrirx"));
    EXPECT_FALSE(loader.is_native_extension("hrir"));
    EXPECT_EQ(loader.data_type_uuid().to_string(), "c92a0fa3-0ed3-49a9-be44-8f06271c6be2");
}

TEST(HrirSphereResourceDataTest, TheDefaultHoldsNoSphereAndIsWhatTheConstructorsMake) {
    EXPECT_FALSE(HrirSphereResourceData().sphere.has_value());
    kelvane_resource::ResourceConstructorContainer constructors;
    constructors.add<HrirSphereResourceData>();
    const auto made = constructors.try_create(HrirSphereResourceData::data_type_uuid());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type_name(), "kelvane_sound::renderer::hrtf::HrirSphereResourceData");
    EXPECT_FALSE(dynamic_cast<const HrirSphereResourceData&>(*made).sphere.has_value());
}

TEST(HrirSphereResourceDataTest, IsNeverSavedAndCopiesItsSphere) {
    HrirSphereResourceData data(triangle_sphere());
    EXPECT_FALSE(data.can_be_saved());
    auto saved = data.save("data/sound/head.hrir");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Saving is not supported!");
    EXPECT_EQ(data.debug(), "HrirSphereResourceData");

    auto copy = data.try_clone_box();
    ASSERT_NE(copy, nullptr);
    auto& copied = dynamic_cast<HrirSphereResourceData&>(*copy);
    ASSERT_TRUE(copied.sphere.has_value());
    EXPECT_EQ(*copied.sphere, *data.sphere);
    copied.sphere->points[0].first_response[0] = 42.0f;
    EXPECT_NE(data.sphere->points[0].first_response[0], 42.0f);
}

TEST(HrirSphereResourceDataTest, ItsSavedFormIsAnEmptyRegionAndLoadingKeepsTheSphere) {
    HrirSphereResourceData data(triangle_sphere());
    kelvane_core::visitor::Visitor writer;
    ASSERT_TRUE(data.visit("Hrir", writer).has_value());
    EXPECT_EQ(writer.child_region_names(), (std::vector<std::string_view>{"Hrir"}));
    const auto bytes = writer.save_binary_to_memory();
    ASSERT_TRUE(bytes.has_value());

    auto reader = kelvane_core::visitor::Visitor::load_from_memory(*bytes);
    ASSERT_TRUE(reader.has_value());
    {
        auto region = reader->enter_region("Hrir");
        ASSERT_TRUE(region.has_value());
        EXPECT_TRUE(reader->current_node().fields.empty());
        EXPECT_TRUE(reader->current_node().children.empty());
    }
    HrirSphereResourceData loaded(triangle_sphere());
    ASSERT_TRUE(loaded.visit("Hrir", *reader).has_value());
    ASSERT_TRUE(loaded.sphere.has_value());
    EXPECT_EQ(*loaded.sphere, *data.sphere);
}

TEST(HrirSphereResourceDataTest, ReflectsAsOneWholeValueWithoutFields) {
    HrirSphereResourceData data(triangle_sphere());
    const Ref ref = Ref::of(data);
    EXPECT_EQ(ref.type_name(), "kelvane_sound::renderer::hrtf::HrirSphereResourceData");
    EXPECT_EQ(
        ref.doc(),
        " Wrapper for [`HrirSphere`] to be able to use it in the resource manager, that will handle async "
        "resource loading automatically.");
    EXPECT_EQ(ref.assembly_name(), "kelvane-sound");
    EXPECT_EQ(ref.debug_text(), "HrirSphereResourceData");
    for (std::string_view name : {"sphere", "points", "", "length"}) {
        bool found = true;
        ref.field(name, [&](std::optional<Ref> field) { found = field.has_value(); });
        EXPECT_FALSE(found) << name;
    }

    auto previous = Mut::of(data).set(ReflectBox::make<HrirSphereResourceData>(HrirSphereResourceData()));
    ASSERT_TRUE(previous.has_value());
    EXPECT_FALSE(data.sphere.has_value());
    auto old = take<HrirSphereResourceData>(std::move(*previous));
    ASSERT_TRUE(old.has_value());
    ASSERT_TRUE(old->sphere.has_value());
    EXPECT_EQ(old->sphere->points.size(), 3u);
}

}  // namespace
}  // namespace kelvane_sound::renderer
