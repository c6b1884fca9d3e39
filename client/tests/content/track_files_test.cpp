#include "client/content/track_files.hpp"

#include <gtest/gtest.h>

#include "client/tests/content/content_support.hpp"

namespace client::content {
namespace {

using content_tests::InFolder;
using content_tests::LogLines;
using content_tests::TempFolder;
using content_tests::write_file;
namespace fs = std::filesystem;

const fs::path map_rel = "data/maps/campaign/0001/map.glb";

TEST(TrackFileLocations, AWorkingTreeReadsEveryPathWhereItStands) {
    TempFolder work;
    InFolder in(work.path());
    const fs::path settings = work.path() / "settings";
    EXPECT_EQ(content::track_files::on_disk(map_rel, settings), map_rel);
    EXPECT_EQ(content::track_files::kept_path(map_rel, settings), map_rel);
    write_file(map_rel, "glb");
    EXPECT_EQ(content::track_files::on_disk(map_rel, settings), map_rel);

    // A file named "bundled" marks no store build.
    write_file("bundled", "not a folder");
    EXPECT_FALSE(content::track_files::is_store_build());
    EXPECT_EQ(content::track_files::on_disk(map_rel, settings), map_rel);
    EXPECT_EQ(content::track_files::kept_path(map_rel, settings), map_rel);
}

TEST(TrackFileLocations, AStoreBuildPrefersTheDownloadThenTheCarriedCopy) {
    struct Case {
        const char* what;
        bool kept;           // a downloaded copy exists
        bool kept_is_dir;    // ... as a folder rather than a file
        bool shipped;        // the game carries a copy
        const char* answer;  // "kept", "shipped"
    };
    const Case cases[] = {
        {"both copies", true, false, true, "kept"},
        {"only the carried copy", false, false, true, "shipped"},
        {"neither copy", false, false, false, "kept"},
        {"a folder where the download goes", true, true, true, "shipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder work;
        InFolder in(work.path());
        const fs::path settings = work.path() / "settings";
        fs::create_directories("bundled");
        const fs::path kept = settings / "downloads" / map_rel;
        const fs::path shipped = fs::path("bundled") / map_rel;
        if (c.kept && c.kept_is_dir) fs::create_directories(kept);
        if (c.kept && !c.kept_is_dir) write_file(kept, "downloaded");
        if (c.shipped) write_file(shipped, "carried");
        EXPECT_TRUE(content::track_files::is_store_build());
        EXPECT_EQ(content::track_files::kept_path(map_rel, settings), kept);
        EXPECT_EQ(content::track_files::on_disk(map_rel, settings),
                  std::string_view(c.answer) == "kept" ? kept : shipped);
    }
}

TEST(TrackFileLocations, AStaleDownloadIsRemovedAndAMissingOneLeftBe) {
    TempFolder work;
    const fs::path copy = work.path() / "downloads/data/maps/campaign/0001/map.glb";
    {
        LogLines log;
        content::track_files::drop_stale_copy(copy);
        EXPECT_TRUE(log.lines().empty());
    }
    write_file(copy, "older build");
    LogLines log;
    content::track_files::drop_stale_copy(copy);
    EXPECT_FALSE(fs::exists(copy));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              fmt::format("removed {}: the copy this game carries is the build wanted", copy.string()));
}

TEST(TrackFileLocations, DigestsAreWrittenInLowerCaseHex) {
    EXPECT_EQ(sha_hex(game::track::Sha256Digest{}), std::string(64, '0'));
    game::track::Sha256Digest digest{};
    digest[0] = 0x0f;
    digest[1] = 0xa0;
    digest[31] = 0xff;
    const auto text = sha_hex(digest);
    EXPECT_EQ(text.size(), 64u);
    EXPECT_TRUE(text.starts_with("0fa000"));
    EXPECT_TRUE(text.ends_with("00ff"));
    // The known digest of "abc".
    const std::string abc = "abc";
    EXPECT_EQ(sha_hex(game::track::sha256(
                  std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace client::content
