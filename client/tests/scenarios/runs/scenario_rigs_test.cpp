// The two scenarios that look at the car and its reflections, played by the
// game as it ships. The mirror box: the ball mirrors every face of the room
// in its place, the white paint leans toward the walls, the check ends at its
// own end before the scenario's ticks run out, and the top view matches its
// golden picture. The car looks: a signed-in driver with a country flag
// wears each of the eight looks at once, flags included, and every look is
// photographed six times.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/site_stand_in.hpp"
#include "client/tests/scenarios/runs/campaign_site.hpp"
#include "client/tests/scenarios/runs/run_support.hpp"
#include "common/tests/support/child_process.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-texture/texture.hpp"

namespace scenario_runs {
namespace {

// How many lines of `output` match `pattern` whole.
std::size_t lines_matching(const std::string& output, const std::string& pattern) {
    const std::regex wanted(pattern);
    std::size_t count = 0;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, wanted)) ++count;
    return count;
}

// A picture the game saved, as a frame buffer reads it back: rows from the
// bottom up.
struct ReadBack {
    std::vector<std::uint8_t> rgba;
    std::size_t width = 0;
    std::size_t height = 0;
};

std::optional<ReadBack> read_back(const fs::path& png) {
    const std::string bytes = read_file(png);
    const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    auto texture = kelvane_texture::Texture::load_from_memory(file, kelvane_texture::TextureImportOptions{});
    if (!texture) return std::nullopt;
    const auto* rectangle = std::get_if<kelvane_texture::texture_kind::Rectangle>(&texture->kind());
    if (rectangle == nullptr || texture->pixel_kind() != kelvane_texture::TexturePixelKind::RGBA8)
        return std::nullopt;
    ReadBack picture{{}, rectangle->width, rectangle->height};
    const std::size_t row = picture.width * 4;
    for (std::size_t y = picture.height; y-- > 0;) {
        const auto from = texture->bytes().begin() + static_cast<std::ptrdiff_t>(y * row);
        picture.rgba.insert(picture.rgba.end(), from, from + static_cast<std::ptrdiff_t>(row));
    }
    return picture;
}

}  // namespace

TEST_F(ScenarioRun, MirrorBox) {
    const Played played{.name = "mirror_box",
                        .where = {"--host-map", "data/maps/mirror_box/map.glb", "--host-port", "0"},
                        // The closed room shows no sky. Its clouds' first drawing, in
                        // software a frame of seconds, would cost the views it falls on.
                        .extra = {"--clouds", "off"},
                        .lines = {},  // judged below: every measured point has a line of its own
                        .status = 0,
                        .environment = {"KELVANE_SSAO_SEED=1"},
                        // Its top view is held to a golden drawn with the sun's shadows.
                        .start = StartSettings::fresh};
    const fs::path results = fresh_results(played.name);
    const common::testing::ChildRun run = game_run(played, results);
    const common::testing::ChildEnd end = common::testing::run_child(run);
    std::cout << "[scenario] mirror_box ended in " << end.wall.count() << " s wall; output in "
              << run.log.string() << "\n";
    EXPECT_FALSE(end.stalled || end.out_of_time) << end.output;
    EXPECT_EQ(end.signal, 0) << end.output;
    EXPECT_EQ(end.status, 0) << end.output;

    // Every measured point passed, and the verdict names them all.
    const std::vector<std::string> lines = verdict_lines(end.output);
    ASSERT_GE(lines.size(), 6u) << end.output;
    for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("[ASSERT:FAIL]")) << line;
    EXPECT_TRUE(
        std::regex_match(lines.front(), std::regex(R"(\[TEST\] Loading scenario: mirror_box \(.*\))")));
    EXPECT_EQ(lines[1], "[ASSERT:PASS] Connected: true");
    EXPECT_EQ(
        lines_matching(end.output, R"(\[ASSERT:PASS\] the car's white paint leans toward the wall each )"
                                   R"(side faces: toward RED \(game \+X, RED\) and away from CYAN .*)"),
        1u);
    std::smatch summary;
    ASSERT_TRUE(
        std::regex_search(end.output, summary,
                          std::regex(R"(\[ASSERT:PASS\] MirrorBall: 8 of 8 poses read\. (\d+) of (\d+) )"
                                     R"(points seen directly and (\d+) of (\d+) points mirrored in the )"
                                     R"(ball showed the colour expected, and the white paint leaned)")))
        << end.output;
    EXPECT_EQ(summary[1].str(), summary[2].str());
    EXPECT_EQ(summary[3].str(), summary[4].str());
    EXPECT_EQ(lines_matching(end.output, R"(\[ASSERT:PASS\] camera .*, seen directly at pixel .*)"),
              std::stoul(summary[2].str()));
    EXPECT_EQ(
        lines_matching(end.output, R"(\[ASSERT:PASS\] camera .*, mirrored in the ball \(the capture.s .*)"),
        std::stoul(summary[4].str()));
    EXPECT_EQ(lines[lines.size() - 3], "[ASSERT:PASS] NoDivergence: diverged=false");
    EXPECT_EQ(lines[lines.size() - 2], "[RESULT] PASS");
    EXPECT_EQ(lines.back(), "[TEST] mirror_box PASSED");

    // Judged when the check ended, before the scenario's 12,000 ticks and
    // the 240 of grace ran out.
    const auto tick =
        first_capture(end.output, R"(mirror check done [0-9.]+ s after hanging the ball, at tick (\d+))");
    ASSERT_TRUE(tick.has_value()) << end.output;
    EXPECT_LT(std::stoul(*tick), 12'240u);

    // The eight views, each marked, and the top view as its golden shows it.
    const fs::path debug = results / "debug";
    for (int view = 1; view <= 8; ++view) {
        const std::string name = "mirror_pose_" + std::to_string(view) + ".png";
        EXPECT_TRUE(fs::is_regular_file(debug / name)) << name;
        EXPECT_EQ(lines_matching(end.output, R"(\[SCREENSHOT\] .*/)" + name), 1u) << name;
    }
    const auto top = read_back(debug / "mirror_top.png");
    ASSERT_TRUE(top.has_value()) << "mirror_top.png was not saved as an RGBA picture";
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "mirror_top", top->rgba,
                                                              top->width, top->height));
}

TEST_F(ScenarioRun, CarLooks) {
    // A driver signed in with a flag of a known country: the car flies it
    // where a look asks for a flag, and the check wants it there. The
    // website serves the decal logos and fonts a player's game downloads.
    CampaignSite site(std::vector<ServedTrack>{});
    client::testing::ServiceStandIn& records = site.stand_in().records();
    records.script("GET", "/api/game/settings",
                   {{.body = R"({"settings":"{}","updated_at":0,"flag":"se"})"}});
    records.script("POST", "/api/game/settings", {{.body = R"({"flag":"se"})"}});
    const fs::path library = fs::path(VELARKIN_SOURCE_DIR) / "tools/decals/library";
    for (const char* folder : {"game/data/decals/logo_files", "game/data/decals/fonts"})
        site.serve_files(library / fs::path(folder).lexically_relative("game"), std::string("/") + folder);

    const fs::path results = fresh_results("car_looks");
    Played played{"car_looks",
                  {"--host-map", "data/maps/test_loop/map.glb", "--host-port", "0"},
                  {"--camera", "orbit"},
                  {R"(\[TEST\] Loading scenario: car_looks \(.*\))", R"(\[ASSERT:PASS\] Connected: true)",
                   R"(\[ASSERT:PASS\] CarLooksLive: 8 looks, every one worn at once)",
                   R"(\[ASSERT:PASS\] NoDivergence: diverged=false)", R"(\[RESULT\] PASS)",
                   R"(\[TEST\] car_looks PASSED)"}};
    // In a game folder of its own, which the songs and decals it downloads
    // go into, with the map it hosts.
    const common::testing::ChildRun run = site.game_run(played, results);
    fs::create_directories(run.folder / "data/maps");
    fs::copy(fs::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop", run.folder / "data/maps/test_loop",
             fs::copy_options::recursive);
    const common::testing::ChildEnd end = common::testing::run_child(run);
    check_end(played, run, end);
    std::error_code ignored;
    fs::remove_all(run.folder, ignored);

    // Six photographs of each look, and the flagged looks drawn with the
    // driver's flags: "chrome" both sides, "chameleon" one.
    EXPECT_EQ(lines_matching(end.output, R"(\[SCREENSHOT\] .*/looks_[a-z]+[^/]*)"), 48u) << end.output;
    EXPECT_NE(end.output.find("car looks walk: chrome drawn as "), std::string::npos) << end.output;
    EXPECT_TRUE(std::regex_search(end.output, std::regex(R"(car looks walk: chrome drawn as .*flags: 2 )")))
        << end.output;
    EXPECT_TRUE(
        std::regex_search(end.output, std::regex(R"(car looks walk: chameleon drawn as .*flags: 1 )")))
        << end.output;
}

}  // namespace scenario_runs
