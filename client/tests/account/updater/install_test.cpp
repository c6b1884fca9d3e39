// The whole install in a child process on a fake install root, whose new
// `velarkin` is a script that notes where and with what it was started:
// the settings written before the relaunch, the same command line, the old
// process ended, and the next start clearing what the update left.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "client/account/updater/relaunch.hpp"
#include "client/account/updater/swap.hpp"
#include "client/account/updater/updater.hpp"
#include "client/settings/game_settings.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/account/updater/support/updater_fixture.hpp"
#include "game/sim/tuning/tuning_file.hpp"

namespace client::account::updater {
namespace {

using namespace test_support;
using client::testing::SiteStandIn;
namespace fs = std::filesystem;

constexpr std::string_view MARKER_SCRIPT =
    "#!/bin/sh\npwd > marker\nfor a in \"$@\"; do echo \"$a\" >> marker; done\n";

class Install : public UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        write_file(root / "velarkin", "#!/bin/sh\necho old\n");
        write_file(root / "data" / "a.txt", "old a");
        write_file(root / "data" / "b.txt", "old b");
        archive = make_zip({file("velarkin/velarkin", std::string(MARKER_SCRIPT), 0755),
                            file("velarkin/data/a.txt", "new a"), file("velarkin/data/b.txt", "new b"),
                            file("velarkin/data/c.txt", "new c")});
    }

    // The game's side in the child: an offer taken, a settings change made
    // 0.1 s before the install ends and not yet written, and the restart
    // once `Installed` arrives. The site is served from the child itself:
    // the child is forked from a process with one thread, so no lock is
    // held by a thread that does not exist in the copy.
    int install_in_child(fs::path settings_folder) {
        SiteStandIn site;
        site.website().script("GET", "/downloads/velarkin-linux.zip",
                              {{.file = std::make_shared<const std::string>(archive)}});
        Updater u;
        u.site_base = site.website().base();
        u.build_id = "0123456789ab";
        u.build_time = 100;
        u.root = root;
        u.offer = manifest_for(archive);
        u.status = status::Offered{*u.offer};
        u.take_row();
        client::settings::GameSettings settings;
        game::sim::tuning::TuningFile tuning{.car = "gt_v10"};
        tuning.physics.push_back({.path = "engine.power", .value = 2.0, .stock = 1.0});
        const auto waited_since = std::chrono::steady_clock::now();
        for (;;) {
            for (desktop::Msg& m : u.take_waiting()) {
                if (auto* failed = std::get_if<desktop::msg::Failed>(&m)) {
                    std::fprintf(stderr, "failed: %s\n", failed->text.c_str());
                    return 5;
                }
                if (auto* installed = std::get_if<desktop::msg::Installed>(&m)) {
                    u.restart(installed->root, [&] {
                        fs::create_directories(settings_folder);
                        if (auto saved = settings.save_to(settings_folder); !saved) {
                            std::fprintf(stderr, "%s\n", saved.error().message.c_str());
                            ::_exit(6);
                        }
                        tuning.save(settings_folder / "tuning.json");
                    });
                    return 7;  // the restart came back
                }
            }
            if (std::chrono::steady_clock::now() - waited_since > std::chrono::seconds(20)) return 8;
            settings.player_name = "Changed";  // 0.1 s or so before the end
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::string archive;
};

TEST_F(Install, AGoodInstallStartsTheNewBuildWithTheSameArguments) {
    const fs::path settings_folder = base / "settings";
    const ChildEnd end = in_child([&] { return install_in_child(settings_folder); });
    ASSERT_EQ(end.status, 0) << end.error;
    EXPECT_NE(end.error.find("[EXIT] the update is installed, the game has started again\n"),
              std::string::npos)
        << end.error;

    // The new build noted where it started and with what.
    std::string marker;
    for (int i = 0; i < 100 && marker.empty(); ++i) {
        marker = read_file(root / "marker");
        if (marker.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string wanted = fs::canonical(root).string() + "\n";
    for (const std::string& a : desktop::own_arguments()) wanted += a + "\n";
    EXPECT_EQ(marker, wanted);

    // What the game held was written before it ended.
    EXPECT_EQ(client::settings::GameSettings::load_from(settings_folder).player_name, "Changed");
    EXPECT_NE(read_file(settings_folder / "tuning.json").find("engine.power"), std::string::npos);

    EXPECT_EQ(read_file(root / "data" / "c.txt"), "new c");
    EXPECT_EQ(read_file(root / ".velarkin-old" / "data" / "a.txt"), "old a");
    EXPECT_FALSE(fs::exists(root / ".velarkin-update"));

    // The next start clears what the update left.
    desktop::clean_up_at_start(root);
    EXPECT_TRUE(
        log.has(fmt::format("removed what the last update left in {}", (root / ".velarkin-old").string())))
        << log.all();
    EXPECT_FALSE(fs::exists(root / ".velarkin-old"));
    EXPECT_EQ(read_file(root / "data" / "a.txt"), "new a");
}

TEST_F(Install, ARenameFailingHalfwayPutsEveryMovedEntryBack) {
    const Snapshot was = snapshot(root);
    const ChildEnd end = in_child([&] {
        // The first new entry put in place after two other renames.
        int renames = 0;
        desktop::set_swap_fault([&](const fs::path& from, const fs::path&) {
            return ++renames >= 3 && from.string().find("/unpacked/") != std::string::npos;
        });
        return install_in_child(base / "settings");
    });
    EXPECT_EQ(end.status, 1) << end.error;
    const std::string putting =
        fmt::format("update: putting {}/", (root / ".velarkin-update" / "unpacked" / "velarkin").string());
    const std::size_t said = end.error.find(putting);
    ASSERT_NE(said, std::string::npos) << end.error;
    EXPECT_NE(end.error.find(fmt::format(" at {}/", root.string()), said), std::string::npos) << end.error;
    EXPECT_NE(end.error.find(": Input/output error", said), std::string::npos) << end.error;
    EXPECT_NE(end.error.find("[PANIC]"), std::string::npos) << end.error;
    // At least one move was made, and taken back, before the stop.
    EXPECT_NE(end.error.find("update: put "), std::string::npos) << end.error;
    EXPECT_EQ(snapshot(root, {".velarkin-update", ".velarkin-old"}), was);
    EXPECT_FALSE(fs::exists(root / "marker"));
    EXPECT_FALSE(fs::exists(base / "settings" / "settings.json"));
}

TEST_F(Install, ARelaunchThatCannotStartIsTheUpdatesFailure) {
    Updater u;
    bool flushed = false;
    u.restart(base / "nowhere", [&] { flushed = true; });
    EXPECT_TRUE(flushed);
    ASSERT_TRUE(std::holds_alternative<status::Failed>(u.status));
    EXPECT_EQ(std::get<status::Failed>(u.status).text,
              fmt::format("starting {} again: No such file or directory",
                          (base / "nowhere" / "velarkin").string()));
    EXPECT_TRUE(log.has(fmt::format("the update failed: {}", std::get<status::Failed>(u.status).text)));
}

}  // namespace
}  // namespace client::account::updater
