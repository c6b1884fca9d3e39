#include "client/content/map_title.hpp"

#include <gtest/gtest.h>

#include "client/tests/content/content_support.hpp"

namespace client::content {
namespace {

using content_tests::InFolder;
using content_tests::TempFolder;
using content_tests::write_file;

TEST(MapTitle, CampaignTracksAreNamedByTheIndexWithoutTheDisk) {
    TempFolder work;
    InFolder in(work.path());  // an empty folder: nothing of the track is here
    EXPECT_EQ(content::map_title("data/maps/campaign/0001/map.glb"), "First Light");
    EXPECT_EQ(content::map_title("data/maps/campaign/0188/map.glb"), "Octane");
}

TEST(MapTitle, AFolderOfDigitsThatNothingNamesIsAnError) {
    TempFolder work;
    InFolder in(work.path());
    const auto title = content::map_title("data/maps/campaign/0007/map.glb");
    ASSERT_FALSE(title);
    EXPECT_EQ(
        title.error().message,
        "map data/maps/campaign/0007/map.glb has no name: its folder is only a number, which is never shown "
        "to a player, and neither a campaign.json beside the folder nor a maps/0007_*.txt map text names it");
    for (const char* path : {"map.glb", ""}) {
        const auto none = content::map_title(path);
        ASSERT_FALSE(none) << path;
        EXPECT_EQ(none.error().message, fmt::format("track path {} has no parent folder to name it", path));
    }
}

TEST(MapTitle, ACampaignJsonBesideTheFolderNamesIt) {
    TempFolder work;
    InFolder in(work.path());
    write_file("data/maps/pack/campaign.json",
               R"({"version": 2, "maps": [{"folder": "pack/other", "name": "Other"},
                   {"folder": "pack/harbour_loop", "name": "Harbour Loop", "extra": 1},
                   {"folder": "harbour_loop", "name": "Second"}]})");
    EXPECT_EQ(content::map_title("data/maps/pack/harbour_loop/map.glb"), "Harbour Loop");
    // A folder it does not list goes on to the folder's own name.
    EXPECT_EQ(content::map_title("data/maps/pack/dune_run/map.glb"), "Dune run");

    struct Broken {
        const char* text;
        const char* says;
    };
    const Broken broken[] = {
        {R"({"tracks": []})", "missing field `maps`"},
        {R"({"maps": [{"folder": "a", "folder": "b", "name": "c"}]})", "duplicate field `folder`"},
        {R"({"maps": [{"folder": "harbour_loop"}]})", "missing field `name`"},
        {R"({"maps": []} x)", ""},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.text);
        write_file("data/maps/pack/campaign.json", b.text);
        const auto title = content::map_title("data/maps/pack/harbour_loop/map.glb");
        ASSERT_FALSE(title);
        EXPECT_TRUE(title.error().message.starts_with("data/maps/pack/campaign.json does not parse: "))
            << title.error().message;
        EXPECT_NE(title.error().message.find(b.says), std::string::npos) << title.error().message;
    }
}

TEST(MapTitle, TheFirstMapTextOfTheFolderNamesIt) {
    TempFolder work;
    InFolder in(work.path());
    write_file("data/maps/rooms/maps/loop_b.txt", "name: Loop B\n");
    write_file("data/maps/rooms/maps/loop_a.txt", "author: someone\r\nname:  Loop A \r\nname: later\n");
    write_file("data/maps/rooms/maps/loop.txt", "name: no underscore\n");
    write_file("data/maps/rooms/maps/loop_0.md", "name: not a text file\n");
    write_file("data/maps/rooms/maps/night_loop_x.txt", "name:   \nname: Night Loop \n");
    EXPECT_EQ(content::map_title("data/maps/rooms/loop/map.glb"), "Loop A");

    // The first "name:" line has nothing after it.
    const auto night = content::map_title("data/maps/rooms/night_loop/map.glb");
    ASSERT_FALSE(night);
    EXPECT_EQ(night.error().message, "map text data/maps/rooms/maps/night_loop_x.txt has no name: line");

    write_file("data/maps/rooms/maps/night_loop_x.txt", "\nname: Night Loop \n");
    EXPECT_EQ(content::map_title("data/maps/rooms/night_loop/map.glb"), "Night Loop");

    write_file("data/maps/rooms/maps/dawn_x.txt", "title: Dawn\n");
    const auto dawn = content::map_title("data/maps/rooms/dawn/map.glb");
    ASSERT_FALSE(dawn);
    EXPECT_EQ(dawn.error().message, "map text data/maps/rooms/maps/dawn_x.txt has no name: line");

    const auto nowhere = content::name_in_map_text("data/maps/nowhere", "loop");
    ASSERT_TRUE(nowhere);
    EXPECT_FALSE(*nowhere);
}

TEST(MapTitle, WithoutTitleFilesTheFolderNameIsTheTitle) {
    TempFolder work;
    InFolder in(work.path());
    struct Case {
        const char* path;
        const char* title;
    };
    const Case cases[] = {
        {"data/maps/rooms/night_loop/map.glb", "Night loop"},
        {"data/maps/rooms/harbour_loop/map.glb", "Harbour loop"},
        {"data/maps/rooms/2024_cup/map.glb", "2024 cup"},
        {"data/maps/rooms/\xC3\xA9"
         "clair/map.glb",
         "\xC3\x89"
         "clair"},  // éclair → Éclair
        {"data/maps/rooms/stra\xC3\x9F"
         "e/map.glb",
         "Stra\xC3\x9F"
         "e"},
        {"data/maps/rooms/\xC3\x9F"
         "_loop/map.glb",
         "SS loop"},  // the full upper-case mapping
        {"test_loop/map.glb", "Test loop"},
        {"data/maps/test_loop/map.glb", "Test loop"},
    };
    for (const Case& c : cases) EXPECT_EQ(content::map_title(c.path), c.title) << c.path;
}

}  // namespace
}  // namespace client::content
