// One install attempt against the site stand-in, on a fake install root:
// the archive's size and digest checked before anything is unpacked, and
// archives made to attack the unpacking refused with the install untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <random>

#include <fmt/format.h>

#include "client/account/updater/download.hpp"
#include "client/account/updater/relaunch.hpp"
#include "client/account/updater/unpack.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/account/updater/support/updater_fixture.hpp"

namespace client::account::updater::desktop {
namespace {

using namespace test_support;
using client::testing::SiteStandIn;
namespace fs = std::filesystem;

constexpr std::string_view ARCHIVE_PATH = "/downloads/velarkin-linux.zip";

std::string noise(std::size_t bytes) {
    std::mt19937 random(7);
    std::string out(bytes, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

class InstallAttempt : public UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        write_file(root / "velarkin", "#!/bin/sh\necho old\n");
        write_file(root / "data" / "track.txt", "old track");
        before = snapshot(base);
    }
    void serve(const std::string& bytes) {
        site.website().script("GET", std::string(ARCHIVE_PATH),
                              {{.file = std::make_shared<const std::string>(bytes)}});
    }
    // One attempt; the messages it sent.
    std::expected<void, std::string> attempt(const Manifest& offer, const UnpackLimits& limits = {}) {
        auto [sender, receiver] = kelvane_core::sync::unbounded_channel<Msg>();
        auto result = download_and_install(site.website().base(), offer, sender, root, limits);
        sent.clear();
        while (auto m = receiver.try_recv()) sent.push_back(std::move(*m));
        return result;
    }
    std::size_t count_sent(std::size_t index) const {
        return static_cast<std::size_t>(
            std::count_if(sent.begin(), sent.end(), [&](const Msg& m) { return m.index() == index; }));
    }
    // Everything but the scratch folder is as it was.
    void expect_untouched() { EXPECT_EQ(snapshot(base, {}), with_scratch(before)); }
    Snapshot with_scratch(Snapshot s) {
        for (const auto& [path, what] : snapshot(base))
            if (path.starts_with("install/.velarkin-update")) s[path] = what;
        return s;
    }

    SiteStandIn site;
    Snapshot before;
    std::vector<Msg> sent;
};

constexpr std::size_t PROGRESS = 1, DOWNLOADED = 2;

TEST_F(InstallAttempt, TrustsTheDownloadOnlyAtTheManifestsSizeAndDigest) {
    // Under a million bytes: no progress at all, then the checks pass.
    const std::string short_body = noise(999'999);
    serve(short_body);
    auto result = attempt(manifest_for(short_body));
    EXPECT_EQ(result.error(), "reading the download: Not a zip archive");
    EXPECT_EQ(count_sent(PROGRESS), 0u);
    EXPECT_EQ(count_sent(DOWNLOADED), 1u);

    // A byte too few: the digest is not compared.
    const std::string long_body = noise(1'000'000);
    serve(short_body);
    result = attempt(manifest_for(long_body));
    EXPECT_EQ(result.error(), "the download is 999999 bytes and the manifest says 1000000");
    EXPECT_EQ(count_sent(DOWNLOADED), 0u);

    // A byte too many, or sixteen million: the body is read no further than
    // the manifest's size, and nothing past it is written.
    for (const std::size_t served : {std::size_t{1'000'000}, std::size_t{16'000'000}}) {
        serve(noise(served));
        result = attempt(manifest_for(short_body));
        EXPECT_EQ(result.error(), "the download is more than the 999999 bytes the manifest says");
        EXPECT_EQ(count_sent(DOWNLOADED), 0u);
        EXPECT_LE(fs::file_size(root / ".velarkin-update" / "payload.zip"), 999'999u);
    }
    // A million bytes as the manifest says: one progress report, at the
    // whole share, before the digest is compared.
    serve(long_body);
    Manifest whole = manifest_for(long_body);
    const std::string long_digest = whole.sha256;
    whole.sha256 = manifest_for(short_body).sha256;
    result = attempt(whole);
    EXPECT_EQ(result.error(),
              fmt::format("the download hashes to {} and the manifest says {}", long_digest, whole.sha256));
    ASSERT_EQ(count_sent(PROGRESS), 1u);
    EXPECT_EQ(std::get<msg::Progress>(sent.front()).share, 1.0f);

    // The right size with another digest (here the right one in upper case).
    serve(short_body);
    Manifest shouting = manifest_for(short_body);
    const std::string right = shouting.sha256;
    std::transform(shouting.sha256.begin(), shouting.sha256.end(), shouting.sha256.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    result = attempt(shouting);
    EXPECT_EQ(result.error(),
              fmt::format("the download hashes to {} and the manifest says {}", right, shouting.sha256));
    EXPECT_EQ(count_sent(DOWNLOADED), 0u);
    EXPECT_EQ(read_file(root / ".velarkin-update" / "payload.zip"), short_body);
    expect_untouched();
}

TEST_F(InstallAttempt, ClearsAStaleScratchFolderAndReportsAMissingArchive) {
    write_file(root / ".velarkin-update" / "payload.zip", "half an archive");
    write_file(root / ".velarkin-update" / "unpacked" / "velarkin" / "old.txt", "half a build");
    site.website().script("GET", std::string(ARCHIVE_PATH), {{.status = 404}});
    const auto result = attempt(manifest_for("x"));
    EXPECT_EQ(result.error(), "the website answered 404");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(fs::is_directory(root / ".velarkin-update"));
    EXPECT_TRUE(fs::is_empty(root / ".velarkin-update"));
}

TEST_F(InstallAttempt, ArchivesMadeToEscapeAreRefusedWithTheInstallUntouched) {
    const std::string inside = "velarkin/velarkin";
    const std::string script = "#!/bin/sh\necho new\n";
    struct Case {
        std::string name;
        std::string archive;
        std::string fault;
        UnpackLimits limits = {};
    };
    const std::string absolute = (outside / "abs").string();
    std::vector<ZipEntry> many;
    for (int i = 0; i < 4; ++i) many.push_back(file(fmt::format("velarkin/f{}", i), "x"));
    const std::vector<Case> cases = {
        {"a climbing name", make_zip({file("../x", "escaped")}),
         "unpacking the download: the entry ../x leads out of the unpack folder"},
        {"a name from the root", make_zip({file(absolute, "escaped")}),
         fmt::format("unpacking the download: the entry {} leads out of the unpack folder", absolute)},
        {"a name that climbs later", make_zip({file("a/../../x", "escaped")}),
         "unpacking the download: the entry a/../../x leads out of the unpack folder"},
        {"an entry through a link made before",
         make_zip({folder("velarkin/sub/"), link("velarkin/l", "sub"), file("velarkin/l/f", "through")}),
         "unpacking the download: the entry velarkin/l/f runs through the link velarkin/l"},
        {"a link named velarkin", make_zip({link("velarkin", "."), file("velarkin/velarkin", script)}),
         "unpacking the download: the link velarkin leads out of the build"},
        {"a link to the root", make_zip({file(inside, script), link("velarkin/data", "/")}),
         "unpacking the download: the link velarkin/data leads out of the build"},
        {"a link out of the tree",
         make_zip({file(inside, script), link("velarkin/data", "../../../outside")}),
         "unpacking the download: the link velarkin/data leads out of the build"},
        {"a link climbing after a name", make_zip({file(inside, script), link("velarkin/a/l", "b/../..")}),
         "unpacking the download: the link velarkin/a/l leads out of the build"},
        {"a link outside the build", make_zip({file(inside, script), link("other", "velarkin")}),
         "unpacking the download: the link other leads out of the build"},
        {"an empty archive", empty_zip(), "the download has no `velarkin` folder in it"},
        {"another top folder", make_zip({file("game/velarkin", script)}),
         "the download has no `velarkin` folder in it"},
        {"a bad CRC",
         with_byte_changed(make_zip({{.name = inside, .content = script, .store = true}}), "echo new"),
         "unpacking the download: velarkin/velarkin: CRC error"},
        {"the encryption bit",
         with_encryption_bit(make_zip({{.name = inside, .content = script, .store = true}})),
         "unpacking the download: the entry velarkin/velarkin is encrypted"},
        {"a bomb",
         make_zip({file(inside, std::string(3 << 20, '\0'))}),
         "unpacking the download: the archive unpacks to more than 1048576 bytes",
         {.bytes = 1 << 20}},
        {"too many entries",
         make_zip(many),
         "unpacking the download: the archive holds 4 entries, more than the 3 a build may have",
         {.entries = 3}},
        {"no archive at all", "this is no zip", "reading the download: Not a zip archive"},
        {"an archive cut short", make_zip({file(inside, script)}).substr(0, 40),
         "reading the download: Not a zip archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.archive);
        const auto result = attempt(manifest_for(c.archive), c.limits);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.fault);
        expect_untouched();
        EXPECT_FALSE(fs::exists(root / ".velarkin-update" / "x"));
        EXPECT_FALSE(fs::exists(root / ".velarkin-old"));
    }
}

// A download libzip cannot open leaves no file open behind it: a player
// offered broken downloads again and again never runs out of descriptors.
TEST_F(UpdaterTest, AnArchiveThatDoesNotOpenIsClosedAsAGoodOneIs) {
    const auto open_files = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    const std::string good = make_zip({file("velarkin/velarkin", "#!/bin/sh\n", 0755)});
    const std::pair<const char*, std::string> archives[] = {
        {"no archive at all", "this is no zip"},
        {"an archive cut short", good.substr(0, 40)},
        {"a directory that disagrees with its entries", with_byte_changed(good, "velarkin/velarkin")},
        {"a good archive", good},
    };
    for (const auto& [what, bytes] : archives) {
        SCOPED_TRACE(what);
        write_file(base / "download.zip", bytes);
        const std::size_t before = open_files();
        for (int i = 0; i < 20; ++i) {
            fs::remove_all(base / "unpacked");
            fs::create_directories(base / "unpacked");
            (void)desktop::unpack(base / "download.zip", base / "unpacked");
        }
        EXPECT_EQ(open_files(), before);
    }
}

TEST_F(InstallAttempt, AGoodArchiveIsSwappedIntoPlace) {
    const std::string script = "#!/bin/sh\necho new\n";
    const std::string archive = make_zip({
        folder("velarkin/"),
        file("velarkin/velarkin", script, 04777),
        file("velarkin/data/track.txt", "new track"),
        file("velarkin/data/./sub/../notes.txt", "read only", 0444),
        link("velarkin/data/current", "track.txt"),
        file("velarkin/plain.txt", "no mode"),
    });
    serve(archive);
    const auto result = attempt(manifest_for(archive));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(count_sent(DOWNLOADED), 1u);
    EXPECT_EQ(read_file(root / "velarkin"), script);
    EXPECT_EQ(read_file(root / "data" / "track.txt"), "new track");
    EXPECT_EQ(read_file(root / "data" / "notes.txt"), "read only");
    EXPECT_FALSE(fs::exists(root / "data" / "sub"));
    EXPECT_EQ(fs::read_symlink(root / "data" / "current"), "track.txt");
    EXPECT_EQ(read_file(root / ".velarkin-old" / "velarkin"), "#!/bin/sh\necho old\n");
    EXPECT_EQ(read_file(root / ".velarkin-old" / "data" / "track.txt"), "old track");
    EXPECT_FALSE(fs::exists(root / ".velarkin-update"));
    const auto mode = [&](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(root / "velarkin"), 0755u);  // no set-id bits, no writing for others
    EXPECT_EQ(mode(root / "data" / "notes.txt"), 0444u);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode(root / "plain.txt"), 0666u & ~mask);
    EXPECT_EQ(snapshot(outside), (Snapshot{{"home.txt", "the player's own file"}}));
}

}  // namespace
}  // namespace client::account::updater::desktop
