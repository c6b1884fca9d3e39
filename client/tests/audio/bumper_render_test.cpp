// The render of a map's bumper pops: the hits it prints, the pops heard at
// the ding's pitch and pan after each hit, and the maps it cannot render.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "client/audio/render/render.hpp"
#include "client/effects/bumpers/posts.hpp"
#include "client/tests/audio/spectrum.hpp"
#include "client/tests/bumpers/bumpers_map.hpp"
#include "common/atomic_file.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/temp_folder.hpp"

namespace client::audio::render {
namespace bumper_render_test_cases {

namespace fs = std::filesystem;

// A fresh folder for each file, all in one of this program's, removed when
// the program ends.
fs::path scratch(const std::string& name) {
    static const common::testing::TempFolder all("velarkin-bumpers");
    static int made = 0;
    const auto dir = all / std::to_string(made++);
    fs::create_directories(dir / "bumpers");
    return dir / name;
}

// A map folder named after the track, holding `bytes` as map.glb.
fs::path written_map(const std::vector<std::uint8_t>& bytes) {
    const fs::path map = scratch("bumpers/map.glb");
    EXPECT_TRUE(common::write_file_atomic(map, std::as_bytes(std::span(bytes))));
    return map;
}

std::vector<std::int16_t> samples_of(const fs::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> out;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
}

TEST(BumperRender, EachHitPopsAtTheDingsPitchFromItsSide) {
    client::testing::BumpersMapShape four;
    four.fourth_bumper = true;
    const fs::path map = written_map(client::testing::bumpers_map(four));
    const fs::path wav = scratch("pops.wav");
    ::testing::internal::CaptureStdout();
    run_bumpers(map, client::effects::bumpers::round_centres, wav);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("[BUMPER] bumper 1 at  6.0 m/s: hit "), std::string::npos) << printed;
    EXPECT_EQ(printed.find("[BUMPER] bumper 4"), std::string::npos) << printed;  // three posts at most
    EXPECT_NE(printed.find("rendered "), std::string::npos) << printed;

    const std::regex hit_line(
        R"(\[BUMPER\] bumper (\d) at +([0-9.]+) m/s: hit ([0-9.]+) s in, closing at +[0-9.]+ m/s, thrown +[0-9.]+ m/s faster, strength [0-9.]+, heard ([0-9.]+), pan ([-+][0-9.]+))");
    const std::vector<std::int16_t> samples = samples_of(wav);
    // Each speed's 500 steps, in order: bumper, speed, then its steps.
    std::size_t checked = 0;
    const std::vector<double> speeds{6.0, 14.0, 25.0};
    for (auto it = std::sregex_iterator(printed.begin(), printed.end(), hit_line);
         it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        const int bumper = std::stoi(m[1]);
        const double speed = std::stod(m[2]);
        const double at = std::stod(m[3]);
        const double pan = std::stod(m[5]);
        const std::size_t run =
            static_cast<std::size_t>(bumper - 1) * 3 +
            static_cast<std::size_t>(std::find(speeds.begin(), speeds.end(), speed) - speeds.begin());
        const std::size_t tick = run * 500 + static_cast<std::size_t>(std::lround(at * 200.0));
        const std::size_t onset = tick * 240;
        // 120 to 400 ms after the onset the ding rings alone.
        const std::size_t from = onset + 48000 * 120 / 1000, length = 8192;
        ASSERT_LE((from + length) * 2, samples.size());
        std::vector<float> left(length), right(length);
        double l2 = 0, r2 = 0;
        for (std::size_t f = 0; f < length; ++f) {
            left[f] = samples[(from + f) * 2] / 32768.0f;
            right[f] = samples[(from + f) * 2 + 1] / 32768.0f;
            l2 += static_cast<double>(left[f]) * left[f];
            r2 += static_cast<double>(right[f]) * right[f];
        }
        const std::vector<double> mono = audio::testing::spectrum(r2 >= l2 ? right : left);
        const std::size_t peak =
            static_cast<std::size_t>(std::max_element(mono.begin() + 1, mono.end()) - mono.begin());
        EXPECT_NEAR(static_cast<double>(peak) * 48000.0 / length, 1568.0, 20.0) << m.str();
        if (l2 > 1e-9) {
            EXPECT_NEAR(std::sqrt(r2 / l2), std::tan((pan + 1.0) * std::numbers::pi / 4.0), 0.03) << m.str();
        }
        ++checked;
    }
    EXPECT_GE(checked, 3u) << printed;
}

TEST(BumperRender, MapsWithoutAReachableBumperAreRefused) {
    client::testing::BumpersMapShape none;
    none.round_bumpers = false;
    const fs::path rail_only = written_map(client::testing::bumpers_map(none));
    const fs::path wav = scratch("none.wav");
    EXPECT_EQ(common::testing::panic_text(
                  [&] { run_bumpers(rail_only, client::effects::bumpers::round_centres, wav); }),
              rail_only.string() + " has no round pinball bumper to render");

    // A road too short for a 14 m run-up.
    client::testing::BumpersMapShape small;
    small.road_half = 9.5f;
    small.rail = false;
    const fs::path cramped = written_map(client::testing::bumpers_map(small));
    ::testing::internal::CaptureStdout();
    const std::string said = common::testing::panic_text(
        [&] { run_bumpers(cramped, client::effects::bumpers::round_centres, wav); });
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "no car met a bumper of " + cramped.string());
    for (const char* line : {"[BUMPER] bumper 1: no level road runs up to it, skipped\n",
                             "[BUMPER] bumper 2: no level road runs up to it, skipped\n",
                             "[BUMPER] bumper 3: no level road runs up to it, skipped\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(wav));
}

}  // namespace bumper_render_test_cases
}  // namespace client::audio::render
