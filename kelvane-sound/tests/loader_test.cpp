// Sound files through the resource manager: generic by default, failures as
// load errors with the loader's own text.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelvane_sound::buffer
