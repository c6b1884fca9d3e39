#include "client/content/kept_file.hpp"

#include <gtest/gtest.h>

#include "client/content/disk_io.hpp"
#include "client/tests/content/track_store_support.hpp"
#include "kelvane-core/task/task_pool.hpp"

namespace client::content {
namespace {

using content::track_files::KeptFile;
using content_tests::InFolder;
using content_tests::read_file;
using content_tests::TempFolder;
using content_tests::write_file;
using track_store_tests::EnvGuard;
using track_store_tests::SharedLog;
namespace fs = std::filesystem;

const std::string kept_song_rel = "data/music/song_01.ogg";
const std::string kept_song_path = "/data/music/song_01.ogg";

std::string kept_hex(const std::string& text) {
    return sha_hex(game::track::sha256(track_store_tests::bytes_of(text)));
}

std::string kept_message(const KeptFile& k) {
    if (const auto* u = std::get_if<KeptFile::Unavailable>(&k.value)) return "unavailable: " + u->message;
    if (const auto* w = std::get_if<KeptFile::Wrong>(&k.value)) return "wrong: " + w->message;
    return "bytes";
}

std::optional<std::string> kept_bytes(const KeptFile& k) {
    if (const auto* b = std::get_if<KeptFile::Bytes>(&k.value)) return track_store_tests::text_of(b->bytes);
    return std::nullopt;
}

TEST(KeptFile, AGoodCopyCostsNothingAndAnotherBuildIsFetchedOver) {
    TempFolder work;
    InFolder in(work.path());
    testing::SiteStandIn site;
    const std::string song = "the song as built";
    const std::string address = site.website().base() + kept_song_path;
    site.website().script("GET", kept_song_path, {{.body = song}});

    {
        write_file(kept_song_rel, song);
        SharedLog log;
        EXPECT_EQ(
            kept_bytes(content::track_files::kept_file(kept_song_rel, address, kept_hex(song), "song 'x'")),
            song);
        EXPECT_TRUE(site.website().log().empty());
        EXPECT_TRUE(log.lines().empty());
    }
    {
        write_file(kept_song_rel, "an older song");
        SharedLog log;
        EXPECT_EQ(
            kept_bytes(content::track_files::kept_file(kept_song_rel, address, kept_hex(song), "song 'x'")),
            song);
        EXPECT_EQ(site.website().log().size(), 1u);
        EXPECT_EQ(read_file(kept_song_rel), song);
        EXPECT_TRUE(log.has(fmt::format(
            "{} is not the song 'x' this game was built with, so it is fetched again", kept_song_rel)));
        EXPECT_TRUE(log.has(fmt::format("fetching song 'x' from {}", address)));
        EXPECT_FALSE(fs::exists(kept_song_rel + ".part"));
    }
}

TEST(KeptFile, FailuresAnswerWithTheirSentenceAndKeepTheOldCopy) {
    const std::string song = "the song as built";
    const std::string older = "an older song";
    struct Case {
        const char* what;
        testing::Reply reply;
        bool source_tree;
        std::string message;  // exact, or the start when `prefix`
        bool prefix;
    };
    const std::vector<Case> cases = {
        {"a 404", {.status = 404}, false, "unavailable: the website answered 404 for song 'x'", false},
        {"another build", {.body = "a third song"}, false, "", false},
        {"cut off", {.body = song, .cut = true}, false, "unavailable: song 'x' was cut off: ", true},
        {"a source tree", {.body = song}, true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder work;
        InFolder in(work.path());
        testing::SiteStandIn site;
        const std::string address = site.website().base() + kept_song_path;
        site.website().script("GET", kept_song_path, {c.reply});
        write_file(kept_song_rel, older);
        if (c.source_tree) {
            fs::create_directories("data/maps/_shared");
            fs::create_directories("game/src/sim");
        }
        std::string want = c.message;
        if (std::string_view(c.what) == "another build")
            want = fmt::format(
                "wrong: {} from {} is not the song 'x' this game was built with (sha256 {}, wanted {})",
                kept_song_rel, address, kept_hex("a third song"), kept_hex(song));
        if (c.source_tree)
            want = fmt::format(
                "unavailable: {} is a file of this source tree, and a source build never replaces its "
                "own files with the website's copy ({}). Build it here, or play it with --host-map",
                kept_song_rel, address);
        const std::string got =
            kept_message(content::track_files::kept_file(kept_song_rel, address, kept_hex(song), "song 'x'"));
        if (c.prefix) {
            EXPECT_TRUE(got.starts_with(want)) << got;
        } else {
            EXPECT_EQ(got, want);
        }
        EXPECT_EQ(read_file(kept_song_rel), older) << "the old copy is kept";
        EXPECT_FALSE(fs::exists(kept_song_rel + ".part"));
        EXPECT_EQ(site.website().log().size(), c.source_tree ? 0u : 1u);
    }
}

TEST(KeptFile, ADownloadIsLoggedInWholeMegabytes) {
    TempFolder work;
    InFolder in(work.path());
    SharedLog log;
    testing::SiteStandIn site;
    const std::string song(2'500'000, 's');
    site.website().script("GET", kept_song_path, {{.body = song}});
    const KeptFile k = content::track_files::kept_file(kept_song_rel, site.website().base() + kept_song_path,
                                                       kept_hex(song), "song 'x'");
    EXPECT_EQ(kept_bytes(k), song) << kept_message(k);
    EXPECT_EQ(log.count_starting("fetched song 'x' (2 MB) in "), 1u);
}

TEST(KeptFile, AStoreBuildAnswersAMatchingCarriedCopyAndDropsTheStaleDownload) {
    TempFolder work;
    InFolder in(work.path());
    SharedLog log;
    EnvGuard config("RACING_CONFIG_DIR", (work.path() / "settings").string());
    const std::string song = "the song as built";
    write_file(fs::path("bundled") / kept_song_rel, song);
    const fs::path stale = work.path() / "settings" / "downloads" / kept_song_rel;
    write_file(stale, "an older song");
    const KeptFile k =
        content::track_files::kept_file(kept_song_rel, "http://127.0.0.1:1/x", kept_hex(song), "song 'x'");
    EXPECT_EQ(kept_bytes(k), song) << kept_message(k);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(log.count_starting("removed "), 1u);
}

// The DiskIo cases: which operations see a campaign map sent to its copy.
TEST(DiskIo, OnlyACampaignMapIsSentToWhereThisInstallKeepsIt) {
    TempFolder work;
    InFolder in(work.path());
    EnvGuard config("RACING_CONFIG_DIR", (work.path() / "settings").string());
    const CampaignMap& entry = content::campaign::maps().front();
    const std::string map = fmt::format("data/maps/{}/map.glb", entry.folder);
    const fs::path shipped = fs::path("bundled") / map;
    const fs::path kept = work.path() / "settings" / "downloads" / map;

    // Without "bundled" every path means what it did, stripped of "./".
    EXPECT_EQ(DiskIo::real(map), map);
    EXPECT_EQ(DiskIo::real("./" + map), map);

    fs::create_directories("bundled");
    write_file(shipped, "carried");
    struct Case {
        std::string path;
        fs::path real;
    };
    const std::string line = fmt::format("data/maps/{}/racing_line.json", entry.folder);
    const Case cases[] = {
        {map, shipped},
        {"./" + map, shipped},
        {"././" + map, shipped},
        {line, line},
        {"data/maps/test_loop/map.glb", "data/maps/test_loop/map.glb"},
        {"data/shaders/sky.frag", "data/shaders/sky.frag"},
        {fmt::format("data/maps//{}/map.glb", entry.folder),
         fmt::format("data/maps//{}/map.glb", entry.folder)},
        {"/" + map, "/" + map},
        {"./data/shaders/sky.frag", "./data/shaders/sky.frag"},
        {std::string("data/maps/\xff/map.glb"), std::string("data/maps/\xff/map.glb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DiskIo::real(c.path), c.real);
    }

    // Through the resource manager: the download wins once it is there.
    kelvane_resource::ResourceManager manager(std::make_shared<kelvane_core::task::TaskPool>(1));
    const auto before = manager.state()->resource_io();
    content::install_disk_io(manager);
    const auto io = manager.state()->resource_io();
    const auto* disk = dynamic_cast<const DiskIo*>(io.get());
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->inner(), before);
    const auto load = [&](const std::string& path) {
        auto bytes = kelvane_core::task::block_on(io->load_file(path));
        return bytes ? track_store_tests::text_of(*bytes) : std::string("failed");
    };
    EXPECT_EQ(load(map), "carried");
    write_file(kept, "downloaded");
    EXPECT_EQ(load("./" + map), "downloaded");
    EXPECT_TRUE(io->exists_sync(map));
    EXPECT_TRUE(kelvane_core::task::block_on(io->exists(map)));
    EXPECT_TRUE(kelvane_core::task::block_on(io->is_file(map)));
    // A folder at the working-tree path: is_dir asks about it as given.
    fs::create_directories(map);
    EXPECT_TRUE(kelvane_core::task::block_on(io->is_dir(map)));
    fs::remove(kept);
    fs::remove(shipped);
    EXPECT_FALSE(io->exists_sync(map)) << "neither copy: looked up where the download would go";
    EXPECT_EQ(load(map), "failed");
}

}  // namespace
}  // namespace client::content
