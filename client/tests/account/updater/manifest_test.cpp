// The download manifest read line by line, the offer test against this
// build, and the root menu's update row in each status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/account/updater/manifest.hpp"
#include "client/account/updater/status.hpp"
#include "client/menu/menu.hpp"

namespace client::account::updater {
namespace {

constexpr std::string_view GOOD =
    "linux_bytes=52999999\nbuilt_unix=1700000000\nversion=1.4\nhash=fedcba987654\nlinux_sha256=ab12\n";

TEST(UpdateManifest, ReadsItsFiveKeysAndRefusesByTheFirstFault) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<Manifest> read;
        std::string fault = {};
    };
    const Manifest good{"1.4", "fedcba987654", "ab12", 52999999, 1700000000};
    const std::vector<Case> cases = {
        {"all five", std::string(GOOD), good},
        {"carriage returns",
         "linux_bytes=52999999\r\nbuilt_unix=1700000000\r\nversion=1.4\r\nhash=fedcba987654\r\n"
         "linux_sha256=ab12\r\n",
         good},
        {"other lines and blanks ignored, first of a key counts",
         "# "
         "notes\n\nwindows_bytes=9\nlinux_bytes=52999999\nlinux_bytes=1\nbuilt_unix=1700000000\nversion=1.4\n"
         "hash=fedcba987654\nhash=other\nlinux_sha256=ab12",
         good},
        {"a plus sign", "linux_bytes=+5\nversion=v\nhash=h\nlinux_sha256=s\n", Manifest{"v", "h", "s", 5, 0}},
        {"values keep their blanks and later =",
         "linux_bytes=5\nversion= 1.4 beta=2\nhash=h\nlinux_sha256=s\n",
         Manifest{" 1.4 beta=2", "h", "s", 5, 0}},
        {"empty version and hash", "linux_bytes=5\nversion=\nhash=\nlinux_sha256=\n",
         Manifest{"", "", "", 5, 0}},
        {"a blank before = is part of the key", "linux_bytes=5\nversion=v\nhash =x\nlinux_sha256=s\n",
         std::nullopt, "the manifest has no `hash`"},
        {"a blank after =", "linux_bytes= 5\nversion=v\nhash=h\nlinux_sha256=s\n", std::nullopt,
         "the manifest's `linux_bytes` is not a number: invalid digit found in string"},
        {"zero bytes, all else right", "linux_bytes=0\nbuilt_unix=1\nversion=v\nhash=h\nlinux_sha256=s\n",
         std::nullopt, "the manifest's `linux_bytes` is zero"},
        {"no bytes", "version=v\nhash=h\nlinux_sha256=s\n", std::nullopt,
         "the manifest has no `linux_bytes`"},
        {"empty bytes", "linux_bytes=\nversion=v\n", std::nullopt,
         "the manifest's `linux_bytes` is not a number: cannot parse integer from empty string"},
        {"a lone plus", "linux_bytes=+\n", std::nullopt,
         "the manifest's `linux_bytes` is not a number: invalid digit found in string"},
        {"a minus", "linux_bytes=-5\n", std::nullopt,
         "the manifest's `linux_bytes` is not a number: invalid digit found in string"},
        {"the largest number", "linux_bytes=18446744073709551615\nversion=v\nhash=h\nlinux_sha256=s\n",
         Manifest{"v", "h", "s", UINT64_MAX, 0}},
        {"one more", "linux_bytes=18446744073709551616\n", std::nullopt,
         "the manifest's `linux_bytes` is not a number: number too large to fit in target type"},
        {"a bad build time", "linux_bytes=5\nbuilt_unix=soon\nversion=v\n", std::nullopt,
         "the manifest's `built_unix` is not a number: invalid digit found in string"},
        {"no version", "linux_bytes=5\nhash=h\nlinux_sha256=s\n", std::nullopt,
         "the manifest has no `version`"},
        {"no digest", "linux_bytes=5\nversion=v\nhash=h\n", std::nullopt,
         "the manifest has no `linux_sha256`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = parse_manifest(c.text);
        if (c.read) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, *c.read);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.fault);
        }
    }
    EXPECT_EQ(manifest_field("a=1\nb==2\n", "b"), "=2");
    EXPECT_EQ(manifest_field("a=1\n", "c"), std::nullopt);
}

TEST(UpdateManifest, OffersAnotherBuildThatIsNotOlder) {
    const std::string_view id = "0123456789ab";
    struct Case {
        std::string name;
        std::string hash;
        std::uint64_t built_unix;
        std::uint64_t build_time;
        bool offered;
    };
    for (const Case& c : std::vector<Case>{
             {"this build, whatever its time", "0123456789ab", 999, 100, false},
             {"another build of the same time", "fedcba987654", 100, 100, true},
             {"a later one", "fedcba987654", 101, 100, true},
             {"an older one", "fedcba987654", 99, 100, false},
             {"no hash is never offered", "", 999, 100, false},
             {"letter case counts", "0123456789AB", 100, 100, true},
             {"no build time, to a source build", "fedcba987654", 0, 0, true},
             {"no build time, to a released build", "fedcba987654", 0, 100, false},
         }) {
        const Manifest m{
            .version = "1.4", .hash = c.hash, .sha256 = "", .bytes = 1, .built_unix = c.built_unix};
        EXPECT_EQ(offered(m, id, c.build_time), c.offered) << c.name;
    }
}

TEST(UpdateRow, ShowsEachStatusInTheMenusWords) {
    const Manifest m{.version = "1.4", .hash = "h", .sha256 = "s", .bytes = 52'999'999, .built_unix = 1};
    struct Case {
        Status status;
        std::optional<std::string> label;
        std::string value = {};
        std::string help = {};
        bool takes = false;
    };
    for (const Case& c : std::vector<Case>{
             {status::Idle{}, std::nullopt},
             {status::Checking{}, std::nullopt},
             {status::UpToDate{}, std::nullopt},
             {status::Offered{m}, "Update", "to 1.4, 52 MB", "A new version of Velarkin is out.", true},
             {status::SteamOwned{m}, "A new version is out", "restart Steam to update",
              "A new version is out. Restart Steam to update."},
             {status::Downloading{0.996f}, "Downloading the update", "100 percent",
              "A new version of Velarkin is out."},
             {status::Downloading{0.004f}, "Downloading the update", "0 percent",
              "A new version of Velarkin is out."},
             {status::Downloading{0.5f}, "Downloading the update", "50 percent",
              "A new version of Velarkin is out."},
             {status::Installing{}, "Installing the update", "",
              "Don't close the game while the update installs."},
             {status::Failed{"the website answered 404"}, "The update failed", "try again",
              "The update failed: the website answered 404.", true},
         }) {
        const auto row = menu::update_row(shown(c.status));
        SCOPED_TRACE(c.status.index());
        ASSERT_EQ(row.has_value(), c.label.has_value());
        if (!row) continue;
        EXPECT_EQ(row->label, *c.label);
        EXPECT_EQ(row->value, c.value);
        EXPECT_EQ(row->help, c.help);
        EXPECT_EQ(row->takes, c.takes);
    }
}

}  // namespace
}  // namespace client::account::updater
