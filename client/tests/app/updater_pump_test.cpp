// The self-updater's pump: reports handled in order into the status with
// their log lines, the install started only in the main menu with nothing
// waiting to upload, and the relaunch only once the settings are on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/app/game.hpp"
#include "client/app/relaunch.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::app {
namespace {

namespace status = account::updater::status;
namespace desktop = account::updater::desktop;
namespace msg = account::updater::desktop::msg;
using account::updater::Manifest;
using account::updater::Updater;

constexpr std::string_view THIS_BUILD = "0123456789ab";

struct Logged {
    common::log::Level level;
    std::string text;
    bool operator==(const Logged&) const = default;
};

struct LogLines {
    std::vector<Logged> lines;
    LogLines() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level level, std::string_view message, void* user) {
                static_cast<LogLines*>(user)->lines.push_back({level, std::string(message)});
            },
            this);
    }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view text) const {
        for (const Logged& l : lines)
            if (l.text == text) return true;
        return false;
    }
};

Manifest release() {
    return Manifest{.version = "1.4",
                    .hash = "fedcba987654",
                    .sha256 = std::string(64, 'a'),
                    .bytes = 52'000'000,
                    .built_unix = 200};
}

// An updater whose report channel the test writes.
struct FakeReports {
    desktop::MsgSender sender;
    Updater updater;

    FakeReports() : FakeReports(kelvane_core::sync::unbounded_channel<desktop::Msg>()) {}
    explicit FakeReports(std::pair<desktop::MsgSender, desktop::MsgReceiver> channel)
        : sender(std::move(channel.first)) {
        updater.receiver = std::move(channel.second);
        updater.build_id = std::string(THIS_BUILD);
        updater.build_time = 100;
        updater.status = status::Checking{};
    }
    void send(std::vector<desktop::Msg> reports) {
        for (desktop::Msg& m : reports) ASSERT_TRUE(sender.send(std::move(m)));
    }
};

using common::log::Level;

TEST(UpdaterPumpReports, EachReportSetsTheStatusInArrivalOrder) {
    const std::string offered =
        fmt::format("a newer build is published: 1.4 (hash fedcba987654), this game is {}", THIS_BUILD);
    struct Case {
        std::string name;
        std::vector<desktop::Msg> reports;
        bool store;
        account::updater::Status after;
        std::optional<Manifest> offer;
        std::vector<Logged> log;
    };
    const std::vector<Case> cases{
        {"no release",
         {msg::Checked{}},
         false,
         status::UpToDate{},
         std::nullopt,
         {{Level::info, fmt::format("this is the published build ({})", THIS_BUILD)}}},
        {"a release",
         {msg::Checked{release()}},
         false,
         status::Offered{release()},
         release(),
         {{Level::info, offered}}},
        {"a release to a store build",
         {msg::Checked{release()}},
         true,
         status::SteamOwned{release()},
         std::nullopt,
         {{Level::info, offered}, {Level::info, "this is a Steam build, so Steam installs the new one"}}},
        {"the last progress counts",
         {msg::Checked{release()}, msg::Progress{0.25f}, msg::Progress{0.5f}},
         false,
         status::Downloading{0.5f},
         release(),
         {{Level::info, offered}}},
        {"downloaded",
         {msg::Progress{1.0f}, msg::Downloaded{}},
         false,
         status::Installing{},
         std::nullopt,
         {}},
        {"a failure after progress",
         {msg::Progress{0.3f}, msg::Failed{"the download stalled"}},
         false,
         status::Failed{"the download stalled"},
         std::nullopt,
         {{Level::warn, "the update failed: the download stalled"}}},
        {"progress after a failure",
         {msg::Failed{"x"}, msg::Progress{0.75f}},
         false,
         status::Downloading{0.75f},
         std::nullopt,
         {{Level::warn, "the update failed: x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        FakeReports fake;
        fake.send(c.reports);
        EXPECT_EQ(fake.updater.take_reports(c.store), std::nullopt);
        EXPECT_EQ(fake.updater.status.index(), c.after.index());
        if (auto* d = std::get_if<status::Downloading>(&fake.updater.status)) {
            EXPECT_EQ(d->share, std::get<status::Downloading>(c.after).share);
        }
        if (auto* o = std::get_if<status::Offered>(&fake.updater.status)) {
            EXPECT_EQ(o->manifest, std::get<status::Offered>(c.after).manifest);
        }
        if (auto* s = std::get_if<status::SteamOwned>(&fake.updater.status)) {
            EXPECT_EQ(s->manifest, std::get<status::SteamOwned>(c.after).manifest);
        }
        if (auto* f = std::get_if<status::Failed>(&fake.updater.status)) {
            EXPECT_EQ(f->text, std::get<status::Failed>(c.after).text);
        }
        EXPECT_EQ(fake.updater.offer, c.offer);
        EXPECT_EQ(log.lines, c.log);
        // Nothing is left for the next step.
        EXPECT_FALSE(fake.updater.receiver->try_recv().has_value());
    }
}

TEST(UpdaterPumpReports, AFinishedInstallHandsBackItsRootAndLeavesTheRestWaiting) {
    FakeReports fake;
    fake.send(
        {msg::Progress{1.0f}, msg::Downloaded{}, msg::Installed{"/opt/velarkin"}, msg::Failed{"later"}});
    EXPECT_EQ(fake.updater.take_reports(false), std::filesystem::path("/opt/velarkin"));
    EXPECT_TRUE(std::holds_alternative<status::Installing>(fake.updater.status));
    EXPECT_EQ(fake.updater.take_reports(false), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<status::Failed>(fake.updater.status));
    // No channel: nothing to do.
    Updater idle;
    EXPECT_EQ(idle.take_reports(false), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<status::Idle>(idle.status));
}

TEST(UpdaterPumpReports, OnlyAnOfferInstallsAndOnlyWhenAllowed) {
    for (const bool may : {false, true}) {
        SCOPED_TRACE(may);
        LogLines log;
        FakeReports fake;
        fake.updater.status = status::SteamOwned{release()};
        fake.updater.install_when_idle(may);
        EXPECT_TRUE(std::holds_alternative<status::SteamOwned>(fake.updater.status));
        fake.updater.status = status::UpToDate{};
        fake.updater.install_when_idle(may);
        EXPECT_TRUE(std::holds_alternative<status::UpToDate>(fake.updater.status));
        EXPECT_TRUE(log.lines.empty());
    }
}

// --- the pump as the game runs it ---

struct Relaunched {
    std::filesystem::path root;
    std::string settings_on_disk;
    bool settings_dirty = true;
    std::string tuning_on_disk;
};

class UpdaterPump : public ::testing::Test {
protected:
    UpdaterPump() {
        config.no_update = true;
        GameHooks hooks;
        hooks.monotonic = clock.reader();
        hooks.exit_process = [](int) { FAIL() << "the game ended"; };
        hooks.relaunch = [this](const std::filesystem::path& root) {
            relaunched.push_back({root, settings_text(), game->saving.dirty, tuning_text()});
            return std::string("the test starts nothing");
        };
        game = Game::create(config, std::nullopt, std::move(hooks));
        auto [sender, receiver] = kelvane_core::sync::unbounded_channel<desktop::Msg>();
        reports.emplace(std::move(sender));
        game->account_records.updater.receiver = std::move(receiver);
        game->account_records.updater.build_id = std::string(THIS_BUILD);
        game->account_records.updater.status = status::Checking{};
        // An install that starts fails at once, in a folder of the test's.
        game->account_records.updater.site_base = "http://127.0.0.1:1";
        game->account_records.updater.root = home.root() / "install";
        std::filesystem::create_directories(*game->account_records.updater.root);
    }
    std::string settings_text() const {
        std::ifstream in(home.settings() / "settings.json");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string tuning_text() const {
        std::ifstream in(game->tuning.overrides.path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void send(desktop::Msg m) { ASSERT_TRUE(reports->send(std::move(m))); }
    bool installing() const {
        return std::holds_alternative<status::Downloading>(game->account_records.updater.status);
    }
    // As the update step pumps it.
    void pump() {
        Game& g = *game;
        check_updater(g.account_records, g.state, g.session, g.saving, g.settings, g.room_link, g.menus,
                      Now{g.now}, g.tuning, g.sound, g.hooks);
    }
    // The install thread's end, so that nothing writes in the test's folder
    // once it is gone: a refused connection fails at once.
    void wait_for_the_install_to_fail() {
        for (int i = 0; i < 2000; ++i) {
            pump();
            if (std::holds_alternative<status::Failed>(game->account_records.updater.status)) return;
            ::usleep(10'000);
        }
        FAIL() << "the install neither failed nor moved for 20 s";
    }

    client::testing::ScopedHome home;
    client::testing::ManualClock clock;
    ClientConfig config;
    client::testing::FakeTrackFiles files;
    std::optional<desktop::MsgSender> reports;
    std::unique_ptr<Game> game;
    std::vector<Relaunched> relaunched;
};

TEST_F(UpdaterPump, AnOfferWhileRacingInstallsOnlyBackInTheMenu) {
    LogLines log;
    game->state = GameState::Playing;
    game->session.emplace();
    send(msg::Checked{release()});
    pump();
    EXPECT_TRUE(std::holds_alternative<status::Offered>(game->account_records.updater.status));
    pump();
    EXPECT_FALSE(installing());
    // Paused over the track: still the player's own run.
    game->state = GameState::MainMenu;
    pump();
    EXPECT_FALSE(installing());
    EXPECT_FALSE(log.has("a newer build is published: installing it"));
    // Only the backdrop behind the menu.
    game->session->backdrop.on = true;
    pump();
    EXPECT_TRUE(installing());
    EXPECT_TRUE(log.has("a newer build is published: installing it"));
    wait_for_the_install_to_fail();
}

TEST_F(UpdaterPump, ARunWaitingToUploadHoldsTheInstallBack) {
    client::account::Submission run;
    run.track = "first-light";
    game->account_records.account.runs.push_back(std::move(run));
    send(msg::Checked{release()});
    for (int i = 0; i < 3; ++i) pump();
    EXPECT_TRUE(std::holds_alternative<status::Offered>(game->account_records.updater.status));
    game->account_records.account.runs.clear();
    pump();
    EXPECT_TRUE(installing());
    wait_for_the_install_to_fail();
}

TEST_F(UpdaterPump, AStoreBuildOnlyShowsTheOffer) {
    struct InFolder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit InFolder(const std::filesystem::path& to) { std::filesystem::current_path(to); }
        ~InFolder() { std::filesystem::current_path(before); }
    } in_folder(home.root());
    std::filesystem::create_directories(home.root() / "bundled");
    LogLines log;
    send(msg::Checked{release()});
    for (int i = 0; i < 3; ++i) pump();
    EXPECT_TRUE(std::holds_alternative<status::SteamOwned>(game->account_records.updater.status));
    EXPECT_EQ(game->account_records.updater.offer, std::nullopt);
    EXPECT_TRUE(log.has("this is a Steam build, so Steam installs the new one"));
    EXPECT_FALSE(log.has("a newer build is published: installing it"));
}

TEST_F(UpdaterPump, InstalledRelaunchesOnlyWithTheSettingsOnDisk) {
    LogLines log;
    const std::string before = settings_text();
    game->settings.player_name = "Relaunched Racer";
    game->saving.changed(game->settings, game->menus.status_line, game->now);
    // A knob moved a moment ago: its save is not due yet when the build lands.
    ASSERT_FALSE(game->tuning.overrides.path.empty());
    game->sound.sound_tune.music_speed_db += 1.5f;
    game->tuning.overrides.changed(static_cast<float>(game->now));
    send(msg::Progress{0.5f});
    pump();
    EXPECT_TRUE(relaunched.empty());
    send(msg::Downloaded{});
    send(msg::Installed{home.root() / "install"});
    pump();
    ASSERT_EQ(relaunched.size(), 1u);
    EXPECT_EQ(relaunched[0].root, home.root() / "install");
    EXPECT_NE(relaunched[0].settings_on_disk, before);
    EXPECT_NE(relaunched[0].settings_on_disk.find("Relaunched Racer"), std::string::npos);
    EXPECT_FALSE(relaunched[0].settings_dirty);
    EXPECT_NE(relaunched[0].tuning_on_disk.find("music_speed_db"), std::string::npos)
        << "tuning.json as the relaunch found it: " << relaunched[0].tuning_on_disk;
    EXPECT_FALSE(game->tuning.overrides.pending);
    // A relaunch that could not start is the update's failure.
    ASSERT_TRUE(std::holds_alternative<status::Failed>(game->account_records.updater.status));
    EXPECT_EQ(std::get<status::Failed>(game->account_records.updater.status).text, "the test starts nothing");
    EXPECT_TRUE(log.has("the update failed: the test starts nothing"));
}

}  // namespace
}  // namespace client::app
