// The ALSA output on the PCMs a test can have: a file PCM that captures what
// the audio thread writes, a device that only takes 16-bit samples and one
// that does not exist. The client runs on, silent, in the last two.

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/audio/output.hpp"
#include "client/tests/audio/spectrum.hpp"
#include "common/log.hpp"

namespace client::audio {
namespace {

namespace fs = std::filesystem;

struct Lines {
    std::mutex mutex;
    std::vector<std::string> all;
    static void sink(std::string_view target, common::log::Level, std::string_view message, void* user) {
        if (!target.starts_with("velarkin_client::audio")) return;
        auto* self = static_cast<Lines*>(user);
        std::lock_guard lock(self->mutex);
        self->all.emplace_back(message);
    }
    std::vector<std::string> copy() {
        std::lock_guard lock(mutex);
        return all;
    }
    bool has(std::string_view text) {
        for (const auto& l : copy())
            if (l == text) return true;
        return false;
    }
};

// A HOME of its own whose .asoundrc makes "default" the given PCM.
struct AlsaHome {
    fs::path home;
    std::string old_home;
    Lines lines;
    explicit AlsaHome(const std::string& pcm) {
        home = fs::temp_directory_path() /
               ("velarkin-audio-" + std::to_string(::getpid()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(home);
        std::ofstream(home / ".asoundrc") << "pcm.!default " << pcm << "\n";
        if (const char* h = std::getenv("HOME")) old_home = h;
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "none").c_str(), 1);
        snd_config_update_free_global();
        common::log::set_filter("info");
        common::log::set_test_sink(&Lines::sink, &lines);
    }
    ~AlsaHome() {
        common::log::set_test_sink(nullptr, nullptr);
        ::setenv("HOME", old_home.c_str(), 1);
        snd_config_update_free_global();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
};

TEST(AudioOutput, FilePcmCapturesTheMixAtTheWallClock) {
    AlsaHome alsa("");
    const fs::path raw = alsa.home / "out.raw";
    {
        std::ofstream(alsa.home / ".asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                               << raw.string() << "\"; format \"raw\" }\n";
        snd_config_update_free_global();
    }
    const auto initial = testing::steady(6000, 0.8f);
    const auto started = std::chrono::steady_clock::now();
    auto output = AudioOutput::start_on("default", initial);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->sample_rate(), 48000.0f);
    EXPECT_EQ(output->channels(), 2u);
    EXPECT_EQ(output->period_frames(), 512u);
    // Bounded wait: the first block is logged within five seconds.
    for (int i = 0; i < 500 && !alsa.lines.has("audio: first block, 512 frames"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t buffer = output->buffer_frames();
    output.reset();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const auto lines = alsa.lines.copy();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("audio: 'default' at 48000 Hz, 2 channels, device supports "))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" frame buffers")) << lines[0];
    // The output thread may log its first block before the opening line.
    EXPECT_TRUE(alsa.lines.has("audio on 'default' at 48000 Hz, 2 channels"));
    EXPECT_TRUE(alsa.lines.has("audio: first block, 512 frames"));

    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t frames = bytes.size() / (2 * sizeof(float));
    ASSERT_GE(frames, 512u);
    EXPECT_LE(static_cast<double>(frames), elapsed * 48000.0 + static_cast<double>(buffer + 512))
        << "never more than a buffer ahead of the clock";
    std::vector<float> got(frames * 2);
    std::memcpy(got.data(), bytes.data(), got.size() * sizeof(float));

    // The same mix, run here on the same record, is what was captured.
    auto shared = std::make_shared<SharedParams>();
    shared->params = initial;
    MixState mix(shared, 2, 48000.0f, [](std::string) {});
    std::vector<float> want;
    std::vector<float> block(512 * 2);
    while (want.size() < got.size()) {
        mix.block(block);
        want.insert(want.end(), block.begin(), block.end());
    }
    double energy = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i], want[i], 1.0f / 32767.0f) << "sample " << i;
        energy += static_cast<double>(got[i]) * got[i];
    }
    EXPECT_GT(energy / static_cast<double>(got.size()), 1e-4) << "the engine was heard";
}

TEST(AudioOutput, DevicesItCannotUseLeaveTheGameSilent) {
    struct Row {
        const char* pcm;
        const char* warning;
    };
    for (const Row row : {Row{"{ type linear; slave { pcm \"null\"; format S16_LE } }",
                              "audio device wants S16_LE samples, running silent"},
                          Row{"{ type hw; card 7 }",
                              "no default audio config (No such file or directory), running silent"}}) {
        AlsaHome alsa(row.pcm);
        const auto output = AudioOutput::start();
        EXPECT_FALSE(output.has_value()) << row.pcm;
        EXPECT_TRUE(alsa.lines.has(row.warning))
            << row.pcm << ": " << (alsa.lines.copy().empty() ? "" : alsa.lines.copy().back());
    }
}

}  // namespace
}  // namespace client::audio
