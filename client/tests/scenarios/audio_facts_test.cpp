// What a scenario records of the music, the announcer and the ambience, and
// the verdicts over those records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/audio/ambience/engine_level.hpp"
#include "client/audio/announcer/announcer.hpp"
#include "client/audio/music/game_music.hpp"
#include "client/audio/music/music.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "client/hud/hud_records.hpp"
#include "client/scenario/audio_facts.hpp"
#include "client/session/session.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/sound_steps.hpp"
#include "client/tests/audio/music/songs.hpp"

namespace {

using namespace client::scenario;
using client::audio::music::Playlist;
using client::audio::music::SongInfo;

Playlist playlist_of(bool menu, std::vector<std::string> race) {
    Playlist p;
    if (menu) p.menu = SongInfo{"menu.ogg", "Menu", std::string(64, '0')};
    for (const std::string& title : race)
        p.songs.push_back(SongInfo{title + ".ogg", title, std::string(64, '0')});
    return p;
}

MusicStep heard_step(std::string_view name, std::uint64_t id, bool menu_song, MusicPlace place,
                     bool main_menu) {
    MusicStep s;
    s.dt = 0.5f;
    s.now = 10.0;
    s.peak = 0.5f;
    s.place = place;
    s.main_menu = main_menu;
    s.song = MusicStep::Song{name, id, menu_song};
    return s;
}

// ---- music ----

TEST(MusicFactsRecording, SongsAreHeardOncePerPlayWithTheRoundsBeforeThem) {
    MusicFacts m;
    VoiceFacts v;
    MusicStep quiet = heard_step("Menu", 1, true, MusicPlace::Menu, true);
    quiet.peak = MUSIC_AUDIBLE;  // not above the bound: unheard
    quiet.now = 1.0;
    note_music(m, v, quiet);
    EXPECT_TRUE(m.heard.empty());
    EXPECT_FALSE(v.music_heard_at);

    MusicStep menu = heard_step("Menu", 1, true, MusicPlace::Menu, true);
    menu.now = 2.0;
    note_music(m, v, menu);
    note_music(m, v, menu);
    ASSERT_EQ(m.heard.size(), 1u) << "one record per play";
    EXPECT_EQ(m.heard[0].rounds, 0u);
    EXPECT_EQ(v.music_heard_at, 2.0f) << "the first audible block";
    EXPECT_TRUE(m.menu_after.empty()) << "no round began yet";
    EXPECT_EQ(m.menu_song_in_rounds, 0.0f);

    m.picks.push_back("A");
    note_music(m, v, heard_step("A", 2, false, MusicPlace::Racing, false));
    note_music(m, v, heard_step("Menu", 1, true, MusicPlace::Menu, true));  // the menu's song still fading
    note_music(m, v, heard_step("A", 2, false, MusicPlace::Menu, true));
    note_music(m, v, heard_step("A", 2, false, MusicPlace::Menu, true));
    ASSERT_EQ(m.heard.size(), 2u);
    EXPECT_EQ(m.heard[1].name, "A");
    EXPECT_EQ(m.heard[1].song, 2u);
    EXPECT_EQ(m.heard[1].rounds, 1u);
    EXPECT_EQ(m.menu_song_in_rounds, 0.5f);
    EXPECT_EQ(m.menu_after, (std::vector<std::string>{"Menu", "A"})) << "each once";
    EXPECT_EQ(v.music_heard_at, 2.0f);
}

TEST(MusicFactsRecording, MuffleOfEachMenuAndTheDriveWhileRacing) {
    struct Case {
        const char* name;
        bool menu_song;
        MusicPlace place;
        float peak;
        std::optional<float> finish, other, menu;  // after muffles 0.3 then 0.7
    };
    const Case cases[] = {
        {"the menu's song keeps its most", true, MusicPlace::Menu, 0.5f, {}, {}, 0.7f},
        {"a race's song over the finish keeps its least", false, MusicPlace::FinishMenu, 0.5f, 0.3f, {}, {}},
        {"a race's song heard on another menu keeps its least", false, MusicPlace::Menu, 0.5f, {}, 0.3f, {}},
        {"a race's song unheard on another menu", false, MusicPlace::Menu, 0.0f, {}, {}, {}},
        {"racing is no menu", false, MusicPlace::Racing, 0.5f, {}, {}, {}},
    };
    for (const Case& c : cases) {
        MusicFacts m;
        VoiceFacts v;
        for (float muffle : {0.3f, 0.7f}) {
            MusicStep s = heard_step(c.menu_song ? "Menu" : "A", 1, c.menu_song, c.place, false);
            s.peak = c.peak;
            s.reaction.muffle = muffle;
            note_music(m, v, s);
        }
        EXPECT_EQ(m.finish_muffle, c.finish) << c.name;
        EXPECT_EQ(m.other_muffle, c.other) << c.name;
        EXPECT_EQ(m.menu_song_muffle, c.menu) << c.name;
    }

    MusicFacts m;
    VoiceFacts v;
    MusicStep flying = heard_step("A", 2, false, MusicPlace::Racing, false);
    flying.reaction = {.muffle = 0.6f, .level_db = 0.0f, .kick = 0.2f, .rise = 1.0f, .pump = 1.0f};
    flying.airborne = true;
    flying.air_time = 1.4f;
    flying.height = 5.0f;
    note_music(m, v, flying);
    MusicStep landed = flying;
    landed.airborne = false;
    landed.air_time = 9.0f;  // not a flight: not kept
    landed.height = 9.0f;
    landed.reaction = {.muffle = 0.9f, .level_db = 0.0f, .kick = 0.8f, .rise = 0.5f, .pump = 1.0f};
    note_music(m, v, landed);
    MusicStep menu = landed;
    menu.place = MusicPlace::Menu;
    menu.reaction.rise = 5.0f;  // the menus drive nothing of the race's
    note_music(m, v, menu);
    EXPECT_EQ(m.riser, 1.0f);
    EXPECT_EQ(m.biggest_kick, 0.8f);
    EXPECT_EQ(m.longest_flight, 1.4f);
    EXPECT_EQ(m.highest, 5.0f);
    EXPECT_EQ(m.flight_muffle, 0.6f);
    EXPECT_FALSE(m.open_while_racing);

    struct Open {
        float level_db, muffle, rise;
        bool open;
    };
    for (const Open o :
         {Open{0.0f, 0.0f, 0.0f, true}, Open{-0.09f, 0.019f, 0.0f, true}, Open{-0.1f, 0.0f, 0.0f, false},
          Open{0.0f, 0.02f, 0.0f, false}, Open{0.0f, 0.0f, 0.01f, false}}) {
        MusicFacts open;
        MusicStep s = heard_step("A", 2, false, MusicPlace::Racing, false);
        s.reaction = {.muffle = o.muffle, .level_db = o.level_db, .kick = 0.0f, .rise = o.rise, .pump = 1.0f};
        note_music(open, v, s);
        EXPECT_EQ(open.open_while_racing, o.open)
            << o.level_db << " dB, muffle " << o.muffle << ", rise " << o.rise;
    }
}

// Facts of a scenario whose music did everything right: the menu's song,
// then rounds with A and B.
MusicFacts right_music() {
    MusicFacts m;
    m.picks = {"A", "B"};
    m.heard = {{"Menu", 1, 0}, {"A", 2, 1}, {"B", 3, 2}};
    m.menu_after = {"B"};
    m.riser = 1.0f;
    m.open_while_racing = true;
    m.longest_flight = 1.2f;
    m.highest = 4.0f;
    m.flight_muffle = 0.5f;
    m.biggest_kick = 0.6f;
    m.finish_muffle = 0.0f;
    m.other_muffle = 0.85f;
    m.menu_song_muffle = 0.0f;
    return m;
}

TEST(MusicFactsCheck, EachRuleOfTheSongsAndTheirEffects) {
    struct Case {
        const char* name;
        void (*change)(MusicFacts&);
        bool menu;
        std::vector<std::string> race;
        bool passed;
    };
    const Case cases[] = {
        {"all right", [](MusicFacts&) {}, true, {"A", "B"}, true},
        {"the menu's song heard 1.5 s in the rounds",
         [](MusicFacts& m) { m.menu_song_in_rounds = 1.5f; },
         true,
         {"A", "B"},
         false},
        {"just under 1.5 s", [](MusicFacts& m) { m.menu_song_in_rounds = 1.49f; }, true, {"A", "B"}, true},
        {"a race song before the first round",
         [](MusicFacts& m) { m.heard[1].rounds = 0; },
         true,
         {"A", "B"},
         false},
        {"the menu's song played twice",
         [](MusicFacts& m) {
             m.heard.push_back({"Menu", 4, 2});
         },
         true,
         {"A", "B"},
         false},
        {"the same song twice in a row",
         [](MusicFacts& m) {
             m.picks = {"A", "A"}, m.heard[2].name = "A";
         },
         true,
         {"A", "B"},
         false},
        {"the same song twice with one race song",
         [](MusicFacts& m) {
             m.picks = {"A", "A"}, m.heard[2].name = "A";
         },
         true,
         {"A"},
         true},
        {"a round that picked nothing", [](MusicFacts& m) { m.picks[1].reset(); }, true, {"A", "B"}, false},
        {"a pick with no race songs", [](MusicFacts&) {}, true, {}, false},
        {"picks of nothing with no race songs",
         [](MusicFacts& m) { m.picks = {std::nullopt}, m.heard.resize(1), m.menu_after.clear(); },
         true,
         {},
         true},
        {"a picked song never heard", [](MusicFacts& m) { m.heard.pop_back(); }, true, {"A", "B"}, false},
        {"only the menu's song on the menu after",
         [](MusicFacts& m) { m.menu_after = {"Menu"}; },
         true,
         {"A", "B"},
         false},
        {"the riser short of 0.9", [](MusicFacts& m) { m.riser = 0.89f; }, true, {"A", "B"}, false},
        {"a long flight without a kick",
         [](MusicFacts& m) { m.biggest_kick = 0.4f; },
         true,
         {"A", "B"},
         false},
        {"a high flight unmuffled", [](MusicFacts& m) { m.flight_muffle = 0.0f; }, true, {"A", "B"}, false},
        {"never open while racing",
         [](MusicFacts& m) { m.open_while_racing = false; },
         true,
         {"A", "B"},
         false},
        {"the finish menu muffled", [](MusicFacts& m) { m.finish_muffle = 0.02f; }, true, {"A", "B"}, false},
        {"the other menus open", [](MusicFacts& m) { m.other_muffle = 0.5f; }, true, {"A", "B"}, false},
        {"the menu's own song muffled",
         [](MusicFacts& m) { m.menu_song_muffle = 0.1f; },
         true,
         {"A", "B"},
         false},
        {"no round: only the menu's song first",
         [](MusicFacts& m) {
             m = MusicFacts{}, m.heard = {{"Menu", 1, 0}};
         },
         true,
         {"A", "B"},
         true},
        {"no round and nothing heard with a menu song",
         [](MusicFacts& m) { m = MusicFacts{}; },
         true,
         {"A", "B"},
         false},
        {"no menu song and a song before the rounds",
         [](MusicFacts& m) { m.heard[0].name = "A", m.heard[0].rounds = 0; },
         false,
         {"A", "B"},
         false},
    };
    for (const Case& c : cases) {
        MusicFacts m = right_music();
        c.change(m);
        const AudioVerdict v = check(m, playlist_of(c.menu, c.race));
        EXPECT_EQ(v.passed, c.passed) << c.name << ": " << v.text;
    }
    EXPECT_EQ(
        check(right_music(), playlist_of(true, {"A", "B"})).text,
        "Music: 2 race songs. Before the first round [\"Menu\"] (the menu's song is Some(\"Menu\")), the "
        "menu's song heard for 0.0 s in the rounds, picked at the round starts [Some(\"A\"), Some(\"B\")], "
        "heard (song, rounds started) [(\"Menu\", 0), (\"A\", 1), (\"B\", 2)], on the menu after the rounds "
        "[\"B\"]. Effects: the riser swept to 1.00, open while racing true, longest flight 1.20 s, highest "
        "4.0 m over the ground, muffled to 0.50 in a flight, biggest kick 0.60. Menus: a race's song muffled "
        "at least Some(0.0) on the finish menu (open wanted) and Some(0.85) on the others, the menu's own "
        "song at most Some(0.0)");
}

// ---- voice ----

using game::race::RaceTime;

RaceTime secs(double s) {
    return RaceTime{static_cast<std::uint64_t>(s * 10000.0 + 0.5)};
}

const std::chrono::steady_clock::time_point SESSION{std::chrono::seconds(5)};
const BoardOf BOARD_OF{SESSION, "0001"};

game::wire::messages::BoardRow board_row(double time) {
    game::wire::messages::BoardRow row;
    row.driver = "Bo";
    row.time = secs(time);
    return row;
}

// A run of 30 s on a track whose medals are 28, 31, 34 and 38 s, with no
// best before it, driven in `BOARD_OF`'s session.
FinishKnown known_run() {
    return {.time = secs(30.0),
            .medals = std::array<RaceTime, 4>{secs(28.0), secs(31.0), secs(34.0), secs(38.0)},
            .best_before = std::nullopt,
            .race_mode = false,
            .board_of = BOARD_OF};
}

TEST(VoiceFactsRuns, StartsEndTheRunBeforeAndFinishesNoteTheLinesAfterFinish) {
    VoiceFacts v;
    v.finished({Line::Finish, Line::GoldMedal}, known_run(), 3.0f);
    EXPECT_TRUE(v.runs.empty()) << "no run to note it in";
    v.went(1.0f);
    v.counts_down();
    EXPECT_TRUE(v.runs.empty());

    v.run_started(10.0f);
    v.counts_down();
    v.went(13.0f);
    v.finished({Line::Finish, Line::GoldMedal, Line::PersonalBest}, known_run(), 40.0f);
    v.board_served(BOARD_OF, {board_row(33.0), board_row(35.0)});
    FinishKnown slower = known_run();
    slower.time = secs(32.0);
    v.finished({Line::Finish, Line::SilverMedal}, slower, 41.0f);  // replaces the first
    v.run_started(50.0f);
    ASSERT_EQ(v.runs.size(), 2u);
    const VoiceRun& first = v.runs[0];
    EXPECT_EQ(first.started_at, 10.0f);
    EXPECT_TRUE(first.counted_down);
    EXPECT_EQ(first.went_at, 13.0f);
    EXPECT_EQ(first.finished_at, 41.0f);
    EXPECT_EQ(first.finish_lines, std::vector<Line>{Line::SilverMedal});
    ASSERT_TRUE(first.known);
    EXPECT_EQ(first.known->time, secs(32.0));
    EXPECT_EQ(first.known->board, std::optional<BoardServed>(secs(33.0))) << "the best of the board served";
    EXPECT_EQ(first.ended_at, 50.0f);
    EXPECT_FALSE(v.runs[1].counted_down);
    EXPECT_FALSE(v.runs[1].ended_at);
    EXPECT_FALSE(v.runs[1].finish_lines);
    EXPECT_FALSE(v.runs[1].known);
}

// A finish takes the board last served to its own session for its own track,
// whatever came to another session or of another track.
TEST(VoiceFactsRuns, AFinishIsJudgedByTheBoardServedToItsSessionForItsTrack) {
    const std::chrono::steady_clock::time_point later = SESSION + std::chrono::seconds(1);
    struct Case {
        const char* name;
        std::vector<std::pair<BoardOf, std::vector<game::wire::messages::BoardRow>>> served;
        std::optional<BoardOf> finished_in;
        std::optional<BoardServed> board;
    };
    const std::vector<Case> cases{
        {"no board came", {}, BOARD_OF, std::nullopt},
        {"an empty board", {{BOARD_OF, {}}}, BOARD_OF, BoardServed{}},
        {"a board's best", {{BOARD_OF, {board_row(29.0), board_row(31.0)}}}, BOARD_OF, secs(29.0)},
        {"the later board of the two",
         {{BOARD_OF, {board_row(29.0)}}, {BOARD_OF, {}}},
         BOARD_OF,
         BoardServed{}},
        {"another track's board", {{{SESSION, "0002"}, {}}}, BOARD_OF, std::nullopt},
        {"the board of the session before", {{BOARD_OF, {}}}, BoardOf{later, "0001"}, std::nullopt},
        {"a track off the boards", {{BOARD_OF, {}}}, std::nullopt, std::nullopt},
        {"its own among others",
         {{BOARD_OF, {board_row(29.0)}}, {{later, "0001"}, {}}, {{SESSION, "0002"}, {}}},
         BOARD_OF,
         secs(29.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceFacts v;
        v.run_started(10.0f);
        for (const auto& [of, rows] : c.served) v.board_served(of, rows);
        FinishKnown known = known_run();
        known.board_of = c.finished_in;
        v.finished({Line::Finish}, known, 40.0f);
        ASSERT_TRUE(v.runs[0].known);
        EXPECT_EQ(v.runs[0].known->board, c.board);
    }
}

// The lines wanted after `Finish` follow from the run's time, the medals,
// the best before it and the board served, whatever was said.
TEST(VoiceFactsRuns, TheLinesWantedAtTheFinishFollowFromTheRunNotFromWhatWasSaid) {
    const std::vector<Line> said_gold = {Line::GoldMedal, Line::WorldRecord};
    struct Case {
        const char* name;
        void (*change)(FinishKnown&);
        std::vector<Line> said;
        std::vector<Line> wanted;
    };
    const std::vector<Case> cases{
        {"no board served: no world record", [](FinishKnown&) {}, said_gold, {Line::GoldMedal}},
        {"an empty board",
         [](FinishKnown& k) { k.board = BoardServed{}; },
         {},
         {Line::GoldMedal, Line::WorldRecord}},
        {"a board whose best the run beats",
         [](FinishKnown& k) { k.board = secs(30.5); },
         {},
         {Line::GoldMedal, Line::WorldRecord}},
        {"a board whose best equals the run",
         [](FinishKnown& k) { k.board = secs(30.0); },
         said_gold,
         {Line::GoldMedal}},
        {"a board whose best the run does not beat",
         [](FinishKnown& k) { k.board = secs(29.0); },
         said_gold,
         {Line::GoldMedal}},
        {"no personal best: no world record",
         [](FinishKnown& k) { k.board = BoardServed{}, k.best_before = secs(29.5); },
         said_gold,
         {Line::GoldMedal}},
        {"a medal time met exactly", [](FinishKnown& k) { k.time = secs(31.0); }, {}, {Line::GoldMedal}},
        {"the author's medal", [](FinishKnown& k) { k.time = secs(27.0); }, {}, {Line::AuthorMedal}},
        {"no medal: a personal best",
         [](FinishKnown& k) { k.time = secs(40.0); },
         {Line::GoldMedal},
         {Line::PersonalBest}},
        {"the personal best's take said is the one wanted",
         [](FinishKnown& k) { k.time = secs(40.0); },
         {Line::NewPersonalBest},
         {Line::NewPersonalBest}},
        {"no medal, no best: nothing",
         [](FinishKnown& k) { k.time = secs(40.0), k.best_before = secs(39.0); },
         {Line::PersonalBest},
         {}},
        {"no medals known: a personal best",
         [](FinishKnown& k) { k.medals.reset(); },
         {},
         {Line::PersonalBest}},
        {"a world record alone takes the personal best's place",
         [](FinishKnown& k) { k.time = secs(40.0), k.board = BoardServed{}; },
         {},
         {Line::WorldRecord}},
        {"a race mode: the world record only",
         [](FinishKnown& k) { k.race_mode = true, k.board = BoardServed{}; },
         {Line::GoldMedal},
         {Line::WorldRecord}},
        {"a race mode without the record: nothing",
         [](FinishKnown& k) { k.race_mode = true; },
         {Line::PersonalBest},
         {}},
        {"the room's lead follows as said",
         [](FinishKnown& k) { k.time = secs(40.0), k.best_before = secs(39.0); },
         {Line::WorldRecord, Line::YouSetTheFastestTime},
         {Line::YouSetTheFastestTime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinishKnown known = known_run();
        c.change(known);
        EXPECT_EQ(wanted_after_finish(known, c.said), c.wanted);
    }
}

// A run from 10 s that counted down, went at 13 s and finished at 40 s in
// 30 s with a gold medal, a first best on a track whose board came empty:
// a world record.
VoiceFacts right_voice() {
    VoiceFacts v;
    v.greeting = {Line::Velarkin, 2.0f};
    v.greeting_into_song = 1.0f;
    v.music_heard_at = 1.0f;
    v.run_started(10.0f);
    v.board_served(BOARD_OF, {});
    v.counts_down();
    v.went(13.0f);
    v.finished({Line::Finish, Line::GoldMedal, Line::WorldRecord}, known_run(), 40.0f);
    v.heard = {{Line::Velarkin, 2.1f},   {Line::Three, 10.0f},      {Line::Two, 11.0f},
               {Line::One, 12.0f},       {Line::Go, 13.1f},         {Line::Finish, 40.1f},
               {Line::GoldMedal, 40.8f}, {Line::WorldRecord, 42.0f}};
    return v;
}

TEST(VoiceFactsCheck, EachLineInItsWindowAndNothingElse) {
    struct Case {
        const char* name;
        void (*change)(VoiceFacts&);
        bool menu_song;
        std::string problems;  // empty: passes
    };
    const Case cases[] = {
        {"all right", [](VoiceFacts&) {}, true, ""},
        {"a count 0.01 s before its window still counts", [](VoiceFacts& v) { v.heard[1].second = 9.69f; },
         true, ""},
        {"a count 0.03 s before its window", [](VoiceFacts& v) { v.heard[1].second = 9.67f; }, true,
         "Three not heard from 9.70 to 10.30 s (run 1's countdown); Three said at 9.67 s for no reason"},
        {"a medal line straight after a short finish take", [](VoiceFacts& v) { v.heard[6].second = 40.53f; },
         true, ""},
        {"a medal line said with the finish line", [](VoiceFacts& v) { v.heard[6].second = 40.25f; }, true,
         "GoldMedal not heard from 40.30 to 41.10 s (after run 1's finish); GoldMedal said at 40.25 s for no "
         "reason; WorldRecord said at 42.00 s for no reason"},
        {"a Go 0.31 s after the car went", [](VoiceFacts& v) { v.heard[4].second = 13.31f; }, true,
         "Go not heard from 13.00 to 13.30 s (run 1's start); Go said at 13.31 s for no reason"},
        {"a line said once and expected twice",
         [](VoiceFacts& v) {
             v.runs[0].finish_lines = {Line::GoldMedal, Line::WorldRecord, Line::YouSetTheFastestTime,
                                       Line::YouSetTheFastestTime};
             v.heard.push_back({Line::YouSetTheFastestTime, 43.0f});
         },
         true, "YouSetTheFastestTime not heard from 43.30 to 45.30 s (after run 1's finish)"},
        {"the walk over the finish stops at the first missing line",
         [](VoiceFacts& v) { v.heard.erase(v.heard.begin() + 6); }, true,
         "GoldMedal not heard from 40.30 to 41.10 s (after run 1's finish); WorldRecord said at 42.00 s for "
         "no reason"},
        {"a world record said with no board served", [](VoiceFacts& v) { v.runs[0].known->board.reset(); },
         true, "WorldRecord said at 42.00 s for no reason"},
        {"a world record said over a board whose best the run does not beat",
         [](VoiceFacts& v) { v.runs[0].known->board = BoardServed{secs(29.0)}; }, true,
         "WorldRecord said at 42.00 s for no reason"},
        {"a world record said with a best before the run that it does not beat",
         [](VoiceFacts& v) { v.runs[0].known->best_before = secs(29.5); }, true,
         "WorldRecord said at 42.00 s for no reason"},
        {"a world record left unsaid over a board whose best the run beats",
         [](VoiceFacts& v) {
             v.runs[0].known->board = BoardServed{secs(30.5)};
             v.runs[0].finish_lines = {Line::GoldMedal};
             v.heard.pop_back();
         },
         true, "WorldRecord not heard from 41.10 to 43.10 s (after run 1's finish)"},
        {"a personal best's line in place of the medal's",
         [](VoiceFacts& v) { v.heard[6].first = Line::PersonalBest; }, true,
         "GoldMedal not heard from 40.30 to 41.10 s (after run 1's finish); PersonalBest said at 40.80 s for "
         "no reason; WorldRecord said at 42.00 s for no reason"},
        {"a run that went late", [](VoiceFacts& v) { v.runs[0].went_at = 13.5f, v.heard[4].second = 13.6f; },
         true, "run 1 went 3.50 s after it started, not 3 s"},
        {"a greeting before the menu's song", [](VoiceFacts& v) { v.greeting_into_song.reset(); }, true,
         "greeted at 2.00 s before the menu's song started"},
        {"a greeting too early in the song", [](VoiceFacts& v) { v.greeting_into_song = 0.5f; }, true,
         "greeted 0.50 s into the menu's song"},
        {"a greeting with no music heard", [](VoiceFacts& v) { v.music_heard_at.reset(); }, true,
         "greeted at 2.00 s with no music heard"},
        {"no menu song: the greeting waits for nothing",
         [](VoiceFacts& v) { v.music_heard_at.reset(), v.greeting_into_song.reset(); }, false, ""},
        {"a greeting after the first round started",
         [](VoiceFacts& v) { v.greeting->second = 11.5f, v.heard[0].second = 11.6f; }, true,
         "greeted at 11.50 s, after the first round started"},
        {"a place line heard",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 45.0f}}, v.heard.push_back({Line::TopFive, 46.0f});
         },
         true, ""},
        {"a place line cut off by the next run",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 45.0f}}, v.run_started(46.0f);
         },
         true, ""},
        {"a place line said before a run that starts within its window",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 45.0f}}, v.heard.push_back({Line::TopFive, 47.24f});
             v.run_started(47.42f);
         },
         true, ""},
        {"a place line heard over the next run's countdown",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 45.0f}}, v.run_started(46.0f), v.counts_down();
             v.heard.insert(
                 v.heard.end(),
                 {{Line::Three, 46.0f}, {Line::TopFive, 46.3f}, {Line::Two, 47.0f}, {Line::One, 48.0f}});
         },
         true, "TopFive said at 46.30 s for no reason"},
        {"a place line said as the next run starts",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 45.0f}}, v.heard.push_back({Line::TopFive, 46.0f});
             v.run_started(46.0f);
         },
         true, ""},
        {"a place line of a cut window said after it",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 45.0f}}, v.run_started(46.0f);
             v.heard.push_back({Line::TopFive, 47.6f});
         },
         true, "TopFive said at 47.60 s for no reason"},
        {"a place line the records service never asked for",
         [](VoiceFacts& v) {
             v.heard.push_back({Line::TopFive, 46.0f});
             v.run_started(46.5f);
         },
         true, "TopFive said at 46.00 s for no reason"},
        {"another place's line in a cut window",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 45.0f}}, v.heard.push_back({Line::WorldRecord, 45.5f});
             v.run_started(46.0f);
         },
         true, "WorldRecord said at 45.50 s for no reason"},
        {"a place line missing",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 45.0f}};
         },
         true, "TopFive not heard from 45.00 to 47.50 s (the records service's place)"},
        {"a place line queued behind the finish's lines",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 40.5f}}, v.heard.push_back({Line::TopFive, 44.4f});
         },
         true, ""},
        {"a place line later than the lines queued before it",
         [](VoiceFacts& v) {
             v.places = {{Line::TopFive, 40.5f}}, v.heard.push_back({Line::TopFive, 44.6f});
         },
         true,
         "TopFive not heard from 40.50 to 44.50 s (the records service's place); TopFive said at 44.60 s for "
         "no reason"},
        {"the next run cuts the finish walk short",
         [](VoiceFacts& v) { v.run_started(41.2f), v.heard.pop_back(); }, true, ""},
    };
    for (const Case& c : cases) {
        VoiceFacts v = right_voice();
        c.change(v);
        const AudioVerdict verdict = check(v, playlist_of(c.menu_song, {"A"}));
        EXPECT_EQ(verdict.passed, c.problems.empty()) << c.name << ": " << verdict.text;
        if (!c.problems.empty()) {
            EXPECT_EQ(verdict.text.substr(0, verdict.text.find(": Voice: ")), c.problems) << c.name;
        }
    }
    EXPECT_EQ(
        check(right_voice(), playlist_of(true, {"A"})).text,
        "Voice: 1 runs, greeted Some(Velarkin) 1.00 s into the menu's song, heard [Velarkin 2.10, Three "
        "10.00, Two 11.00, One 12.00, Go 13.10, Finish 40.10, GoldMedal 40.80, WorldRecord 42.00]");
    const AudioVerdict silent = check(VoiceFacts{}, playlist_of(true, {"A"}));
    EXPECT_FALSE(silent.passed);
    EXPECT_EQ(
        silent.text,
        "the announcer said nothing: Voice: 0 runs, greeted None 0.00 s into the menu's song, heard []");
}

// ---- ambience ----

TEST(AmbienceFactsRecording, SecondsLoudnessAndDucking) {
    AmbienceFacts f;
    // Without a mix of its own the game still counts the race and the voice.
    note_ambience(
        f, {.dt = 0.5f, .playing = true, .voice_busy = true, .in_stadium = false, .engine = {}, .block = {}});
    note_ambience(
        f,
        {.dt = 0.5f, .playing = false, .voice_busy = false, .in_stadium = false, .engine = {}, .block = {}});
    EXPECT_EQ(f.racing_secs, 0.5f);
    EXPECT_EQ(f.announcer_secs, 0.5f);
    EXPECT_EQ(f.heard_secs, 0.0f);
    EXPECT_EQ(f.quiet_secs, 0.5f);

    struct Block {
        double rms;
        bool playing, busy, stadium;
        float ducking, shut_in;
    };
    const client::audio::ambience::tables::Scape field{"field", "none", "", "clear", false, "calm"};
    AmbienceFacts g;
    const EngineLevel engine{0.8f, 0.6f};
    const Block blocks[] = {
        {0.0, true, false, false, 0.0f, 0.0f},    // silent: not heard
        {0.01, true, true, true, 0.95f, 0.5f},    // the window's first half, under the announcer
        {0.03, true, false, true, 0.4f, 1.0f},    // closes the window; just after the announcer
        {0.02, true, false, false, 0.01f, 0.0f},  // a second after it: not more than one yet
        {0.02, true, false, false, 0.05f, 0.0f},  // more than a second after it
    };
    for (const Block& b : blocks) {
        AmbienceBlock block{.energy = b.rms * b.rms * 100.0,
                            .frames = 100,
                            .ducking = b.ducking,
                            .shut_in = b.shut_in,
                            .bed = AmbienceBed{field, {1, 2}},
                            .sources = {{"world/wind", static_cast<float>(b.rms)}}};
        note_ambience(g, {.dt = 0.5f,
                          .playing = b.playing,
                          .voice_busy = b.busy,
                          .in_stadium = b.stadium,
                          .engine = engine,
                          .block = block});
    }
    EXPECT_EQ(g.heard_secs, 2.0f);
    EXPECT_EQ(g.racing_secs, 2.5f);
    EXPECT_EQ(g.stadium_secs, 1.0f);
    EXPECT_EQ(g.shut_in, 1.0f);
    EXPECT_NEAR(g.loudest, std::sqrt((0.03 * 0.03 + 0.02 * 0.02) / 2.0), 1e-6) << "the second window";
    EXPECT_EQ(g.engine_at_loudest.master_volume, 0.8f);
    EXPECT_EQ(g.announcer_secs, 0.5f);
    EXPECT_EQ(g.ducked, 0.95f);
    EXPECT_EQ(g.after, 0.05f) << "only more than a second after the announcer";
    ASSERT_EQ(g.beds.size(), 1u) << "a bed kept on is noted once";
    EXPECT_EQ(g.beds[0].rows, (std::vector<std::size_t>{1, 2}));
    ASSERT_EQ(g.sources.count("world/wind"), 1u);
    EXPECT_NEAR(g.sources.at("world/wind"), 0.03f, 1e-6);
}

// ---- in the game ----

TEST(AmbienceFactsCheck, EachRuleOfTheBedsTheirLoudnessAndTheAnnouncer) {
    const auto& tables = client::audio::ambience::tables::tables();
    // A place of one world the tables give layers for.
    client::audio::ambience::tables::Scape place;
    for (const auto& row : tables.scapes)
        if (row.scope.kind == client::audio::ambience::tables::ScopeKind::world) {
            place.world = row.scope.name;
            break;
        }
    ASSERT_FALSE(place.world.empty());
    const AmbienceBed bed{place, client::audio::ambience::tables::bed_rows(tables.scapes, place)};
    ASSERT_FALSE(bed.rows.empty());
    const float idle = client::audio::ambience::EngineLevel::idle_rms(1.0f, 1.0f);

    AmbienceFacts good;
    good.beds = {bed, bed};  // chosen twice, counted once
    good.heard_secs = 3.0f;
    good.racing_secs = 2.0f;
    good.engine_at_loudest = {1.0f, 1.0f};
    good.loudest = idle * 0.3f;
    const AudioVerdict passed = check(good, tables);
    EXPECT_TRUE(passed.passed) << passed.text;
    EXPECT_NE(
        passed.text.find(fmt::format("beds [\"world {}, sea , theme none, sky  (day), air : {} layers\"]",
                                     place.world, bed.rows.size())),
        std::string::npos)
        << passed.text;

    struct Case {
        const char* name;
        void (*spoil)(AmbienceFacts&);
    };
    const std::vector<Case> cases{
        {"no bed", [](AmbienceFacts& f) { f.beds.clear(); }},
        {"rows the tables do not give", [](AmbienceFacts& f) { f.beds[0].rows.pop_back(); }},
        {"heard under 2 s", [](AmbienceFacts& f) { f.heard_secs = 1.9f; }},
        {"never while racing", [](AmbienceFacts& f) { f.racing_secs = 0.0f; }},
        {"no world heard",
         [](AmbienceFacts& f) {
             for (auto& b : f.beds) b.scape.world = "nowhere";
             for (auto& b : f.beds) b.rows.clear();
         }},
        {"as loud as the engine", [](AmbienceFacts& f) { f.loudest *= 1.1f / 0.3f; }},
        {"not ducked under the announcer",
         [](AmbienceFacts& f) {
             f.announcer_secs = 1.0f;
             f.ducked = 0.5f;
         }},
        {"ducked too long after it",
         [](AmbienceFacts& f) {
             f.announcer_secs = 1.0f;
             f.ducked = 0.95f;
             f.after = 0.3f;
         }},
        {"open in a stadium",
         [](AmbienceFacts& f) {
             f.stadium_secs = 2.0f;
             f.shut_in = 0.5f;
         }},
    };
    for (const Case& c : cases) {
        AmbienceFacts f = good;
        c.spoil(f);
        const AudioVerdict v = check(f, tables);
        EXPECT_FALSE(v.passed) << c.name << ": " << v.text;
        EXPECT_TRUE(v.text.starts_with("Ambience: beds ")) << v.text;
    }
    // Under half a second of announcer needs no ducking; short stadium time
    // needs no walls.
    AmbienceFacts brief = good;
    brief.announcer_secs = 0.4f;
    brief.stadium_secs = 0.9f;
    EXPECT_TRUE(check(brief, tables).passed);
}

// A game running the idle scenario under --no-sound, which holds its mixes.
std::unique_ptr<client::app::Game> idle_scenario_game() {
    client::app::ClientConfig config;
    config.no_update = true;
    config.no_sound = true;
    config.test_scenario = "idle";
    return client::app::Game::create(config, std::nullopt);
}

TEST(AudioFactsInTheGame, TheHeldVoiceMixNotesTheGreetingTheLinesAndTheRunsMoments) {
    client::testing::ScopedHome home;
    std::unique_ptr<client::app::Game> game = idle_scenario_game();
    ASSERT_TRUE(game->scenario);
    ASSERT_TRUE(game->sound.voice.own);
    game->settings.music_volume = 0.0f;
    for (int i = 0; i < 200 && game->sound.voice.greeting_pending; ++i) {
        game->now += 1.0 / 60.0;
        client::app::sound_steps::greet(*game);
        client::app::sound_steps::step_voice(*game, 1.0f / 60.0f);
    }
    const VoiceFacts& v = game->scenario->facts.voice;
    ASSERT_TRUE(v.greeting);
    EXPECT_EQ(v.greeting->first, Line::Velarkin);
    EXPECT_NEAR(v.greeting->second, 3.0f, 0.05f) << "signed out: after 3 s in the menu";
    EXPECT_FALSE(v.greeting_into_song) << "no song had started";
    for (int i = 0; i < 120; ++i) {
        game->now += 1.0 / 60.0;
        client::app::sound_steps::step_voice(*game, 1.0f / 60.0f);
    }
    game->scenario->facts.voice.run_started(static_cast<float>(game->now));
    game->sound.green_light();
    game->scenario->facts.voice.went(static_cast<float>(game->now));
    for (int i = 0; i < 30; ++i) {
        game->now += 1.0 / 60.0;
        client::app::sound_steps::step_voice(*game, 1.0f / 60.0f);
    }
    ASSERT_EQ(v.heard.size(), 2u);
    EXPECT_EQ(v.heard[0].first, Line::Velarkin);
    EXPECT_NEAR(v.heard[0].second, v.greeting->second, 0.05f) << "said as it was ordered";
    EXPECT_EQ(v.heard[1].first, Line::Go);
    ASSERT_EQ(v.runs.size(), 1u);
    ASSERT_TRUE(v.runs[0].went_at);
    EXPECT_NEAR(v.heard[1].second, *v.runs[0].went_at, 0.05f);
}

// The finish line's world record rests on the board the session took: a
// campaign track whose board never came is not an empty board.
TEST(AudioFactsInTheGame, TheWorldRecordAtTheLineWaitsForTheSessionsBoard) {
    struct Case {
        const char* name;
        bool taken;
        std::vector<std::pair<std::string, RaceTime>> rows;
        std::optional<RaceTime> personal_best;
        bool held;
        std::optional<RaceTime> best;
        bool world_record;
    };
    const std::vector<Case> cases{
        {"a campaign track whose board never came", false, {}, std::nullopt, false, std::nullopt, false},
        {"an empty board", true, {}, std::nullopt, true, std::nullopt, true},
        {"a board whose best the run beats",
         true,
         {{"Bo", secs(31.0)}, {"Cy", secs(33.0)}},
         std::nullopt,
         true,
         secs(31.0),
         true},
        {"a board whose best beats the run",
         true,
         {{"Bo", secs(29.0)}},
         std::nullopt,
         true,
         secs(29.0),
         false},
        {"an empty board, no personal best", true, {}, secs(29.5), true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client::session::Session s;
        s.identity.board_track = "0001";
        s.board.taken = c.taken;
        s.board.rows = c.rows;
        s.identity.personal_best = c.personal_best;
        const client::audio::announcer::FinishFacts facts =
            client::app::finish_facts(secs(30.0), s.identity, s.board, client::hud::HudRecords{});
        EXPECT_EQ(facts.board_held, c.held);
        EXPECT_EQ(facts.board_best, c.best);
        client::audio::announcer::Announcer announcer;
        const std::vector<Line> lines =
            client::audio::announcer::finish_lines(announcer, facts, nullptr, "me");
        EXPECT_EQ(std::find(lines.begin(), lines.end(), Line::WorldRecord) != lines.end(), c.world_record);
    }
}

// The menu's own song is never muffled, not even in the block it starts in:
// the update hands it to the held mix and shapes that block as the menu's.
TEST(AudioFactsInTheGame, TheMenuSongStartsUnmuffled) {
    client::testing::ScopedHome home;
    std::unique_ptr<client::app::Game> game = idle_scenario_game();
    ASSERT_TRUE(game->scenario);
    ASSERT_TRUE(game->sound.own_music);
    client::audio::music::testing::SongFolder folder;
    const std::vector<std::uint8_t> menu = folder.make("menu.ogg", "-r 48000 -c 1", "synth 1 sine 330");
    client::audio::music::Playlist playlist;
    playlist.menu = client::audio::music::SongInfo{"menu.ogg", "Main menu", std::string(64, 'a')};
    game->sound.music = client::audio::music::Music::make(
        playlist, std::nullopt, "http://site.test", true,
        [&menu](const std::filesystem::path&, const std::string&, const std::string&,
                const std::string&) -> common::Result<std::vector<std::uint8_t>> { return menu; });
    const MusicFacts& m = game->scenario->facts.music;
    // Bounded: 5 s of waiting for the load thread.
    for (int i = 0; i < 500 && m.heard.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        client::app::sound_steps::step_music(*game, 1.0f / 120.0f);
    }
    ASSERT_EQ(m.heard.size(), 1u);
    EXPECT_EQ(m.heard[0].name, "Main menu");
    ASSERT_TRUE(m.menu_song_muffle);
    EXPECT_EQ(*m.menu_song_muffle, 0.0f);
}

}  // namespace
