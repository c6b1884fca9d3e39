// The car on test_loop under Xvfb, through track_view --car: the frame shows
// a painted car on its wheels at the start, and with a style of two big
// flags, the flags flying on their masts at its rear after two seconds of
// 1/60 s frames, and from behind its tail with the lamps lit and the booster
// burning, with glowing underglow tubes, wearing painted patterns, and with
// a carbon wing and blue fenders of its own (the committed goldens).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-texture/texture.hpp"

namespace {

namespace fs = std::filesystem;

// The PNG's picture as a frame buffer reads it back, rows from the bottom.
std::vector<std::uint8_t> car_frame_bottom_up(const fs::path& png, std::size_t& width, std::size_t& height) {
    std::ifstream in(png, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto texture = kelvane_texture::Texture::load_from_memory(bytes, {});
    if (!texture) return {};
    const auto* rectangle = std::get_if<kelvane_texture::texture_kind::Rectangle>(&texture->kind());
    if (rectangle == nullptr) return {};
    width = rectangle->width;
    height = rectangle->height;
    const std::size_t row = width * 4;
    std::vector<std::uint8_t> out(row * height);
    const auto level = texture->bytes();
    for (std::size_t y = 0; y < height; ++y)
        std::copy_n(level.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row), row,
                    out.begin() + static_cast<std::ptrdiff_t>(y * row));
    return out;
}

// Runs track_view on test_loop with `options` and compares its last frame with the golden.
void shows_golden(const std::string& options, const std::string& golden) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "track_view";
    // Names of this process's own: other test programs run track_view beside it.
    const fs::path capture = fs::path(::testing::TempDir()) / fmt::format("{}_{}.png", golden, ::getpid());
    const fs::path log =
        fs::path(::testing::TempDir()) / fmt::format("{}_view_test_{}.log", golden, ::getpid());
    fs::remove(capture);
    const std::string command = fmt::format(
        "cd '{}' && KELVANE_SSAO_SEED=1 timeout 600 '{}' data/maps/test_loop/map.glb {} "
        "--capture '{}' 2>'{}' >/dev/null",
        common::testing::source_dir(), program.string(), options, capture.string(), log.string());
    const int raw = std::system(command.c_str());
    std::ifstream said(log);
    const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text;
    std::size_t width = 0, height = 0;
    const auto pixels = car_frame_bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture("client/tests/golden", golden, pixels, width, height));
}

TEST(CarView, TheStockCarStandsOnTestLoop) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    shows_golden("--car --frames 1", "car_test_loop");
}

TEST(CarView, TwoFlagsFlyAtTheRear) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    // Two seconds of the look clock, 120 frames of 1/60 s, the flags' cloth
    // stepped through every one of them; only the last is drawn.
    shows_golden("--car --style client/tests/styles/flags.json --look-steps 119 --frames 1", "car_flags");
}

}  // namespace

// From straight behind, launching: five shift lights counted up, the brake
// lights lit beside the digits and a flame from each of the two bells.
TEST(CarView, TheTailShowsItsLampsAndTheBoosterBurning) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    shows_golden("--car --from-behind --booster --frames 1", "car_tail");
}

// Painted patterns seen close from ahead and to the left: stock flames
// burning yellow to red back from the nose over a black lower band with a
// white pinstripe along its top; camouflage blotches in a darker shade of a
// green body; small white checks on chameleon paint, which turns blue where
// the body turns away from the eye. The car stands on test_loop's start at
// (-20, 0.5, 40), its nose toward +x.
TEST(CarView, PatternsArePaintedOnTheBody) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const std::vector<std::string> styles = {"pattern_flames", "pattern_camo", "pattern_checker_chameleon"};
    for (const std::string& style : styles) {
        SCOPED_TRACE(style);
        shows_golden(fmt::format("--car --style client/tests/styles/{}.json "
                                 "--view -17,1.5,37,-20.3,0.45,40 --fov 40 --frames 1",
                                 style),
                     "car_" + style);
    }
}

// A style with tubes: the rear run of the glowing ring under the tail.
TEST(CarView, TheUnderglowTubesGlowUnderTheTail) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    shows_golden("--car --style client/tests/styles/underglow.json --from-behind --frames 1",
                 "car_underglow");
}

// The car's own trim choices from behind and to its left: grooved tyres with
// their three grooves and the cut outer ribs, a wing of bare carbon without
// the body's paint, and blue fenders over each wheel's bodywork on a white
// body.
TEST(CarView, TheWingAndTheFendersWearTheirOwnTrim) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    shows_golden(
        "--car --style client/tests/styles/carbon_wing_blue_fenders.json "
        "--view -22.8,1.2,37.0,-20.4,0.45,39.8 --fov 40 --frames 1",
        "car_carbon_wing_blue_fenders");
}
