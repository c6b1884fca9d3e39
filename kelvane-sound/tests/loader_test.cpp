// Sound files through the resource manager: generic by default, failures as
// load errors with the loader's own text.

#include <gtest/gtest.h>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-resource/tests/support.hpp"
#include "kelvane-sound/buffer/loader.hpp"
#include "kelvane-sound/tests/sound_files.hpp"

namespace kelvane_sound::buffer {
namespace {

using kelvane_core::task::block_on;
using namespace kelvane_sound::testing;

class SoundLoaderTest : public kelvane_resource::testing::ResourceTest {
protected:
    kelvane_resource::ResourceManager& sound_manager() {
        auto& resources = manager();
        resources.state()->add_loader(std::make_shared<SoundBufferLoader>());
        std::filesystem::create_directories("data/sfx");
        return resources;
    }
};

TEST_F(SoundLoaderTest, FilesLoadAsGenericBuffers) {
    auto& resources = sound_manager();
    write_bytes("data/sfx/HORN.WAV", wav16(std::vector<short>(2 * 1000, 100), 2));
    write_bytes("data/sfx/engine.ogg", ogg(3000, 1));
    const struct {
        const char* path;
        std::size_t channels;
        std::size_t frames;
    } cases[] = {{"data/sfx/HORN.WAV", 2, 1000}, {"data/sfx/engine.ogg", 1, 3000}};
    for (const auto& c : cases) {
        auto sound = resources.request<SoundBuffer>(c.path);
        auto waited = block_on(sound.untyped.wait());
        ASSERT_TRUE(waited.has_value()) << c.path << ": " << waited.error().display();
        const auto data = sound.data_ref();
        EXPECT_FALSE(data->is_streaming()) << c.path;
        EXPECT_EQ(data->channel_count(), c.channels) << c.path;
        EXPECT_EQ(data->channel_duration_in_samples(), c.frames) << c.path;
        EXPECT_EQ(data->samples().size(), c.frames * c.channels) << c.path;
    }
}

TEST_F(SoundLoaderTest, BadFilesFailWithTheLoadersText) {
    auto& resources = sound_manager();
    write("data/sfx/x.wav", "not a sound, just the notes for one\n");
    write_bytes("data/sfx/six.wav", write_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44'100, std::vector<short>(600)));
    for (const char* path : {"data/sfx/x.wav", "data/sfx/six.wav"}) {
        auto sound = resources.request_untyped(path);
        auto waited = block_on(sound.wait());
        ASSERT_FALSE(waited.has_value()) << path;
        EXPECT_EQ(waited.error().display(), "Invalid data source.") << path;
    }
    auto missing = resources.request_untyped("data/sfx/none.wav");
    auto waited = block_on(missing.wait());
    ASSERT_FALSE(waited.has_value());
    EXPECT_NE(waited.error().display(), "Invalid data source.");
}

TEST_F(SoundLoaderTest, OptionsFilesChooseStreaming) {
    auto& resources = sound_manager();
    write_bytes("data/sfx/a.ogg", ogg(10'000, 1));
    write("data/sfx/a.ogg.options", "(\n    stream: true,\n)");
    write_bytes("data/sfx/b.ogg", ogg(10'000, 1));
    write("data/sfx/b.ogg.options", "(streem: true)");
    write_bytes("data/sfx/c.ogg", ogg(10'000, 1));
    write("data/sfx/c.ogg.options", "SoundBufferImportOptions(volume: 3, stream: false)");

    auto streamed = resources.request<SoundBuffer>("data/sfx/a.ogg");
    ASSERT_TRUE(block_on(streamed.untyped.wait()).has_value());
    EXPECT_TRUE(streamed.data_ref()->is_streaming());
    EXPECT_EQ(streamed.data_ref()->samples().size(), 4096u);

    kelvane_core::testing::StdoutCapture capture;
    auto misspelt = resources.request<SoundBuffer>("data/sfx/b.ogg");
    ASSERT_TRUE(block_on(misspelt.untyped.wait()).has_value());
    const auto text = capture.take();
    EXPECT_FALSE(misspelt.data_ref()->is_streaming());
    EXPECT_NE(text.find("[WARNING]: Malformed options file \"data/sfx/b.ogg.options\", fallback to defaults! Reason: "),
              std::string::npos)
        << text;

    auto other_fields = resources.request<SoundBuffer>("data/sfx/c.ogg");
    ASSERT_TRUE(block_on(other_fields.untyped.wait()).has_value());
    EXPECT_FALSE(other_fields.data_ref()->is_streaming());

    SoundBufferLoader loader;
    auto options = block_on(loader.try_load_import_settings("data/sfx/a.ogg", std::make_shared<kelvane_resource::FsResourceIo>()));
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(dynamic_cast<kelvane_resource::ImportOptions<SoundBufferImportOptions>&>(*options).value.stream);
    auto defaults = loader.default_import_options();
    EXPECT_FALSE(dynamic_cast<kelvane_resource::ImportOptions<SoundBufferImportOptions>&>(*defaults).value.stream);
    EXPECT_EQ(*kelvane_resource::import_options_to_text(SoundBufferImportOptions{}), "(\n    stream: false,\n)");
}

}  // namespace
}  // namespace kelvane_sound::buffer
