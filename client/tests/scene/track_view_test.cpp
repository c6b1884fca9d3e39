// track_view on test_loop under Xvfb: it ends by itself after the frames
// asked for, writes the last one, says what the load did, and the frame
// shows the track lit and fogged under the sky (the committed golden).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"
#include "common/tests/support/temp_folder.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::scene {
namespace {

namespace fs = std::filesystem;

fs::path track_view_program() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "track_view";
}

struct ViewRun {
    int status = -1;
    std::string log;
};

// A folder of this test process's own: other test programs on the machine
// run track_view at the same time and share the temporary folder. It goes
// when the program ends; a picture that does not match its golden is kept
// beside the test's report.
const fs::path& own_temp() {
    static const common::testing::TempFolder own("track_view_test");
    return own.path();
}

// The program from the source tree's root, its log (standard error) kept.
ViewRun run_track_view(const std::string& arguments) {
    const fs::path log = own_temp() / "track_view.log";
    const std::string command =
        fmt::format("cd '{}' && KELVANE_SSAO_SEED=1 VELARKIN_LOG=info timeout 600 '{}' {} 2>'{}' >/dev/null",
                    common::testing::source_dir(), track_view_program().string(), arguments, log.string());
    ViewRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(log);
    run.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// The PNG's picture as a frame buffer reads it back, rows from the bottom.
std::vector<std::uint8_t> bottom_up(const fs::path& png, std::size_t& width, std::size_t& height) {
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

TEST(TrackView, ShowsTestLoopLitAndFoggedUnderTheSky) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_test_loop.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(
        fmt::format("data/maps/test_loop/map.glb --frames 1 --capture '{}'", capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    for (const char* said :
         {"track model 'test_loop': 5 meshes, 7 marker nodes hidden",
          "energy 3.00, angle 0.57 degrees, penumbra 0.02 m", "pretty mode off",
          // asphalt, grass, and the one red of both walls
          "track model 'test_loop': 4 surfaces in 3 looks and 1 kinds drawn as 1 meshes, 4 meshes emptied",
          // the probes follow the loop in racing_line.json beside the map
          "env probes: 6 along 491.30215 m of racing line in 1 stretches, about 80 m apart, 256 px faces, ",
          // the puddle ahead on the right, drawn
          "water 1: natural box at [35, 0, 40], 16.0 x 12.0 m, 0.6 m deep, surface at 0.30 m"})
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "track_test_loop",
                                                              pixels, width, height));
}

// Pretty mode on test_loop (its `time_of_day` "day"), low over the road's
// edge by the start, against client/tests/golden/track_test_loop_pretty.png:
// the tarmac's grain in front, the infield's grass blades beyond it, the
// walls and the windmill far off. The road, the grass and both walls draw
// with detail, each wall through its own material.
TEST(TrackView, ShowsTestLoopWithSurfaceDetail) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_test_loop_pretty.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(fmt::format(
        "data/maps/test_loop/map.glb --pretty --view -12,0.6,36.5,-9,0,33.5 --frames 1 --capture '{}'",
        capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    for (const char* said :
         {"pretty mode: 4 surfaces drawn with detail, through 4 materials",
          "pretty mode: 0 road paint vertices lifted onto ground drawn with a depth, 0 paint "
          "triangles painted onto grass blades, 0 taken from under belts and pads",
          "no stadium round the map"})
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    EXPECT_EQ(run.log.find("drawn plain"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("pretty mode off"), std::string::npos) << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "track_test_loop_pretty",
                                                              pixels, width, height));
}

// The dome map (client/tests/maps/dome_map.hpp) with clouds and without,
// against client/tests/golden/track_dome.png and track_dome_no_clouds.png:
// the tarmac strip through the grass and two crates on it, fading into the
// fog, under the sky dome with the low sun ahead, raised to 15°, clouds
// drifting across it in the first and a clear sky in the second.
TEST(TrackView, ShowsTheSkyDomeWithAndWithoutClouds) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    struct Case {
        const char* golden;
        const char* options;
    };
    for (const Case c : {Case{"track_dome", ""}, Case{"track_dome_no_clouds", " --no-clouds"}}) {
        SCOPED_TRACE(c.golden);
        const fs::path capture = own_temp() / fmt::format("{}.png", c.golden);
        fs::remove(capture);
        const ViewRun run = run_track_view(fmt::format(
            "client/tests/maps/dome/map.glb --frames 1 --capture '{}'{}", capture.string(), c.options));
        ASSERT_EQ(run.status, 0) << run.log;
        for (const char* said :
             {"track model 'dome': 5 meshes, 3 marker nodes hidden",
              "sky sphere: radius 400 m, centre [10, -270, 5]", "track model 'dome': 2 bodies in 2 pieces",
              // raised from 5° to 15° above the horizon
              "sun: direction [0, -0.25881904, -0.9659258], energy 3.00, angle 0.53 degrees",
              "fog: [0.7, 0.75, 0.8] from 10 m to 300 m, density 0.60"})
            EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
        std::size_t width = 0, height = 0;
        const auto pixels = bottom_up(capture, width, height);
        ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
        EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", c.golden, pixels,
                                                                  width, height));
    }
}

// The blender_road map (client/tests/maps/blender_road_map.hpp) from above
// its start, plain and in pretty mode, against
// client/tests/golden/track_blender_road.png and
// track_blender_road_pretty.png: the grey road and its red kerbs, wound
// facing down in double-sided materials, drawn from above and lit as if they
// faced up, the concrete run-off on the left lit like the road though it came
// without normals, and the grass round them.
TEST(TrackView, ShowsADownwardRoadOfDoubleSidedMaterialsAndASurfaceWithoutNormals) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    struct Case {
        const char* golden;
        const char* options;
        const char* said;
    };
    for (const Case c :
         {Case{"track_blender_road", "", "pretty mode off"},
          Case{"track_blender_road_pretty", " --pretty", "pretty mode: 5 surfaces drawn with detail"}}) {
        SCOPED_TRACE(c.golden);
        const fs::path capture = own_temp() / fmt::format("{}.png", c.golden);
        fs::remove(capture);
        const ViewRun run = run_track_view(fmt::format(
            "client/tests/maps/blender_road/map.glb --view 0,4,-88,6,0,-58 --frames 1 --capture '{}'{}",
            capture.string(), c.options));
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_NE(run.log.find(c.said), std::string::npos) << c.said << "\n" << run.log;
        EXPECT_EQ(run.log.find("drawn unmerged"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("drawn plain"), std::string::npos) << run.log;
        std::size_t width = 0, height = 0;
        const auto pixels = bottom_up(capture, width, height);
        ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
        EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", c.golden, pixels,
                                                                  width, height));
    }
}

// The screens_noon and screens_dusk maps (client/tests/maps/looks_maps.hpp)
// from behind the start, against client/tests/golden/track_screens_noon.png
// and track_screens_dusk.png: the turbo pad's green screen and the belt's
// amber chevrons on the tarmac, their glass mirroring the blue noon sky in
// the one and the orange dusk sky in the other, under the sky dome.
TEST(TrackView, ScreensAndBeltsShowTheSkyAtNoonAndAtDusk) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    for (const char* map : {"screens_noon", "screens_dusk"}) {
        SCOPED_TRACE(map);
        const std::string golden = fmt::format("track_{}", map);
        const fs::path capture = own_temp() / fmt::format("{}.png", golden);
        fs::remove(capture);
        const ViewRun run = run_track_view(
            fmt::format("client/tests/maps/{}/map.glb --view 0,1.6,-24,0.5,0,-14 --frames 1 --capture '{}'",
                        map, capture.string()));
        ASSERT_EQ(run.status, 0) << run.log;
        const std::string said =
            fmt::format("track model '{}': 2 screen materials (belt, pad_screen_turbo)", map);
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
        std::size_t width = 0, height = 0;
        const auto pixels = bottom_up(capture, width, height);
        ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
        EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", golden, pixels,
                                                                  width, height));
    }
}

TEST(TrackView, TurnsTestLoopsWindmillAfterIdleTicks) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_test_loop_t100.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(
        // Seen from above one corner: at rest its blades cross the view
        // diagonally; turned 45° one of them lies across it.
        fmt::format("data/maps/test_loop/map.glb --ticks 100 --view 9,7,-9,0,2,0 --frames 1 --capture '{}'",
                    capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    for (const char* said :
         {"track model 'test_loop': 1 moving parts", "track model 'test_loop': 0 bodies in 0 pieces"})
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "track_test_loop_t100",
                                                              pixels, width, height));
}

TEST(TrackView, ShowsTheScreensOfTheScreensMap) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_screens.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(
        fmt::format("client/tests/maps/screens/map.glb --frames 1 --capture '{}'", capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    for (const char* said : {"track model 'screens': 3 trackside billboards on "
                             "'Signs_shader_dynamic_sign_screen' given their pictures",
                             "track model 'screens': 1 meshes of trackside LED screens joined into one"})
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "track_screens", pixels,
                                                              width, height));

    // The load lists the screen materials it made, by shader name in name
    // order, with their count.
    const std::regex listed("track model 'screens': ([0-9]+) screen materials \\(([^)]*)\\)");
    std::smatch line;
    ASSERT_TRUE(std::regex_search(run.log, line, listed)) << run.log;
    std::vector<std::string> names;
    for (std::size_t at = 0; at <= line[2].str().size();) {
        const std::size_t end = std::min(line[2].str().find(", ", at), line[2].str().size());
        names.push_back(line[2].str().substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(std::to_string(names.size()), line[1].str());
    EXPECT_TRUE(std::ranges::is_sorted(names)) << line[2];
    for (const char* shader : {"belt", "belt_slow", "led_panel", "pad_screen_turbo", "sign_screen"})
        EXPECT_NE(std::ranges::find(names, shader), names.end()) << shader << " in " << line[2];
}

TEST(TrackView, ShowsThePopBumpersAndTheLedWallOfTheBumpersMap) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_bumpers.png";
    fs::remove(capture);
    // From behind the first bumper row: two pop bumpers either side, one
    // ahead, the lettered wall beyond.
    const ViewRun run = run_track_view(
        fmt::format("client/tests/maps/bumpers/map.glb --frames 1 --view 0,1.5,-3.4,0,0.5,5 --capture '{}'",
                    capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    const char* said =
        "track 'bumpers': 3 pinball bumpers drawn as pop bumpers and 1 bouncy rails as LED walls saying "
        "BUMPER";
    EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "bumpers", pixels, width,
                                                              height));
}

TEST(TrackView, ShowsTheWaterMapsPondPoolsAndSea) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_water.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(fmt::format(
        "client/tests/maps/water/map.glb --view 0,7,-12,0,0,6 --frames 1 --capture '{}'", capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    for (const char* said :
         {"water 1: natural box at [-6, -0.45, 4], 8.0 x 6.0 m, 1.0 m deep, surface at 0.05 m",
          "water 2: pool round at [6, -0.55, 4], 6.0 x 6.0 m, 1.2 m deep, surface at 0.05 m",
          "water 3: pool box at [0, -0.45, 12], 5.0 x 5.0 m, 1.0 m deep, surface at 0.05 m"})
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    EXPECT_EQ(run.log.find("so it is drawn natural"), std::string::npos) << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "track_water", pixels,
                                                              width, height));
}

// The moving map 520 ticks into its run, seen from high behind its start
// (left and right swapped: +x is on the left), against
// client/tests/golden/track_moving.png: in the middle the turntable dressed
// as an LED screen, a dark disc of LED dots with a bright yellow ring on it
// and none of its own arrows; on the right the press slammed down 2 m onto
// nothing, only its big red lamp lit on its top (the green one is dark
// while it moves), its small yellow wheel left behind, turned, where the
// map put it above the press's rest; beyond it the blue plate slid aside
// and the brown crate tipping off it; on the left the black gantry with the
// red weight swinging on its rope and the yellow block on its chain; behind
// it the red and yellow turret; in front, the launch pad on the right with
// its two lamp heads lit green and its two bells glowing, and the blue
// flipper bat on the left. Inverted lamps change about 2000 pixels, past
// the check's 0.5 %.
TEST(TrackView, ShowsTheMovingMapsMoversBodiesAndRopes) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_moving.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(
        fmt::format("client/tests/maps/moving/map.glb --ticks 520 --view 0,9,-16,0,1.5,3 --frames 1 "
                    "--capture '{}'",
                    capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    for (const char* said :
         {"track model 'moving': 3 moving parts",
          // the crate, the weight and the block, the turret's ball, the pad
          // and the bat
          "track model 'moving': 6 bodies in 5 pieces",
          // the lamps and the wheel on the press are drawn and collided alike
          "track model 'moving': mover 'Press_mover_stamp' drawn [-11.5, 3.5, -1.5]..[-8.5, 5.7, 1.5], "
          "collided [-11.5, 3.5, -1.5]..[-8.5, 5.7, 1.5], 0.000 m apart",
          "track model 'moving': mover 'TurnTable_mover_spin' drawn [-7, 0.02, -1]..[7, 0.03, 13], "
          "collided [-7, 0.02, -1]..[7, 0.03, 13], 0.000 m apart",
          "track model 'moving': mover 'Gate_mover_holder' drawn [-11, 2.4, 9]..[-9, 2.6, 11], "
          "collided [-11, 2.4, 9]..[-9, 2.6, 11], 0.000 m apart",
          // it turns counter-clockwise seen from above
          "track 'moving': turntable 'TurnTable_mover_spin' drawn as an LED screen 14.0 m across, its "
          "arrows turning -1",
          "2 ropes and chains"})
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "track_moving", pixels,
                                                              width, height));
}

// The swarms map (client/tests/maps/swarms_map.hpp) at 40 s on the life's
// clock after 90 life steps, seen from behind the start looking up into the
// sky (10° up, a 50° field of view), against
// client/tests/golden/life_swarms.png: over the grey tarmac, wire-edged
// glowing pyramids (pink, cyan, violet, amber, white) over the road, two of
// them low over its far end; on the left on the horizon three fishing boats
// (blue, red, yellow) with gulls as specks over them; right of the road, far
// off, the dark cloud of starlings; high up the red biplane towing its
// VELARKIN banner across the view, the geese as specks beyond the white
// pyramid on the right, the two jets at the heads of their contrails and,
// straight across the sky, the airliner's vapour trail. The map lays its
// life out at the distances the kinds keep, so the load moves none of it
// (a moved thing says so at information level).
TEST(TrackView, ShowsTheAmbientLifeOfTheSwarmsMap) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "life_swarms.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(
        fmt::format("client/tests/maps/swarms/map.glb --life-time 40 --life-steps 90 --frames 20 "
                    "--view 0,3.5,-33,0,21.1,67 --fov 50 --capture '{}'",
                    capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    for (const char* said :
         {"track model 'swarms': 1 airliners trail vapour in place of the trails the file built them",
          "murmuration of 600 starlings drawn as 1800 in 1 calls, in 68 m of air round [-200, 150, 1000]",
          "swarms: 1 murmurations of 600 starlings, 1 skeins of geese, 12 hologram pyramids, 1 fleets and 2 "
          "flights in 3 draw calls"})
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    EXPECT_EQ(run.log.find(" from the track, it keeps "), std::string::npos)
        << "the load moved life the map laid out at its distances:\n"
        << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "life_swarms", pixels,
                                                              width, height));
}

// The life map (client/tests/maps/life_map.hpp) at 30 s on the life's
// clock after 60 life steps, against client/tests/golden/life.png: the grey
// tarmac under a pale blue sky with clouds; on the right the red chimney
// with a thin plume of light grey smoke rising from its top and drifting;
// on the left, farther off, a wider plume of white steam; the kite a small
// grey slab circling in the sky over the road's far end; the starlings a
// small dark cloud beside it, moved out to the 900 m they keep; high up,
// the airliner's vapour trail, a thin white line across the sky, where the
// map placed it: its own mesh is no solid for it to keep clear of.
TEST(TrackView, ShowsTheSmokeAndSteamOfTheLifeMap) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "life.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(fmt::format(
        "client/tests/maps/life/map.glb --life-time 30 --life-steps 60 --frames 20 --capture '{}'",
        capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    for (const char* said :
         {"track model 'life': 1 airliners trail vapour in place of the trails the file built them",
          "track model 'life': 2 things of the life round it move, 2 stacks smoke",
          // the probes hang along the racing line beside the map
          "m of racing line in 1 stretches"})
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    EXPECT_EQ(run.log.find("the airliner 'Far_life_airliner' came"), std::string::npos)
        << "the airliner was moved off its own mesh:\n"
        << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture("client/tests/golden", "life", pixels, width, height));
}

TEST(TrackView, RefusesWhatItCannotShow) {
    const ViewRun missing = run_track_view("data/maps/no_such_map/map.glb --frames 2");
    EXPECT_EQ(missing.status, 1) << missing.log;
    const ViewRun usage = run_track_view("--frames 2");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.log.find("track_view: name a map file"), std::string::npos) << usage.log;
    const ViewRun view = run_track_view("data/maps/test_loop/map.glb --view 1,2,3 --frames 2");
    EXPECT_EQ(view.status, 2);
    EXPECT_NE(view.log.find("--view wants six numbers"), std::string::npos) << view.log;
    for (const char* ticks : {"-1", "x", "1000001"}) {
        const ViewRun bad =
            run_track_view(fmt::format("data/maps/test_loop/map.glb --ticks {} --frames 2", ticks));
        EXPECT_EQ(bad.status, 2) << ticks;
        EXPECT_NE(bad.log.find("--ticks wants a whole number from 0 to 1000000"), std::string::npos)
            << bad.log;
    }
    struct LookSteps {
        const char* options;
        const char* refusal;
    };
    const LookSteps look_steps[] = {
        {"--car --style client/tests/styles/flags.json --look-steps -1", "--look-steps wants a whole number"},
        {"--car --style client/tests/styles/flags.json --look-steps x", "--look-steps wants a whole number"},
        {"--car --style client/tests/styles/flags.json --look-steps 100001",
         "--look-steps wants a whole number from 0 to 100000"},
        {"--car --look-steps 10", "--look-steps wants --style"},
        {"--car --style client/tests/styles/flags.json --booster --look-steps 10",
         "--look-steps runs no clock under --booster"},
    };
    for (const LookSteps& c : look_steps) {
        const ViewRun bad =
            run_track_view(fmt::format("data/maps/test_loop/map.glb {} --frames 2", c.options));
        EXPECT_EQ(bad.status, 2) << c.options;
        EXPECT_NE(bad.log.find(c.refusal), std::string::npos) << c.options << "\n" << bad.log;
    }
}

// A look whose decals and tyre brand come from the decal library
// (client/tests/looks/decals.json: a Pirelli tyre wall, Russo One lettering,
// the Velarkin logo) shows offline: the tool names no website, so those
// decals stay unpainted with a warning for each file and the car is drawn.
// Naming none once stopped the painter's thread, and the tool with it.
TEST(TrackView, ShowsALookFromTheDecalLibraryOffline) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_library_look.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(fmt::format(
        "data/maps/test_loop/map.glb --car --style client/tests/looks/decals.json --look-steps 60 "
        "--frames 2 --capture '{}'",
        capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("[PANIC]"), std::string::npos) << run.log;
    for (const char* file : {"the logo 'pirelli'", "the font 'russo_one'", "the logo 'velarkin'"}) {
        const std::string said = fmt::format(
            "decals: {} cannot be fetched, so the decals that need it stay "
            "unpainted this session: this program names no website and "
            "works offline",
            file);
        EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    }
    std::size_t width = 0, height = 0;
    EXPECT_FALSE(bottom_up(capture, width, height).empty()) << "no capture at " << capture;
}

// The fx_surfaces map driven by its skid.txt, seen from above the tarmac
// behind the car, against client/tests/golden/fx_skid.png: brown dirt on
// the left, grey tarmac on the right; two long black arcs, the tread's
// pattern in them, sweeping from the near corner across the tarmac to the
// seam, where the tyres slid; the red car beyond them on the dirt, sliding
// sideways, with a brown cloud of dust over the dirt behind it back to the
// seam and dark flecks of thrown dirt in it (the few puffs of tyre smoke on
// the tarmac are too faint to pick out); the yellow and red turret on the
// verge beyond the dirt, and far off on the right the launch pad with its
// red lamps and two grey smoke plumes.
TEST(TrackView, DrivesTheSkidFromTheTarmacOntoTheDirt) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_fx_skid.png";
    fs::remove(capture);
    // skid.txt is found beside the map.
    const ViewRun run =
        run_track_view(fmt::format("client/tests/maps/fx_surfaces/map.glb --car --drive skid.txt --ticks 800 "
                                   "--view -6,5,-30,3,0,-16 --frames 1 --capture '{}'",
                                   capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    const char* said =
        "track_view: the drive's wheel effects: asphalt: smoke 9, marks 28 m. dirt: dust 108, debris 163, "
        "marks 45 "
        "m. dirt thrown off the treads: 72; 370 puffs, 163 bits and 0 sparks in the air";
    EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "fx_skid", pixels, width,
                                                              height));
}

// The same drive stopped 0.2 s after the launch pad's first shot (2 s after
// the countdown), the pad seen from in front of it and to its right, against
// client/tests/golden/fx_pad_firing.png: the dark steel pad on the grey
// tarmac, the eight steps on its top and both lamp heads on their posts lit
// green; the two grey exhaust bells at its back, a bright orange-white
// flame bursting from each; and the pad's smoke blowing back from them in
// grey plumes that drift off along the road.
TEST(TrackView, ShowsTheLaunchPadFiringWithItsLampsGreenAndItsSmoke) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const fs::path capture = own_temp() / "track_view_fx_pad_firing.png";
    fs::remove(capture);
    const ViewRun run = run_track_view(fmt::format(
        "client/tests/maps/fx_surfaces/map.glb --car --drive client/tests/maps/fx_surfaces/skid.txt "
        "--ticks 680 --view 0,2.5,17,-9,0.5,10 --frames 1 --capture '{}'",
        capture.string()));
    ASSERT_EQ(run.status, 0) << run.log;
    const char* said = "; 140 puffs, 5 bits and 0 sparks in the air";
    EXPECT_NE(run.log.find(said), std::string::npos) << said << "\n" << run.log;
    std::size_t width = 0, height = 0;
    const auto pixels = bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "fx_pad_firing", pixels,
                                                              width, height));
}

// test_loop with one mesh no game can draw (a bone past its skin and past
// what a vertex can name, or a primitive without positions; on a mesh the
// car meets and on decoration), handed to the three programs that read a
// room's track: the room server, track_view and the game hosting it. Each
// stops with status 1 and the same one sentence naming the mesh, where the
// server once started on it and every joiner's model failed.
TEST(TrackView, AMapNoGameCanDrawIsRefusedAlikeByTheServerTrackViewAndHostMode) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    std::ifstream in(fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb",
                     std::ios::binary);
    const std::vector<std::uint8_t> loop((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const std::string bone =
        "primitive 0 names bone 300 for vertex 0 in JOINTS_0, and a vertex's bones are "
        "numbered 0 to 255";
    const std::string bare = "primitive 0 has no POSITION to place its vertices";
    const auto added = [&](game::tests::AddedMesh mesh) {
        return [&loop, mesh] { return game::tests::with_mesh_added(loop, mesh); };
    };
    // What the drawing decodes beyond its meshes: a picture and morph targets.
    const auto edited = [&](std::function<void(game::tests::MapEdit&)> edit) {
        return [&loop, edit] {
            game::tests::MapEdit map(loop);
            edit(map);
            return map.build();
        };
    };
    std::vector<std::uint8_t> junk(2048);
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i);
    struct Case {
        const char* track;
        std::function<std::vector<std::uint8_t>()> craft;
        std::string problem;
    };
    const Case cases[] = {
        {"bone_col", added({"Extra", 4, 6, std::nullopt, 300}), "mesh 'ExtraMesh': " + bone},
        {"bone_deco", added({"Flag_no_col", 4, 6, std::nullopt, 300}), "mesh 'Flag_no_colMesh': " + bone},
        {"bare_col", added({"Extra", 4, 6, std::nullopt, std::nullopt, false}), "mesh 'ExtraMesh': " + bare},
        {"bare_deco", added({"Flag_no_col", 4, 6, std::nullopt, std::nullopt, false}),
         "mesh 'Flag_no_colMesh': " + bare},
        {"junk_picture", edited([&](game::tests::MapEdit& map) { map.add_pictures(junk, 1); }),
         "image 0 'Sail' cannot be decoded: The TGA file is damaged: unknown error."},
        {"many_targets", edited([](game::tests::MapEdit& map) { map.add_morph_targets(65535, 70000); }),
         fmt::format(
             "mesh 'Sail': 70000 morph targets over 65535 vertices need {} MB, and a track may need at "
             "most 128 MB",
             (std::uint64_t{512} * 128 * 18 * 70000 + 999'999) / 1'000'000)},
    };
    client::testing::ScopedHome home;
    const fs::path room = own_temp() / "room";
    const std::map<std::string, std::optional<std::string>> env{
        {"RACING_CONFIG_DIR", home.settings().string()}, {"HOME", home.home().string()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        const std::string relative = fmt::format("data/maps/{}/map.glb", c.track);
        const fs::path map = room / relative;
        fs::create_directories(map.parent_path());
        {
            const std::vector<std::uint8_t> crafted = c.craft();
            std::ofstream(map, std::ios::binary)
                .write(reinterpret_cast<const char*>(crafted.data()),
                       static_cast<std::streamsize>(crafted.size()));
        }
        // Each says the track's refusal with its problem on one log line:
        // the refusal's line break is written escaped, as every line is.
        const auto said_once = [&](const std::string& log, const std::string& source) {
            const std::string refusal =
                fmt::format("track '{}' at {} cannot be used:\\n  - {}\n", c.track, source, c.problem);
            EXPECT_NE(log.find(refusal), std::string::npos) << refusal << "\n" << log;
        };
        client::testing::GameProcess server({"--map", relative, "--port", "0", "--bind", "127.0.0.1"}, room,
                                            env, home.root(),
                                            track_view_program().parent_path() / "velarkin-server");
        EXPECT_EQ(server.wait(), 1) << server.err();
        said_once(server.err(), relative);

        const ViewRun view = run_track_view(fmt::format("'{}' --frames 2", map.string()));
        EXPECT_EQ(view.status, 1) << view.log;
        said_once(view.log, map.string());

        client::testing::GameProcess host(
            {"--no-sound", "--no-update", "--host-map", map.string(), "--host-port", "0"},
            common::testing::source_dir(), env, home.root());
        EXPECT_EQ(host.wait(), 1) << host.err();
        said_once(host.err(), map.string());
    }
}

TEST(TrackView, RefusesADriveItCannotRead) {
    // The one good drive opens the window.
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    const ViewRun carless = run_track_view("data/maps/test_loop/map.glb --drive x.txt --frames 2");
    EXPECT_EQ(carless.status, 2);
    EXPECT_NE(carless.log.find("--drive wants --car"), std::string::npos) << carless.log;
    const ViewRun missing =
        run_track_view("data/maps/test_loop/map.glb --car --drive no_such_drive.txt --ticks 10 --frames 2");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.log.find("track_view: cannot read no_such_drive.txt"), std::string::npos)
        << missing.log;
    struct Case {
        const char* line;
        bool takes;
    };
    // Each third line after a comment and a good line. The drive is read
    // before the window opens, so only the one good case (its numbers at
    // their limits) draws.
    for (const Case c :
         {Case{"5 -32767 0 255 255 255 255", true}, Case{"5 -32768 0 0 0 0 0", false},
          Case{"5 0 256 0 0 0 0", false}, Case{"5 0 0 0 0 0", false}, Case{"5 0 0 0 0 0 0 0", false},
          Case{"-1 0 0 0 0 0 0", false}, Case{"5 0 0 0 0 0 x", false}, Case{"1e3 0 0 0 0 0 0", false},
          Case{"99999999999999999999 0 0 0 0 0 0", false}}) {
        const fs::path drive = own_temp() / "drive.txt";
        {
            std::ofstream out(drive, std::ios::binary);
            out << "# a comment\n240 0 0 0 0 0 0\n" << c.line << "\n";
        }
        const ViewRun run = run_track_view(fmt::format(
            "data/maps/test_loop/map.glb --car --drive '{}' --ticks 400 --frames 2", drive.string()));
        EXPECT_EQ(run.status, c.takes ? 0 : 1) << c.line << "\n" << run.log;
        if (!c.takes) {
            EXPECT_NE(run.log.find(fmt::format("line 3 of {} is not a tick count", drive.string())),
                      std::string::npos)
                << c.line << "\n"
                << run.log;
        }
    }
}

}  // namespace
}  // namespace client::scene
