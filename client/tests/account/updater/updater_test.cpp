// The updater record: its check against the site stand-in, a source build
// that never looks, and what choosing the update row does in each status.
#include <gtest/gtest.h>

#include <unistd.h>

#include "client/account/updater/updater.hpp"
#include "common/panic.hpp"
#include "client/menu/menu.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/account/updater/support/updater_fixture.hpp"

namespace client::account::updater {
namespace {

using namespace test_support;
using client::testing::Reply;
using client::testing::SiteStandIn;

constexpr std::string_view THIS_BUILD = "0123456789ab";

class UpdaterRecord : public UpdaterTest {
protected:
    Updater make_updater(std::uint64_t build_time = 100) {
        Updater u;
        u.site_base = site.website().base();
        u.build_id = std::string(THIS_BUILD);
        u.build_time = build_time;
        u.root = root;
        return u;
    }
    // The one message the thread started last sends.
    desktop::Msg verdict(Updater& u) {
        auto got = messages_until(*u.receiver, [](const desktop::Msg& m) {
            return std::holds_alternative<desktop::msg::Checked>(m) ||
                   std::holds_alternative<desktop::msg::Failed>(m);
        });
        return got.empty() ? desktop::Msg{desktop::msg::Failed{"nothing came"}} : got.back();
    }
    SiteStandIn site;
};

TEST_F(UpdaterRecord, ChecksTheManifestOnceAndSaysWhatItFound) {
    struct Case {
        std::string name;
        Reply reply;
        std::optional<std::string> offered_version;
        std::string fault = {};
    };
    const std::string newer =
        "linux_bytes=52999999\nbuilt_unix=100\nversion=1.4\nhash=fedcba987654\nlinux_sha256=ab\n";
    const std::vector<Case> cases = {
        {"a newer build", {.body = newer}, "1.4"},
        {"this build",
         {.body = "linux_bytes=5\nbuilt_unix=900\nversion=1.3\nhash=0123456789ab\nlinux_sha256=x\n"},
         std::nullopt},
        {"an older build",
         {.body = "linux_bytes=5\nbuilt_unix=99\nversion=1.2\nhash=aaaaaaaaaaaa\nlinux_sha256=x\n"},
         std::nullopt},
        {"no such file", {.status = 404, .body = "gone"}, std::nullopt, "the website answered 404"},
        {"a broken manifest",
         {.body = "linux_bytes=0\n"},
         std::nullopt,
         "the manifest's `linux_bytes` is zero"},
        {"not text",
         {.body = "linux_bytes=5\n\xff\xfe"},
         std::nullopt,
         "reading the manifest: it is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.website().script("GET", "/downloads/manifest.txt", {c.reply});
        const std::size_t asked = site.website().count("GET", "/downloads/manifest.txt");
        Updater u = make_updater();
        u.start_check();
        EXPECT_TRUE(std::holds_alternative<status::Checking>(u.status));
        u.start_check();  // a second call while checking starts nothing
        const desktop::Msg m = verdict(u);
        EXPECT_EQ(site.website().count("GET", "/downloads/manifest.txt"), asked + 1);
        if (c.fault.empty()) {
            ASSERT_TRUE(std::holds_alternative<desktop::msg::Checked>(m));
            const auto& checked = std::get<desktop::msg::Checked>(m);
            ASSERT_EQ(checked.manifest.has_value(), c.offered_version.has_value());
            if (checked.manifest) {
                EXPECT_EQ(checked.manifest->version, *c.offered_version);
            }
        } else {
            ASSERT_TRUE(std::holds_alternative<desktop::msg::Failed>(m));
            EXPECT_EQ(std::get<desktop::msg::Failed>(m).text, c.fault);
        }
    }
}

TEST_F(UpdaterRecord, ASourceBuildLooksForNoNewerOne) {
    site.website().script("GET", "/downloads/manifest.txt",
                          {{.body = "linux_bytes=5\nversion=9\nhash=fedcba987654\nlinux_sha256=x\n"}});
    Updater u = make_updater(0);
    u.start_check();
    EXPECT_TRUE(std::holds_alternative<status::Idle>(u.status));
    EXPECT_FALSE(u.receiver.has_value());
    EXPECT_TRUE(log.has("a source build looks for no newer one"));
    EXPECT_EQ(menu::update_row(shown(u.status)), std::nullopt);
    // Nothing was asked of the website, even a moment later.
    ::usleep(100'000);
    EXPECT_EQ(site.website().count("GET", "/downloads/manifest.txt"), 0u);
    EXPECT_EQ(Updater::make("https://x.test").build_time, VELARKIN_BUILD_TIME);
}

TEST_F(UpdaterRecord, ChoosingTheRowActsOnlyOnAnOfferOrAFailure) {
    const Manifest m{.version = "1.4", .hash = "fedcba987654", .sha256 = "ab", .bytes = 5, .built_unix = 100};
    // Rows that change nothing: no thread starts, the status stays.
    for (const Status& s :
         std::vector<Status>{status::Idle{}, status::Checking{}, status::UpToDate{}, status::SteamOwned{m},
                             status::Downloading{0.5f}, status::Installing{}}) {
        Updater u = make_updater();
        u.offer = m;
        u.status = s;
        u.take_row();
        EXPECT_EQ(u.status.index(), s.index());
        EXPECT_FALSE(u.receiver.has_value()) << s.index();
    }

    // An offer installs: downloading from 0, and a failed download is the
    // failure the thread reports.
    site.website().script("GET", "/downloads/velarkin-linux.zip", {{.status = 404}});
    Updater offered = make_updater();
    offered.offer = m;
    offered.status = status::Offered{m};
    offered.take_row();
    ASSERT_TRUE(std::holds_alternative<status::Downloading>(offered.status));
    EXPECT_EQ(std::get<status::Downloading>(offered.status).share, 0.0f);
    auto got = messages_until(*offered.receiver, [](const desktop::Msg& m) {
        return std::holds_alternative<desktop::msg::Failed>(m);
    });
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::get<desktop::msg::Failed>(got.back()).text, "the website answered 404");

    // A failed install tries the kept offer again.
    Updater again = make_updater();
    again.offer = m;
    again.status = status::Failed{"the website answered 404"};
    again.take_row();
    EXPECT_TRUE(std::holds_alternative<status::Downloading>(again.status));
    EXPECT_TRUE(again.receiver.has_value());

    // A failed check, with no offer kept, checks again from the start.
    site.website().script("GET", "/downloads/manifest.txt", {{.status = 500}});
    Updater recheck = make_updater();
    recheck.status = status::Failed{"the website answered 500"};
    recheck.take_row();
    EXPECT_TRUE(std::holds_alternative<status::Checking>(recheck.status));
    const desktop::Msg m2 = verdict(recheck);
    ASSERT_TRUE(std::holds_alternative<desktop::msg::Failed>(m2));
    EXPECT_EQ(std::get<desktop::msg::Failed>(m2).text, "the website answered 500");

    // Let the install threads end before the stand-in goes.
    messages_until(*again.receiver,
                   [](const desktop::Msg& m) { return std::holds_alternative<desktop::msg::Failed>(m); });
}

TEST_F(UpdaterRecord, AStoreBuildNeverInstalls) {
    const Manifest m{.version = "1.4", .hash = "fedcba987654", .sha256 = "ab", .bytes = 5, .built_unix = 100};
    std::filesystem::create_directories(base / "store" / "bundled");
    // The refusal is a panic. It is caught here, in this process: a forked
    // child would have to take a backtrace of the whole test binary, and a
    // lock another thread held at the fork can keep it waiting for good.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(base / "store");
    std::string refusal;
    Updater u = make_updater();
    {
        common::PanicCatcher catcher;
        u.offer = m;
        u.status = status::Offered{m};
        try {
            u.take_row();
        } catch (const common::PanicCaught& e) {
            refusal = e.what();
        }
    }
    EXPECT_TRUE(store_build());
    std::filesystem::current_path(was);
    EXPECT_EQ(refusal, "a Steam build was about to update itself: Steam owns its install");
    EXPECT_FALSE(u.receiver.has_value()) << "an install thread was started";
    EXPECT_EQ(site.website().count("GET", "/downloads/velarkin-linux.zip"), 0u);
    EXPECT_FALSE(store_build());  // the test's own folder is no store build
}

}  // namespace
}  // namespace client::account::updater
