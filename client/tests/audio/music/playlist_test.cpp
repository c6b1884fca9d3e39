// The playlist, its catalogue key, the shuffle bag and its saved place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <fmt/format.h>

#include "client/audio/music/playlist.hpp"
#include "client/tests/audio/music/songs.hpp"

namespace client::audio::music {
namespace {

Playlist songs_with_digests(std::size_t n) {
    Playlist p;
    for (std::size_t i = 0; i < n; ++i)
        p.songs.push_back({fmt::format("song_{:02}.ogg", i + 1), fmt::format("song {:02}", i + 1),
                           std::string(64, static_cast<char>('0' + i % 10))});
    return p;
}

TEST(Playlist, TheBuiltInOneHasTheMenuSongAnd64RaceSongs) {
    const Playlist& p = Playlist::built_in();
    ASSERT_TRUE(p.menu);
    EXPECT_EQ(p.menu->file, "menu.ogg");
    EXPECT_EQ(p.menu->title, "Main menu");
    ASSERT_EQ(p.songs.size(), 64u);
    EXPECT_EQ(p.songs.front().file, "song_01.ogg");
    EXPECT_EQ(p.songs[57].file, "song_58.ogg");
    EXPECT_EQ(p.songs[58].file, "song_60.ogg");
    EXPECT_EQ(p.songs.back().title, "song 65");
    for (const auto& s : p.songs) EXPECT_EQ(s.sha256.size(), 64u) << s.file;
}

TEST(Playlist, TextsReadInBothFormsAndRefuseDuplicates) {
    const auto read =
        Playlist::from_text(R"({"songs":[["a.ogg","A","00"],{"file":"b.ogg","title":"B","sha256":"11"}]})");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_FALSE(read->menu);
    ASSERT_EQ(read->songs.size(), 2u);
    EXPECT_EQ(read->songs[0].title, "A");
    EXPECT_EQ(read->songs[1].sha256, "11");
    const auto twice = Playlist::from_text(R"({"songs":[],"songs":[]})");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().message.find("duplicate field `songs`"), std::string::npos);
    EXPECT_FALSE(Playlist::from_text(R"({"menu":null})"));
}

TEST(Playlist, TheCatalogueKeyIsTheDigestOfTheSongsDigests) {
    EXPECT_EQ(catalogue_key(songs_with_digests(2)),
              "68a88187d6783d61dafa2e5a362b12699f0cff3319fd4eb484807b1418a00aec");
    Playlist renamed = songs_with_digests(2);
    renamed.songs[0].title = "another";
    EXPECT_EQ(catalogue_key(renamed), catalogue_key(songs_with_digests(2)));
    Playlist swapped = songs_with_digests(2);
    std::swap(swapped.songs[0], swapped.songs[1]);
    EXPECT_NE(catalogue_key(swapped), catalogue_key(songs_with_digests(2)));
}

SongChoice bag(std::size_t n, std::uint64_t rng) {
    SongChoice c = SongChoice::seeded(n);
    c.rng = rng;
    return c;
}

TEST(SongChoice, PicksShuffledCyclesAndNeverRepeatsAcrossTheirSeam) {
    SongChoice c = bag(4, 1);
    std::vector<std::size_t> picks;
    for (int i = 0; i < 8; ++i) picks.push_back(*c.pick());
    EXPECT_EQ(picks, (std::vector<std::size_t>{1, 3, 0, 2, 3, 0, 2, 1}));
    // Over many cycles: each song once per cycle, never twice in a row.
    for (int i = 0; i < 400; ++i) {
        const auto before = c.last;
        const auto p = c.pick();
        ASSERT_TRUE(p);
        ASSERT_NE(p, before);
        ASSERT_EQ(c.before_last, before);
    }
}

TEST(SongChoice, OnePlayableSongRepeatsAndNoneGivesNothing) {
    SongChoice one = bag(3, 9);
    one.broken = {true, false, true};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(one.pick(), std::optional<std::size_t>(1));
    SongChoice none = bag(3, 9);
    none.broken = {true, true, true};
    EXPECT_EQ(none.pick(), std::nullopt);
    EXPECT_EQ(none.last, std::nullopt);
    EXPECT_EQ(bag(0, 9).pick(), std::nullopt);
}

struct PlaceFile {
    testing::SongFolder folder;
    std::filesystem::path path = folder.dir() / "music.json";
    void write(const std::string& text) const { std::ofstream(path) << text; }
};

TEST(SongChoice, TheSavedPlaceIsTakenOnlyWhenItBelongsToThePlaylist) {
    const Playlist p = songs_with_digests(4);
    const std::string key = catalogue_key(p);
    const struct {
        std::string text;
        const char* line;  // none: taken
    } cases[] = {
        {fmt::format(R"({{"catalogue":"{}","order":[0,4],"last":1,"before_last":null,"rng":5}})", key),
         "music: the saved playlist state does not fit the playlist, the catalogue starts over"},
        {fmt::format(R"({{"catalogue":"{}","order":[2,2],"rng":5}})", key),
         "music: the saved playlist state does not fit the playlist, the catalogue starts over"},
        {fmt::format(R"({{"catalogue":"{}","order":[],"rng":5,"rng":6}})", key),
         "music: the saved playlist state does not parse (duplicate field `rng`"},
        {R"({"catalogue":"00","order":[],"rng":5})",
         "music: the playlist changed since its place was saved, the catalogue starts over"},
        {fmt::format(R"({{"catalogue":"{}","order":[3,0],"last":null,"rng":77}})", key), nullptr},
        {fmt::format(R"(["{}",[2],1,0,78])", key), nullptr},
    };
    for (const auto& c : cases) {
        PlaceFile f;
        f.write(c.text);
        testing::LogLines log;
        SongChoice s = bag(4, 1);
        s.restore(p, f.path);
        if (c.line) {
            EXPECT_EQ(log.count(c.line), 1u) << c.text;
            EXPECT_EQ(s.rng, 1u) << c.text;
            EXPECT_TRUE(s.order.empty());
        } else {
            EXPECT_TRUE(log.lines_now().empty()) << c.text;
            EXPECT_GE(s.rng, 77u) << c.text;
        }
    }
}

TEST(SongChoice, APlaceSavedIsThePlaceRestoredAndAFailedSaveOnlyWarns) {
    const Playlist p = songs_with_digests(5);
    PlaceFile f;
    SongChoice s = bag(5, 42);
    s.pick();
    s.pick();
    s.save(p, f.path);
    std::ifstream in(f.path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_TRUE(text.starts_with(R"({"catalogue":")")) << text;
    SongChoice back = bag(5, 1);
    back.restore(p, f.path);
    EXPECT_EQ(back.order, s.order);
    EXPECT_EQ(back.last, s.last);
    EXPECT_EQ(back.before_last, s.before_last);
    EXPECT_EQ(back.rng, s.rng);
    EXPECT_EQ(back.pick(), s.pick());

    if (::geteuid() != 0) {
        const auto shut = f.folder.dir() / "shut";
        std::filesystem::create_directories(shut);
        ::chmod(shut.c_str(), 0500);
        testing::LogLines log;
        s.save(p, shut / "music.json");
        EXPECT_EQ(log.count("music: cannot save the playlist's place to "), 1u);
        ::chmod(shut.c_str(), 0700);
    }
    testing::LogLines log;
    s.save(p, f.folder.dir() / "missing" / "music.json");
    EXPECT_EQ(log.count("music: cannot save the playlist's place to "), 1u);
}

}  // namespace
}  // namespace client::audio::music
