// The texts beside the race as plain values: the camera's help, the circuit
// of the day, the debug overlay, the scoreboard's rows and size, the
// spectator's line and the announcer's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/content/campaign.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/hud/hud_records.hpp"
#include "client/hud/side_lines.hpp"
#include "client/session/spectate/spectate.hpp"
#include "game/race/campaign.hpp"

namespace client::hud {
namespace {

TEST(RunLines, TheCameraHelpNamesItsKeys) {
    const FreeCameraKeys keys{"W", "A", "S", "D", "Q", "E", "Shift", "C"};
    EXPECT_EQ(
        free_camera_hint(false, keys),
        "Free camera: W A S D to fly, Q and E up and down, Shift for speed, hold a mouse button to look\n"
        "C returns to the car");
    EXPECT_EQ(
        free_camera_hint(true, keys),
        "Free camera: the left stick flies, the right stick looks, the triggers go up and down, Shift for "
        "speed\nC returns to the car");
    struct Case {
        bool finished, next_track, watching;
        const char* hint;
    };
    const std::vector<Case> cases{
        {false, true, false, "Press any key to drive, C for the free camera"},
        {true, false, false, "R drive again, any other key returns to the car, C for the free camera"},
        {true, true, false,
         "N next track, R drive again, any other key returns to the car, C for the free camera"},
        {true, true, true, "any other key returns to the car, C for the free camera"},
    };
    for (const Case& c : cases) {
        const common::OwnText prefix =
            c.finished ? finished_prefix(c.next_track, c.watching, "N", "R") : common::OwnText();
        EXPECT_EQ(idle_camera_hint(c.finished, prefix, "C"), c.hint);
    }
}

TEST(RunLines, TheCircuitBlockMarksTheTrackOnNowAndItsTiers) {
    const game::race::TierLists& tiers = game::race::circuit::tiers();
    ASSERT_GE(tiers.size(), 3u);
    const std::vector<std::string> ids{tiers[0].front(), tiers[2].front(), "9999"};
    std::vector<common::ShownText> tracks;
    for (const std::string& id : ids) tracks.push_back(common::ShownText::cut(id));
    std::string title;
    for (const client::content::CampaignMap& m : client::content::campaign::maps())
        if (m.id == ids[1]) title = m.name;
    ASSERT_FALSE(title.empty());
    // Twelve votes, seven of them "extreme": the running sum reaches 6 there.
    std::map<std::string, TierVotes> votes{{ids[0], {1, 4, 0, 0, 7}}, {ids[1], {9, 0, 0, 0, 0}}};
    const Colored block = circuit_block(tracks, ids[1], "Cup of the day", &votes);
    std::vector<std::string> rows;
    for (std::size_t at = 0; at <= block.text.size();) {
        const std::size_t end = std::min(block.text.find('\n', at), block.text.size());
        rows.emplace_back(block.text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Cup of the day");
    EXPECT_EQ(rows[1].substr(0, 11), "  Extreme  ") << "twelve votes decide the tier";
    EXPECT_EQ(rows[2], "> Hard     " + title) << "nine votes are too few: the listed tier";
    EXPECT_EQ(rows[3], "           9999") << "a track in no tier keeps its id and no tier";
    ASSERT_EQ(block.colors.size(), 4u);
    EXPECT_EQ(block.colors[0].color, (Color{235, 235, 235, 255}));
    EXPECT_EQ(block.colors[1].color, (Color{185, 190, 200, 255}));
    EXPECT_EQ(block.colors[2].color, (Color{156, 242, 58, 255}));
    EXPECT_EQ(block.colors[0].end, 15u) << "the heading's run takes its line feed";
    EXPECT_EQ(block.colors[2].begin, block.colors[1].end + 1);
    // Without a current track every row is plain.
    const Colored none = circuit_block(tracks, std::nullopt, "h", nullptr);
    for (std::size_t i = 1; i < none.colors.size(); ++i)
        EXPECT_EQ(none.colors[i].color, (Color{185, 190, 200, 255}));
}

TEST(RunLines, TheDebugOverlayPrintsEveryFigure) {
    DebugFrame frame{16.66f, 60.0f, 33.4f, 2, 0.81f, 3, 4.5f, 3.25f, 0.5f, 1.13f, 412, std::nullopt};
    DebugNet net{2240, 7, 12, 31, 4, 10240, 2047};
    DebugCar car;
    car.position = {1.26f, -2.0f, 300.04f};
    car.velocity = {0.0f, 0.5f, -12.0f};
    car.clutch_locked = true;
    car.torque = 310.4f;
    car.shift = 0.25f;
    car.downforce = 880.0f;
    car.impact = 0.0f;
    car.wheels[0] = {2, 3021.0f, 0.0126f, -0.05f, 0.5f, 120.0f, -3400.0f, 0.061f, 88.3f, true};
    car.wheels[3].surface = 5;
    const std::string text = debug_text(frame, net, car);
    const std::vector<std::string> expected{
        "frame 16.7ms 60fps  worst 33ms  hitches 2  physics 0.81ms x3  draw 4.50ms  gpu 3.25ms  ui 0.50ms  "
        "plugin 1.13ms  412 draws  load n/a",
        "tick 2240  run 7  acked lag 12  ping 31 ms  players 4  net in 10 KB out 1 KB",
        "pos 1.3 -2.0 300.0  vel 0.0 0.5 -12.0",
        "clutch locked torque 310  shift 0.25  downforce 880 N  impact 0",
        "w0 kerb load  3021 k +0.013 a -0.050 use 0.50 fx    120 fy  -3400 trv +0.061 w   88.3 on",
        "w1 asphalt load     0 k +0.000 a +0.000 use 0.00 fx      0 fy      0 trv +0.000 w    0.0 air",
        "w2 asphalt load     0 k +0.000 a +0.000 use 0.00 fx      0 fy      0 trv +0.000 w    0.0 air",
        "w3 grass load     0 k +0.000 a +0.000 use 0.00 fx      0 fy      0 trv +0.000 w    0.0 air",
    };
    std::string joined;
    for (const std::string& line : expected) joined += line + "\n";
    EXPECT_EQ(text, joined);
    frame.load = 0.46f;
    car.clutch_locked = false;
    const std::string loaded = debug_text(frame, net, car);
    EXPECT_NE(loaded.find("412 draws  load 0.5\n"), std::string::npos);
    EXPECT_NE(loaded.find("clutch slip "), std::string::npos);
}

TEST(RunLines, TheScoreboardsRowsHintAndSize) {
    struct Rows {
        float height, s;
        std::size_t rows;
    };
    const std::vector<Rows> rows{{1080, 1, 28}, {720, 1, 14}, {720, 2, 2},
                                 {200, 1, 2},   {40, 1, 2},   {3240, 2, 48}};
    for (const Rows& r : rows) EXPECT_EQ(tab_rows(r.height, r.s), r.rows) << r.height << " at " << r.s;

    EXPECT_EQ(tab_hint(false, "M"), "Up and Down pick a driver, M mutes or unmutes them");
    EXPECT_EQ(tab_hint(true, "Y"), "D-pad up and down pick a driver, Y mutes or unmutes them");

    // The longest line counts characters: "é" is one.
    const TabSize wide = tab_size("ab\n" + std::string(100, 'x') + "\n\u00e9\u00e9", 1280, 1);
    EXPECT_FLOAT_EQ(wide.unit, 100 * 22 * 0.61f);
    EXPECT_FLOAT_EQ(wide.size, (1280 - 48) / (100 * 22 * 0.61f));
    const TabSize narrow = tab_size("\u00e9\u00e9\u00e9", 1280, 1);
    EXPECT_FLOAT_EQ(narrow.size, 1.0f) << "never above 1";
    const TabSize empty = tab_size("", 1280, 1);
    EXPECT_FLOAT_EQ(empty.unit, 1.0f);
    EXPECT_FLOAT_EQ(empty.size, 1.0f);
}

TEST(RunLines, TheSpectatorsLineSaysWhomTheyWatch) {
    using client::session::spectate::followable;
    using client::session::spectate::ordinal;
    using client::session::spectate::spectate_line;
    struct Place {
        std::uint32_t n;
        const char* text;
    };
    for (const Place& p : std::vector<Place>{{1, "1st"},
                                             {2, "2nd"},
                                             {3, "3rd"},
                                             {4, "4th"},
                                             {11, "11th"},
                                             {12, "12th"},
                                             {13, "13th"},
                                             {21, "21st"},
                                             {22, "22nd"},
                                             {101, "101st"},
                                             {111, "111th"},
                                             {113, "113th"}})
        EXPECT_EQ(ordinal(p.n), p.text);

    using game::wire::messages::DriverStatus;
    using Kind = DriverStatus::Kind;
    const auto row = [](std::uint32_t id, const char* name, Kind kind) {
        game::wire::messages::StandingRow r;
        r.player = {id};
        r.name = name;
        r.status.kind = kind;
        return r;
    };
    const std::vector<game::wire::messages::StandingRow> rows{
        row(1, "Me", Kind::Driving),          row(2, "Ana", Kind::Watching), row(3, "Bo", Kind::Driving),
        row(0xFFFFFFFFu, "-", Kind::Driving), row(5, "Cy", Kind::Finished),  row(6, "Di", Kind::Queued)};
    const std::vector<client::session::spectate::Followable> drivers =
        followable(rows, game::wire::PlayerId{1});
    ASSERT_EQ(drivers.size(), 2u);
    EXPECT_EQ(drivers[0].name, "Bo");
    EXPECT_EQ(drivers[0].place, 3u) << "rows left out still count";
    EXPECT_EQ(drivers[1].id, 5u);
    EXPECT_EQ(drivers[1].place, 5u);

    const client::session::spectate::SpectateKeys keys{"E", "Q", "C", "Esc"};
    EXPECT_EQ(
        spectate_line("Waiting for the others to finish", &drivers[0], keys),
        "Waiting for the others to finish, watching Bo in 3rd place\nE next driver, Q the one before, C free "
        "camera, Esc menu to leave");
    EXPECT_EQ(spectate_line("Watching", nullptr, keys),
              "Watching, nobody is racing now\nC free camera, Esc menu to leave");
}

TEST(RunLines, TheAnnouncerTakesAnEmptyBannerOrTheNotice) {
    struct Case {
        const char* countdown;
        std::optional<VoiceShown> voice;
        const char* banner;
        std::optional<std::string> notice;
    };
    const std::vector<Case> cases{
        {"", VoiceShown{2, "Welcome back", "Welcome back to Velarkin"}, "WELCOME BACK", std::nullopt},
        {"GO", VoiceShown{2, "Welcome back", "Welcome back to Velarkin"}, "GO", std::nullopt},
        {"", VoiceShown{3, "a chunk", "New record"}, "", "New record"},
        {"3", VoiceShown{3, "a chunk", "New record"}, "3", "New record"},
        {"", VoiceShown{0, "a chunk", "unseen"}, "", std::nullopt},
        {"", std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const VoiceTexts t = voice_texts(common::testing::own(c.countdown), c.voice);
        EXPECT_EQ(t.countdown, c.banner) << c.countdown;
        EXPECT_EQ(t.notice, c.notice) << c.countdown;
    }
}

}  // namespace
}  // namespace client::hud
