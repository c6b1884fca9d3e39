// Screenshots: the player's file names from the shared clock, its folder
// from the home variables, the save thread's turning and its refusals, one
// shot for several presses, the notice line; the debug shot's names, its
// warning and its stops; the scene frame read back as an upright picture.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "client/app/game.hpp"
#include "client/app/screenshot.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "common/tests/support/panic_text.hpp"
#include "kelvane-texture/picture/picture.hpp"

namespace client::app {
namespace screenshot_test {

namespace fs = std::filesystem;

struct ShotLog {
    std::vector<std::pair<common::log::Level, std::string>> lines;
    ShotLog() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level level, std::string_view message, void* user) {
                static_cast<ShotLog*>(user)->lines.emplace_back(level, std::string(message));
            },
            this);
    }
    ~ShotLog() { common::log::set_test_sink(nullptr, nullptr); }
};

fs::path scratch() {
    const fs::path dir =
        fs::temp_directory_path() /
        ("velarkin-shots-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    return dir;
}

std::vector<std::uint8_t> slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two rows of two pixels read back bottom first: the bottom row red and
// green, the top row blue and white.
const std::vector<std::uint8_t> BOTTOM_FIRST{255, 0, 0,   255, 0,   255, 0,   255,
                                             0,   0, 255, 255, 255, 255, 255, 255};
const std::vector<std::uint8_t> TOP_FIRST{0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};

TEST(PlayerScreenshot, NamedByTheSharedClockInUtc) {
    struct Case {
        std::uint64_t ms;
        std::string name;
    };
    const std::vector<Case> cases{
        {1'936'000'000'000, "Velarkin 2031-05-08 09-46-40 UTC.png"},
        {1'936'000'000'999, "Velarkin 2031-05-08 09-46-40 UTC.png"},  // the same second, the same file
        {0, "Velarkin 1970-01-01 00-00-00 UTC.png"},
        {951'868'799'000, "Velarkin 2000-02-29 23-59-59 UTC.png"},
        {253'402'300'799'000, "Velarkin 9999-12-31 23-59-59 UTC.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(client::app::player_shot_name(c.ms), c.name) << c.ms;
}

TEST(PlayerScreenshot, TheFolderIsUnderTheHome) {
    struct Case {
        std::optional<std::string> home, profile;
        fs::path folder;
    };
    const std::vector<Case> cases{
        {"/home/ada", "C:/Users/ada", "/home/ada/Pictures/Screenshots"},
        {std::nullopt, "/profiles/ada", "/profiles/ada/Pictures/Screenshots"},
        {std::nullopt, std::nullopt, "Pictures/Screenshots"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client::app::player_shot_folder(c.home, c.profile), c.folder) << c.folder;
    EXPECT_TRUE(client::app::player_shot_folder(std::nullopt, std::nullopt).is_relative());
}

TEST(PlayerScreenshot, TheSaveThreadTurnsTheRowsAndRefusesAShortFrame) {
    EXPECT_EQ(client::app::rows_turned(BOTTOM_FIRST, 2), TOP_FIRST);
    // Bytes past the last whole row are dropped; no width, no rows.
    std::vector<std::uint8_t> ragged = BOTTOM_FIRST;
    ragged.insert(ragged.end(), {9, 9, 9});
    EXPECT_EQ(client::app::rows_turned(ragged, 2), TOP_FIRST);
    EXPECT_TRUE(client::app::rows_turned(BOTTOM_FIRST, 0).empty());

    const fs::path root = scratch();
    client::app::SaveJob job{BOTTOM_FIRST, 2, 2, root / "Pictures" / "Screenshots", {}};
    job.file = job.folder / "Velarkin 2031-05-08 09-46-40 UTC.png";
    ASSERT_TRUE(client::app::save_player_shot(job));
    EXPECT_EQ(slurp(job.file), *client::app::png_of(ScenePicture{TOP_FIRST, 2, 2}));

    struct Refused {
        std::vector<std::uint8_t> pixels;
        std::uint32_t width, height;
    };
    // One whole row and a part of another, and a frame that claims more rows.
    const std::vector<Refused> refused{
        {ragged, 2, 3}, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 2}, {{}, 3, 0xFFFFFFFF}};
    for (const Refused& r : refused) {
        client::app::SaveJob short_job{r.pixels, r.width, r.height, root / "short", root / "short" / "s.png"};
        auto saved = client::app::save_player_shot(short_job);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().message, "the frame is not its size");
        EXPECT_TRUE(fs::is_directory(root / "short"));
        EXPECT_FALSE(fs::exists(short_job.file));
    }

    // No width gives no rows, and a picture of no width is not written.
    EXPECT_FALSE(client::app::save_player_shot(
        client::app::SaveJob{{}, 0, 5, root / "short", root / "short" / "s.png"}));
    EXPECT_FALSE(fs::exists(root / "short" / "s.png"));

    // The thread's lines: an error naming the file, or the file saved.
    ShotLog log;
    std::ofstream(root / "plain") << "x";
    client::app::save_and_log(
        client::app::SaveJob{BOTTOM_FIRST, 2, 2, root / "plain" / "in", root / "plain" / "in" / "a.png"});
    client::app::save_and_log(job);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].first, common::log::Level::error);
    EXPECT_TRUE(log.lines[0].second.starts_with("screenshot not saved to " +
                                                (root / "plain/in/a.png").string() + ": "))
        << log.lines[0].second;
    EXPECT_EQ(log.lines[1].first, common::log::Level::info);
    EXPECT_EQ(log.lines[1].second, "screenshot saved: " + job.file.string());
    fs::remove_all(root);
}

TEST(PlayerScreenshot, SeveralPressesBeforeAFrameGiveOneShot) {
    bool wanted = false, requested = false;
    std::optional<kelvane_impl::renderer::CapturedFrame> captured;
    EXPECT_FALSE(client::app::take_captured_frame(wanted, requested, captured));
    EXPECT_FALSE(requested);  // nothing asked, nothing requested

    wanted = true;  // the key, pressed three times
    for (int step = 0; step < 3; ++step)
        EXPECT_FALSE(client::app::take_captured_frame(wanted, requested, captured));
    EXPECT_TRUE(requested);
    EXPECT_TRUE(wanted);

    // The renderer draws with the request on and keeps the frame.
    requested = false;
    captured = kelvane_impl::renderer::CapturedFrame{BOTTOM_FIRST, 2, 2};
    const auto taken = client::app::take_captured_frame(wanted, requested, captured);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken->pixels, BOTTOM_FIRST);
    EXPECT_FALSE(wanted);
    EXPECT_FALSE(captured);
    EXPECT_FALSE(client::app::take_captured_frame(wanted, requested, captured));
    EXPECT_FALSE(requested);
}

TEST(PlayerScreenshot, TheNoticeNamesTheFolderForThreeSeconds) {
    client::testing::ScopedHome home;
    ClientConfig config;
    config.no_update = true;
    auto game = Game::create(config, std::nullopt);
    game->now = 12.5;
    const kelvane_impl::renderer::CapturedFrame frame{BOTTOM_FIRST, 2, 2};

    // Without a session the message is dropped; the job is the same.
    const client::app::SaveJob alone = client::app::hand_over(
        game->session ? &game->session->notices : nullptr, game->now, frame, 1'936'000'000'000);
    const fs::path folder = home.home() / "Pictures" / "Screenshots";
    EXPECT_EQ(alone.folder, folder);
    EXPECT_EQ(alone.file, folder / "Velarkin 2031-05-08 09-46-40 UTC.png");
    EXPECT_EQ(alone.pixels, BOTTOM_FIRST);

    game->session = session::Session{};
    game->session->notices.color = std::array<std::uint8_t, 4>{1, 2, 3, 4};
    (void)client::app::hand_over(game->session ? &game->session->notices : nullptr, game->now, frame,
                                 1'936'000'000'000);
    EXPECT_EQ(game->session->notices.text, "Screenshot saved to " + folder.string());
    EXPECT_DOUBLE_EQ(game->session->notices.until, 15.5);
    EXPECT_FALSE(game->session->notices.color);
}

TEST(DebugScreenshot, NamesCountFromOneWithThreeDigitsAtLeast) {
    struct Case {
        std::optional<std::string> name;
        std::uint32_t count;
        std::string file;
    };
    const std::vector<Case> cases{{std::nullopt, 1, "shot_001.png"},
                                  {"manual", 2, "manual_002.png"},
                                  {"mirror_ball", 42, "mirror_ball_042.png"},
                                  {std::nullopt, 1000, "shot_1000.png"}};
    for (const Case& c : cases) EXPECT_EQ(client::app::debug_shot_name(c.name, c.count), c.file) << c.file;
}

TEST(DebugScreenshot, WritesAnnouncesAndCounts) {
    const fs::path root = scratch();
    const fs::path folder = root / "debug" / "out";
    std::uint32_t count = 0;
    ShotLog log;

    // No picture: a warning, no file, the count stays.
    EXPECT_FALSE(client::app::write_debug_shot(std::nullopt, folder, count, std::nullopt));
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, common::log::Level::warn);
    EXPECT_EQ(log.lines[0].second, "screenshot: could not read the frame");
    EXPECT_FALSE(fs::exists(folder));

    const ScenePicture picture{TOP_FIRST, 2, 2};
    ::testing::internal::CaptureStdout();
    const auto first = client::app::write_debug_shot(picture, folder, count, std::nullopt);
    const auto second = client::app::write_debug_shot(picture, folder, count, "manual");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, folder / "shot_001.png");
    EXPECT_EQ(*second, folder / "manual_002.png");
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out, "[SCREENSHOT] " + first->string() + "\n[SCREENSHOT] " + second->string() + "\n");
    EXPECT_EQ(slurp(*first), *client::app::png_of(picture));

    // A folder that cannot be made stops the program, before the count moves.
    std::ofstream(root / "plain") << "x";
    const fs::path blocked = root / "plain" / "debug";
    const std::string stop =
        common::testing::panic_text([&] { client::app::write_debug_shot(picture, blocked, count, {}); });
    EXPECT_TRUE(stop.starts_with("cannot create " + blocked.string() + ": ")) << stop;
    EXPECT_EQ(count, 2u);

    // A file that cannot be written stops it too, and an older one stays whole.
    fs::create_directories(folder / "shot_003.png" / "in the way");
    const std::string unwritten =
        common::testing::panic_text([&] { client::app::write_debug_shot(picture, folder, count, {}); });
    EXPECT_TRUE(unwritten.starts_with("cannot save screenshot " + (folder / "shot_003.png").string() + ": "))
        << unwritten;
    fs::remove_all(root);
}

TEST(DebugScreenshot, TheIntervalShootsOnTheFirstUpdateThatLongAfterTheLast) {
    struct Case {
        float interval;
        double now;
        double last;
        bool due;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases{
        {0.0f, 100.0, 0.0, false}, {-1.0f, 100.0, 0.0, false}, {nan, 100.0, 0.0, false},
        {2.0f, 1.99, 0.0, false},  {2.0f, 2.0, 0.0, true},     {2.0f, 5.0, 3.5, false},
        {2.0f, 5.5, 3.5, true},    {0.5f, 7.25, 6.5, true},    {2.0f, 1e6, 1e6 - 1.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client::app::interval_shot_due(c.interval, c.now, c.last), c.due)
            << c.interval << " s at " << c.now << " after " << c.last;

    // Through the game: a shot is tried at 2 s and 4 s of running time (with
    // no scene drawn here, each only warns), and the time of the last is kept.
    client::testing::ScopedHome home;
    ClientConfig config;
    config.no_update = true;
    config.screenshot_interval = 2.0f;
    config.debug_output_dir = (home.root() / "debug").string();
    auto game = Game::create(config, std::nullopt);
    kelvane_impl::engine::GraphicsContext graphics;
    ShotLog log;
    std::vector<double> tried;
    for (const double t : {0.5, 1.9, 2.0, 3.0, 3.99, 4.0, 4.1}) {
        game->now = t;
        const std::size_t before = log.lines.size();
        game->screenshots.interval(graphics, game->scene, game->config.debug_output_dir,
                                   game->config.screenshot_interval, game->now);
        if (log.lines.size() > before) tried.push_back(t);
    }
    EXPECT_EQ(tried, (std::vector<double>{2.0, 4.0}));
    EXPECT_DOUBLE_EQ(game->screenshots.last_interval_shot, 4.0);
    EXPECT_EQ(game->screenshots.shot_count, 0u);
    EXPECT_FALSE(fs::exists(home.root() / "debug"));
}

TEST(DebugScreenshot, TheReadBackTurnsUprightWithOpaqueAlpha) {
    // RGBA with its alpha dropped, RGB, and one grey byte a texel.
    std::vector<std::uint8_t> faded = BOTTOM_FIRST;
    for (std::size_t i = 3; i < faded.size(); i += 4) faded[i] = 7;
    auto rgba = client::app::picture_of_read_back(faded, 2, 2);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->rgba, TOP_FIRST);
    EXPECT_EQ(rgba->width, 2u);

    const std::vector<std::uint8_t> rgb{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(client::app::picture_of_read_back(rgb, 2, 2)->rgba,
              (std::vector<std::uint8_t>{7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}));
    const std::vector<std::uint8_t> grey{10, 20, 30, 40};
    EXPECT_EQ(
        client::app::picture_of_read_back(grey, 2, 2)->rgba,
        (std::vector<std::uint8_t>{30, 30, 30, 255, 40, 40, 40, 255, 10, 10, 10, 255, 20, 20, 20, 255}));
    // Fewer bytes than texels is no picture of the frame.
    EXPECT_FALSE(client::app::picture_of_read_back(std::vector<std::uint8_t>{1, 2, 3}, 2, 2));
}

}  // namespace screenshot_test
}  // namespace client::app
