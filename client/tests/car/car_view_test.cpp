// The car on test_loop under Xvfb, through track_view --car: the frame shows
// a painted car on its wheels at the start, and with a style of two big
// flags, the flags flying on their masts at its rear after two seconds of
// 1/60 s frames, and from behind its tail with the lamps lit and the booster
// burning, with glowing underglow tubes, wearing painted patterns, and with
// a carbon wing and blue fenders of its own; close on its tyres' treads, at
// rest and rolling, on a front rim at rest and spinning, and leaning over
// against a barrier, its tail's digits read (the committed goldens).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/tests/support/source_dir.hpp"
#include "common/tests/support/temp_folder.hpp"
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

// A rectangle of the frame, in pixels from its top left corner.
struct Patch {
    std::size_t x = 0, y = 0, width = 0, height = 0;
};

// The pixels of `patch` out of a bottom-up frame `width` pixels wide and
// `height` high, rows from the bottom as the frame holds them.
std::vector<std::uint8_t> patch_of(const std::vector<std::uint8_t>& frame, std::size_t width,
                                   std::size_t height, Patch patch) {
    std::vector<std::uint8_t> out;
    if (patch.x + patch.width > width || patch.y + patch.height > height) return out;
    out.reserve(patch.width * patch.height * 4);
    const std::size_t bottom = height - patch.y - patch.height;
    for (std::size_t row = bottom; row < bottom + patch.height; ++row) {
        const auto from = frame.begin() + static_cast<std::ptrdiff_t>((row * width + patch.x) * 4);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(patch.width * 4));
    }
    return out;
}

// Runs track_view on test_loop with `options` and compares its last frame
// with the golden. With a `tail` patch, that patch of the frame (the digits
// on the car's tail) is also compared on its own with the golden
// <golden>_tail: a bar missing from a digit is a few pixels, far under what
// the whole frame's check lets pass, but not under the patch's.
void shows_golden(const std::string& options, const std::string& golden, std::optional<Patch> tail = {}) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "track_view";
    // A folder of this run's own (other test programs run track_view beside
    // it), gone with its picture and log when the check is done.
    const common::testing::TempFolder folder("car_view_test");
    const fs::path capture = folder / (golden + ".png");
    const fs::path log = folder / (golden + ".log");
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
    if (!tail) return;
    const auto digits = patch_of(pixels, width, height, *tail);
    ASSERT_FALSE(digits.empty()) << "the tail's patch lies outside the " << width << " x " << height
                                 << " frame";
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", golden + "_tail", digits,
                                                              tail->width, tail->height));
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

// The front left tyre seen close from ahead of it and low, filling a third of
// the frame, under the track's own sun and sky: grooved, three grooves round
// the tread whose walls catch the light and short cuts across its outer
// ribs; chevron, bars bent into a V across the whole tread, their edges lit
// on one side and dark on the other. Each is cut into the rubber (its
// normal and roughness), not painted on it.
TEST(CarView, EachTreadIsCutIntoTheRubberSeenClose) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    for (const std::string tread : {"grooved", "chevron"}) {
        SCOPED_TRACE(tread);
        shows_golden(fmt::format("--car --style client/tests/styles/tread_{}.json "
                                 "--view -17.0,0.35,38.2,-18.6,0.3,39.3 --fov 28 --frames 1",
                                 tread),
                     "car_tread_" + tread);
    }
}

// The car rolling away from the chase camera at about 60 km/h, 0.6 s after
// the countdown of client/tests/car/launch.txt, seen as the player's chase
// view sees it (4.6 m behind, 1.8 m up, 78°): the grooved rear tyres dull,
// their grooves round the tread drawn as lines down them; the slick ones
// darker and smooth, with the sky's sheen on their polished rubber. The
// digits on the tail read 067, every bar of each digit there (the grooved
// car's tail compared on its own as well).
TEST(CarView, ARollingTreadShowsAsTheSheenOfItsRubber) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    for (const std::string tread : {"grooved", "slick"}) {
        SCOPED_TRACE(tread);
        shows_golden(fmt::format("--car --style client/tests/styles/tread_{}.json "
                                 "--drive client/tests/car/launch.txt --ticks 540 "
                                 "--view -12.24,1.99,40,-2.24,0.9,40 --fov 78 --frames 1",
                                 tread),
                     "car_rolling_" + tread,
                     tread == "grooved" ? std::optional<Patch>(Patch{296, 253, 48, 24}) : std::nullopt);
    }
}

// The car running up the barrier on the right of the start's straight,
// driven there by client/tests/car/into_the_wall.txt, leaning over by about
// 14 degrees at 17 km/h, seen from where the chase view stands (4.6 m
// behind it and 1.8 m up, 78 degrees) in a 640 x 360 frame. Its tail reads
// 017 aslant: the 0 with both its right bars, the 7 whole beside the
// housing's edge.
TEST(CarView, TheDigitsOfALeaningCarKeepTheirBars) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    shows_golden(
        "--car --drive client/tests/car/into_the_wall.txt --ticks 600 "
        "--view -9.13,2.203,40.698,-2.826,1.103,48.461 --fov 78 --frames 1",
        "car_leaning", Patch{286, 270, 48, 28});
}

// The stock car's front left rim seen from its side, the same rim at rest on
// the start after the countdown of client/tests/car/launch.txt and 1.5 s
// later at about 60 km/h, from the same place beside it: at rest its
// red spokes stand sharp; spinning, the spokes are gone into an even red
// half-tone veil over the rim, the suspension showing through it, and the
// tyre's tread is smeared smooth round it.
TEST(CarView, TheFrontRimBlursWhenItSpins) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    struct Case {
        const char* golden;
        int ticks;
        float car_x;  // where the drive left the car along the start
    };
    for (const Case c : {Case{"car_rim_at_rest", 240, -20.0f}, Case{"car_rim_spinning", 540, -7.64f}}) {
        SCOPED_TRACE(c.golden);
        shows_golden(fmt::format("--car --drive client/tests/car/launch.txt --ticks {} "
                                 "--view {:.2f},0.45,36.8,{:.2f},0.33,39.2 --fov 28 --frames 1",
                                 c.ticks, c.car_x + 1.7f, c.car_x + 1.4f),
                     c.golden);
    }
}
