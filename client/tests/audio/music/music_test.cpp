// The music manager with a fetch that serves songs sox made (or fails for
// the songs it is told to), and a mix stepped beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "client/audio/music/game_music.hpp"
#include "client/audio/music/music.hpp"
#include "client/content/track_files.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/audio/music/songs.hpp"
#include "client/tests/content/content_support.hpp"
#include "game/track/sha256.hpp"

namespace client::audio::music {
namespace {

struct Shelf {
    testing::SongFolder folder;
    std::vector<std::uint8_t> menu = folder.make("menu.ogg", "-r 48000 -c 1", "synth 0.3 sine 330");
    std::vector<std::uint8_t> race = folder.make("race.ogg", "-r 48000 -c 1", "synth 1 sine 550");
    std::mutex mutex;
    std::set<std::string> missing;   // files answered as absent
    std::vector<std::string> asked;  // addresses, in order
};

Playlist four_songs() {
    Playlist p;
    p.menu = SongInfo{"menu.ogg", "Main menu", std::string(64, 'a')};
    for (int i = 1; i <= 4; ++i)
        p.songs.push_back(
            {fmt::format("song_{:02}.ogg", i), fmt::format("song {:02}", i), std::string(64, 'b')});
    return p;
}

FetchSong fetch_from(Shelf& shelf) {
    return [&shelf](const std::filesystem::path& kept, const std::string& address, const std::string&,
                    const std::string&) -> common::Result<std::vector<std::uint8_t>> {
        const std::lock_guard lock(shelf.mutex);
        shelf.asked.push_back(address);
        if (shelf.missing.contains(kept.filename().string()))
            return common::fail(fmt::format("{} answered 404", address));
        return kept.filename() == "menu.ogg" ? shelf.menu : shelf.race;
    };
}

struct Rig {
    Shelf shelf;
    std::pair<MusicLink, MusicMix> halves = MusicMix::make(48000.0f);
    Music music;
    explicit Rig(bool menu = true, std::uint64_t rng = 1) {
        music = Music::make(four_songs(), std::nullopt, "http://site.test//", menu, fetch_from(shelf));
        music.choice.rng = rng;
    }
    // One update step and its 800 frames.
    void step(float level = 1.0f) {
        music.update(level, &halves.first);
        halves.second.begin_block(800, {}, client::audio::SoundTune{}, level);
        for (int i = 0; i < 800; ++i) halves.second.frame();
    }
    // Steps until the load in flight has answered (bounded: 5 s of waiting).
    void settle(float level = 1.0f) {
        for (int i = 0; i < 500 && music.loading(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            step(level);
        }
        ASSERT_FALSE(music.loading()) << "no answer from the load thread in 5 s";
    }
};

TEST(Music, TheMenuSongPlaysOnceAndNothingFollowsUntilPlayBegins) {
    testing::LogLines log;
    Rig rig;
    rig.step();
    ASSERT_TRUE(rig.music.loading());
    rig.settle();
    EXPECT_EQ(log.count("music: playing 'Main menu'"), 1u);
    EXPECT_TRUE(rig.music.menu_song_playing());
    EXPECT_EQ(rig.shelf.asked, std::vector<std::string>{"http://site.test/game/data/music/menu.ogg"});
    for (int i = 0; i < 40; ++i) rig.step();  // 0.3 s song, 0.67 s of steps
    EXPECT_FALSE(rig.music.playing());
    EXPECT_FALSE(rig.music.loading());
    EXPECT_EQ(rig.shelf.asked.size(), 1u);

    const auto title = rig.music.begin_playing();
    ASSERT_TRUE(title);
    rig.step();
    rig.settle();
    EXPECT_EQ(log.count(fmt::format("music: playing '{}'", *title)), 1u);
    // From now on a race song follows when one ends.
    for (int i = 0; i < 400 && rig.music.history().size() < 3; ++i) {
        rig.step();
        if (rig.music.loading()) rig.settle();
    }
    EXPECT_GE(rig.music.history().size(), 3u);
}

TEST(Music, ASilentLevelHoldsTheRequest) {
    Rig rig;
    for (int i = 0; i < 5; ++i) rig.step(0.0f);
    EXPECT_FALSE(rig.music.loading());
    ASSERT_TRUE(rig.music.request());
    rig.step(0.3f);
    EXPECT_TRUE(rig.music.loading());
    rig.settle();
    EXPECT_TRUE(rig.music.menu_song_playing());
}

TEST(Music, ASongThatCannotBeFetchedIsBrokenAndAnotherLoadsAtOnce) {
    testing::LogLines log;
    Rig rig(false);
    rig.music.begin_playing();
    const std::size_t first = *rig.music.choice.last;
    {
        const std::lock_guard lock(rig.shelf.mutex);
        rig.shelf.missing.insert(fmt::format("song_{:02}.ogg", first + 1));
    }
    const std::string failed = fmt::format("music: 'song {:02}' cannot be played: ", first + 1);
    rig.step();
    for (int i = 0; i < 500 && log.count(failed) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rig.step();
    }
    EXPECT_EQ(log.count(failed), 1u);
    EXPECT_TRUE(rig.music.choice.broken[first]);
    // The same update that took the failure rolled the bag back and started
    // the next song's load.
    EXPECT_TRUE(rig.music.loading());
    EXPECT_FALSE(rig.music.playing());
    EXPECT_EQ(rig.music.choice.before_last, std::nullopt);
    EXPECT_NE(rig.music.choice.last, std::optional<std::size_t>(first));
    rig.settle();
    ASSERT_TRUE(rig.music.playing());
    EXPECT_NE(rig.music.sent(*rig.music.playing())->index, first);
    EXPECT_EQ(log.count(failed), 1u);
}

TEST(Music, TwoStartsBeforeAnAnswerPlayOnlyTheSecondPick) {
    testing::LogLines log;
    Rig rig(false);
    rig.music.begin_playing();
    rig.step();
    const auto first = rig.music.choice.last;
    const auto second = rig.music.begin_playing();
    rig.step();
    rig.settle();
    EXPECT_EQ(rig.music.choice.before_last, first);
    EXPECT_EQ(log.count("music: playing "), 1u);
    EXPECT_EQ(log.count(fmt::format("music: playing '{}'", *second)), 1u);
}

TEST(Music, IdsCountFromOneAndTheHistoryKeepsTheLastEight) {
    Rig rig(false);
    for (int start = 1; start <= 9; ++start) {
        rig.music.begin_playing();
        rig.step();
        rig.settle();
        ASSERT_EQ(rig.music.playing(), std::optional<std::uint64_t>(start));
    }
    std::vector<std::uint64_t> ids;
    for (const Sent& s : rig.music.history()) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Music, WithoutALinkNothingLoadsAndAnAnswerIsDropped) {
    Rig rig;
    rig.music.update(1.0f, nullptr);
    EXPECT_FALSE(rig.music.loading());
    rig.step();
    ASSERT_TRUE(rig.music.loading());
    for (int i = 0; i < 500 && rig.music.loading(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rig.music.update(1.0f, nullptr);
    }
    EXPECT_FALSE(rig.music.loading());
    EXPECT_FALSE(rig.music.playing());
}

TEST(Music, SongsComeFromTheSiteOnceAndFromTheKeptCopyAfter) {
    testing::LogLines log;
    Shelf shelf;
    ::client::testing::SiteStandIn site;
    const auto digest = [](const std::vector<std::uint8_t>& b) {
        return client::content::sha_hex(game::track::sha256(b));
    };
    Playlist p;
    p.menu = SongInfo{"menu.ogg", "Main menu", digest(shelf.menu)};
    for (int i = 1; i <= 4; ++i)
        p.songs.push_back(
            {fmt::format("song_{:02}.ogg", i), fmt::format("song {:02}", i), digest(shelf.race)});
    const std::string body(shelf.race.begin(), shelf.race.end());
    site.website().script("GET", "/game/data/music/menu.ogg",
                          {{.body = std::string(shelf.menu.begin(), shelf.menu.end())}});
    for (const char* file : {"song_01.ogg", "song_03.ogg", "song_04.ogg"})
        site.website().script("GET", fmt::format("/game/data/music/{}", file), {{.body = body}});
    // A source build keeps what it fetches under the working folder.
    const auto kept = shelf.folder.dir() / "kept";
    std::filesystem::create_directories(kept);
    const client::content_tests::InFolder in_kept(kept);
    const FetchSong fetch;  // the game's own: the kept-file store

    std::pair<MusicLink, MusicMix> halves = MusicMix::make(48000.0f);
    const auto run = [&](Music& m, int steps) {
        for (int i = 0; i < steps; ++i) {
            m.update(1.0f, &halves.first);
            halves.second.begin_block(800, {}, client::audio::SoundTune{}, 1.0f);
            for (int f = 0; f < 800; ++f) halves.second.frame();
            if (m.loading()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    Music music = Music::make(p, std::nullopt, site.website().base() + "//", true, fetch);
    music.choice.rng = 1;  // the first race pick is song 02, which the site does not have
    for (int i = 0; i < 500 && !music.menu_song_playing(); ++i) run(music, 1);
    EXPECT_EQ(log.count("music: playing 'Main menu'"), 1u);
    EXPECT_TRUE(std::filesystem::exists(kept / "data/music/menu.ogg"));

    music.begin_playing();
    for (int i = 0; i < 500 && log.count("music: playing 'song") == 0; ++i) run(music, 1);
    const std::string refused =
        "music: 'song 02' cannot be played: the website answered 404 for song 'song 02'";
    EXPECT_EQ(log.count(refused), 1u);
    EXPECT_EQ(log.count("music: playing 'song 04'"), 1u);
    EXPECT_EQ(site.website().count("GET", "/game/data/music/song_02.ogg"), 1u);

    // A fresh start finds the menu song kept and asks the site nothing.
    Music again = Music::make(p, std::nullopt, site.website().base(), true, fetch);
    for (int i = 0; i < 500 && !again.menu_song_playing(); ++i) run(again, 1);
    EXPECT_EQ(site.website().count("GET", "/game/data/music/menu.ogg"), 1u);
}

TEST(MusicReaction, FollowsTheRunInPlayAndRestsOutsideIt) {
    const client::audio::SoundTune k;
    const struct {
        ReactionFacts facts;
        client::audio::MusicReaction want;
    } cases[] = {
        {{.effects_on = false, .live_run = true, .muffle = 0.3f}, {}},
        {{.live_run = true, .muffle = 0.3f, .kick = 0.4f, .rise = 0.5f, .speed_kmh = 200.0f},
         {0.3f, 0.5f * k.music_speed_db, 0.4f, 0.5f, 1.0f}},
        {{.live_run = true, .speed_kmh = 400.0f}, {0, k.music_speed_db, 0, 0, 1.0f}},
        {{.live_run = false, .menu_song = true, .muffle = 0.3f}, {}},
        {{.live_run = false, .menu_song = false}, {k.music_pause_muffle, k.music_pause_dip_db, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto r = reaction(c.facts, k);
        EXPECT_FLOAT_EQ(r.muffle, c.want.muffle);
        EXPECT_FLOAT_EQ(r.level_db, c.want.level_db);
        EXPECT_FLOAT_EQ(r.kick, c.want.kick);
        EXPECT_FLOAT_EQ(r.rise, c.want.rise);
        EXPECT_FLOAT_EQ(r.pump, c.want.pump);
    }
}

}  // namespace
}  // namespace client::audio::music
