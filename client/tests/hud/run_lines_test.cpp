// The texts and figures that frame a run, as plain values: the award and its
// preview, the countdown's rules, the medal table, notices, chat, the
// tuning line, effects, tyre colours, meter fades and the moving anchors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/hud/run_lines.hpp"

namespace client::hud {
namespace {

using game::race::Phase;
using game::sim::EffectKind;

TEST(RunLines, AwardsByWorldPlaceMedalAndBest) {
    struct Case {
        std::optional<std::uint64_t> place;
        std::uint8_t medal;
        bool best;
        const char* banner;
        std::uint8_t kind;
        const char* line;
        std::optional<Color> line_colour;
    };
    const std::vector<Case> cases{
        {1, 3, true, "WORLD RECORD", 5, "", std::nullopt},
        {3, 2, true, "SILVER MEDAL", 3, "3RD IN THE WORLD", Color{200, 225, 255, 255}},
        {2, 0, false, "", 0, "2ND IN THE WORLD", Color{200, 225, 255, 255}},
        {5, 4, false, "AUTHOR MEDAL", 1, "5TH IN THE WORLD", Color{200, 225, 255, 255}},
        {6, 0, true, "", 0, "PERSONAL BEST", Color{156, 242, 58, 255}},
        {6, 1, true, "BRONZE MEDAL", 4, "", std::nullopt},  // a medal says more than a best
        {std::nullopt, 3, false, "GOLD MEDAL", 2, "", std::nullopt},
        {std::nullopt, 0, false, "", 0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const AwardShown a = award_for({0, c.place, c.medal, c.best});
        EXPECT_EQ(a.banner, c.banner) << c.place.value_or(0) << " " << int(c.medal);
        EXPECT_EQ(a.kind, c.kind) << c.banner;
        EXPECT_EQ(a.line.text, c.line) << c.banner;
        if (c.line_colour) {
            ASSERT_EQ(a.line.colors.size(), 1u);
            EXPECT_EQ(a.line.colors[0], (ColorRange{0, std::uint32_t(a.line.text.size()), *c.line_colour}));
        } else {
            EXPECT_TRUE(a.line.colors.empty());
        }
    }
}

TEST(RunLines, TheAwardBelongsToTheFinishedRunAndExpires) {
    AwardInputs in;
    in.result = FinishResult{4, 9, 3, true};
    in.run_number = 4;
    in.finished = true;
    in.now = 100.0;
    EXPECT_EQ(award_step(in).award->banner, "GOLD MEDAL");

    AwardInputs other_run = in;
    other_run.run_number = 5;
    EXPECT_FALSE(award_step(other_run).award);
    AwardInputs not_finished = in;
    not_finished.finished = false;
    EXPECT_FALSE(award_step(not_finished).award);

    // The clock: shown up to 10 s after it was set, gone past that.
    in.award_clock = 90.0;
    EXPECT_TRUE(award_step(in).award);
    EXPECT_FALSE(award_step(in).clock_ran_out);
    in.award_clock = 89.9;
    EXPECT_FALSE(award_step(in).award);
    EXPECT_TRUE(award_step(in).clock_ran_out);

    // A room race drops every award but the world record.
    in.award_clock.reset();
    in.room_race = true;
    EXPECT_FALSE(award_step(in).award);
    in.result->world_place = 1;
    EXPECT_EQ(award_step(in).award->banner, "WORLD RECORD");
}

TEST(RunLines, ThePreviewShowsFourSecondsOverAnyAward) {
    AwardInputs in;
    in.now = 50.0;
    in.award_clock = 10.0;  // long run out
    struct Case {
        std::uint8_t index;
        double started;
        const char* banner;
        std::uint8_t kind;
        bool over;
    };
    const std::vector<Case> cases{
        {0, 50.0, "WORLD RECORD", 5, false}, {1, 47.0, "AUTHOR MEDAL", 1, false},
        {2, 46.01, "GOLD MEDAL", 2, false},  {3, 48.0, "SILVER MEDAL", 3, false},
        {4, 49.0, "BRONZE MEDAL", 4, false}, {2, 46.0, "", 0, true},
    };
    for (const Case& c : cases) {
        in.preview = AwardPreview{c.index, c.started};
        const AwardStep step = award_step(in);
        EXPECT_EQ(step.preview_over, c.over) << int(c.index) << " " << c.started;
        if (c.over) {
            EXPECT_FALSE(step.award);
            continue;
        }
        ASSERT_TRUE(step.award);
        EXPECT_EQ(step.award->banner, c.banner);
        EXPECT_EQ(step.award->kind, c.kind);
        EXPECT_EQ(step.award->line.text, "preview (F9)");
    }
}

TEST(RunLines, TheCountdownCountsSoloEverySecondOnlineTheLastThree) {
    struct Case {
        Phase phase;
        std::uint64_t ticks;
        std::uint64_t racing;
        float wait;
        bool online;
        bool solo_rules;
        const char* text;
    };
    const std::vector<Case> cases{
        {Phase::Countdown, 0, 0, 5.0f, false, false, "7"},  // 1000 + 240 ticks
        {Phase::Countdown, 0, 0, 5.0f, true, false, ""},
        {Phase::Countdown, 0, 0, 5.0f, true, true, "7"},
        {Phase::Countdown, 0, 0, 1.8f, true, false, "3"},
        {Phase::Countdown, 200, 0, 0.0f, true, false, "1"},
        {Phase::Racing, 440, 199, 0.0f, false, false, "GO"},
        {Phase::Racing, 441, 200, 0.0f, false, false, ""},
        {Phase::Finished, 900, 600, 0.0f, true, false, "FINISH"},
    };
    for (const Case& c : cases) {
        CountdownInputs in;
        in.phase = c.phase;
        in.ticks = c.ticks;
        in.racing_ticks = c.racing;
        in.wait_seconds = c.wait;
        in.online = c.online;
        in.solo_rules = c.solo_rules;
        EXPECT_EQ(countdown_text(in), c.text) << c.ticks << " " << c.wait << " " << c.online;
    }
    CountdownInputs finished;
    finished.phase = Phase::Finished;
    finished.clock_ran_out = true;
    EXPECT_EQ(countdown_text(finished), "");
    finished.clock_ran_out = false;
    finished.award_has_banner = true;
    EXPECT_EQ(countdown_text(finished), "");
    finished.award_has_banner = false;
    finished.held_time = true;
    EXPECT_EQ(countdown_text(finished), "");
    CountdownInputs spectating;
    spectating.suppressed = true;
    EXPECT_EQ(countdown_text(spectating), "");
}

TEST(RunLines, NamesAreCutToTheirLengthWithAnEllipsis) {
    EXPECT_EQ(truncate_name("Abcdefghijkl", 12), "Abcdefghijkl");
    EXPECT_EQ(truncate_name("Abcdefghijklm", 12), "Abcdefghijk\u2026");
    EXPECT_EQ(truncate_name("\u00c5bcdefghijkl\u00e9", 12),
              "\u00c5bcdefghijk\u2026");  // characters, not bytes
    EXPECT_EQ(truncate_name("", 12), "");
}

// The site's board reaches the top times as each name's cut: an escape,
// a CR LF and a title sequence stay on the row, as spaces.
TEST(RunLines, TheTopTimesShowTheSitesNamesClean) {
    const std::array<RaceTime, 4> medals{RaceTime{400000}, RaceTime{450000}, RaceTime{500000},
                                         RaceTime{600000}};
    const std::vector<BoardRow> board{
        {common::ShownText::cut("Zed\x1b[2J\x1b]0;x\x07"), "SE", RaceTime{398765}},
        {common::ShownText::cut("Bo\r\nforged"), "", RaceTime{412345}}};
    const MedalTable table = medal_table(board, medals, std::nullopt);
    EXPECT_EQ(table.labels.text,
              "1  \xF0\x9F\x87\xB8\xF0\x9F\x87\xAA Zed [2J ]0;\u2026\n2  Bo  forged\n\nAUTHOR\nGOLD\nSILVER\nBRONZE\nPB");
}

TEST(RunLines, TheMedalTableListsTheBoardMedalsAndBest) {
    const std::array<RaceTime, 4> medals{RaceTime{400000}, RaceTime{450000}, RaceTime{500000},
                                         RaceTime{600000}};
    const std::vector<BoardRow> board{{common::ShownText::cut("Ana"), "", RaceTime{398765}},
                                      {common::ShownText::cut("Abcdefghijklm"), "", RaceTime{412345}}};

    const MedalTable best_is_gold = medal_table(board, medals, RaceTime{450000});
    EXPECT_EQ(best_is_gold.labels.text, "1  Ana\n2  Abcdefghijk\u2026\n\nAUTHOR\nGOLD\nSILVER\nBRONZE\nPB");
    EXPECT_EQ(best_is_gold.values.text,
              "0:39.8765\n0:41.2345\n\n0:40.0000\n0:45.0000  \u2713\n0:50.0000  \u2713\n1:00.0000  "
              "\u2713\n0:45.0000");
    // One run per non-empty label or value; values of medals not earned grey.
    const Color grey{170, 176, 170, 255};
    const Color gold{255, 215, 60, 255};
    ASSERT_EQ(best_is_gold.values.colors.size(), 7u);
    EXPECT_EQ(best_is_gold.values.colors[2].color, grey);  // author not earned
    EXPECT_EQ(best_is_gold.values.colors[3].color, gold);
    EXPECT_EQ(best_is_gold.values.colors[3].end - best_is_gold.values.colors[3].begin, 12u);  // with "  ✓"
    ASSERT_EQ(best_is_gold.labels.colors.size(), 7u);
    EXPECT_EQ(best_is_gold.labels.colors[3], (ColorRange{31, 35, gold}));  // "GOLD" after 31 characters
    EXPECT_EQ(best_is_gold.labels.colors[0].color, (Color{215, 225, 235, 255}));

    const MedalTable no_best = medal_table({}, medals, std::nullopt);
    EXPECT_EQ(no_best.labels.text, "AUTHOR\nGOLD\nSILVER\nBRONZE\nPB");
    EXPECT_EQ(no_best.values.text, "0:40.0000\n0:45.0000\n0:50.0000\n1:00.0000\n-:--.----");
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(no_best.values.colors[i].color, grey) << i;

    // Only the first five of the board.
    std::vector<BoardRow> long_board(7, BoardRow{common::ShownText::cut("Bo"), "", RaceTime{410000}});
    EXPECT_EQ(medal_table(long_board, medals, std::nullopt).labels.text.substr(0, 32),
              "1  Bo\n2  Bo\n3  Bo\n4  Bo\n5  Bo\n\nA");
}

TEST(RunLines, NoticesChatAndTuningTexts) {
    EXPECT_EQ(off_map_notice(false, "Backspace", "R"), "Off the map: Backspace to respawn");
    EXPECT_EQ(off_map_notice(true, "Backspace", "R"), "Off the map: R to drive again");
    EXPECT_EQ(shift_hint_notice("E", "Q"), "MANUAL SHIFTING ONLY, use E to shift up and Q to shift down");

    const auto line = [](double at, std::string_view text) {
        return client::hud::ChatLine{at, common::ShownText::cut(text)};
    };
    const std::deque<client::hud::ChatLine> lines{line(88.0, "Ana: old"), line(88.1, "Bo: hi"),
                                                  line(99.0, "Cy: go")};
    EXPECT_EQ(chat_text(lines, 100.0, std::nullopt), "Bo: hi\nCy: go");  // 12.0 s old hidden, 11.9 s shown
    EXPECT_EQ(chat_text(lines, 100.0, common::OwnText("gg")), "Ana: old\nBo: hi\nCy: go\n> gg_");
    std::deque<client::hud::ChatLine> evening;
    for (int i = 0; i < 3000; ++i) evening.push_back(line(double(i), "line " + std::to_string(i)));
    const std::string open = chat_text(evening, 5000.0, common::OwnText());
    EXPECT_EQ(std::count(open.begin(), open.end(), '\n'), 11);
    EXPECT_EQ(open.substr(0, 10), "line 2989\n");
    // Closed, a busy room's newest lines of the last twelve seconds, as many as there are rows.
    std::deque<client::hud::ChatLine> busy;
    for (int i = 0; i < 30; ++i) busy.push_back(line(0.1 * i, "line " + std::to_string(i)));
    const std::string closed = chat_text(busy, 3.5, std::nullopt);
    EXPECT_EQ(std::count(closed.begin(), closed.end(), '\n'), 11);
    EXPECT_EQ(closed.substr(0, 8), "line 18\n");
    EXPECT_TRUE(closed.ends_with("\nline 29")) << closed;
    EXPECT_EQ(open.substr(open.size() - 13), "line 2999\n> _");

    struct Shown {
        std::optional<bool> override_shown;
        const char* setting;
        bool spectating;
        bool running;
        bool visible;
    };
    const std::vector<Shown> shown{
        {std::nullopt, "off", true, false, false},
        {std::nullopt, "always", false, true, true},
        {std::nullopt, "when not racing", false, true, false},
        {std::nullopt, "when not racing", false, false, true},
        {std::nullopt, "when not racing", true, true, true},
        {false, "always", false, false, false},
        {true, "off", false, true, true},
    };
    for (const Shown& c : shown)
        EXPECT_EQ(chat_visible(true, c.override_shown, c.setting, c.spectating, true, c.running), c.visible)
            << c.setting << " " << c.spectating << " " << c.running;
    EXPECT_TRUE(chat_visible(false, false, "off", false, true, true)) << "no session";

    EXPECT_EQ(tuning_line(0, 1, false, false, "F10"), "TUNING   1 sound knobs changed   F10 for the panel");
    EXPECT_EQ(tuning_line(2, 0, false, false, "F10"),
              "TUNING   2 physics and 0 sound knobs changed   this run is unranked   F10 for the panel");
    EXPECT_EQ(tuning_line(0, 0, true, false, "F10").substr(0, 26), "TUNING   0 physics and 0 s");
    EXPECT_EQ(tuning_line(0, 0, false, true, "F10"), "TUNING   0 sound knobs changed   F10 for the panel");
    EXPECT_EQ(tuning_line(0, 0, false, false, "F10"), "");

    const HintKeys keys{"R", "Escape", "N"};
    EXPECT_EQ(finish_hint(true, false, false, false, false, keys), "R drive again, Escape menu");
    EXPECT_EQ(finish_hint(true, false, false, false, true, keys), "N next track, R drive again, Escape menu");
    EXPECT_EQ(finish_hint(true, true, false, false, true, keys), "R watch it again, Escape menu");
    EXPECT_EQ(finish_hint(true, false, true, false, false, keys), "");
    EXPECT_EQ(finish_hint(false, false, false, false, false, keys), "");
}

TEST(RunLines, EffectsAndTheirMeters) {
    const std::vector<EffectKind> active{EffectKind::Turbo, EffectKind::SkisFront, EffectKind::Spring3};
    EXPECT_EQ(effects_line(active), "TURBO  FRONT SKIS  SPRING 3 LEVELS");
    EXPECT_EQ(effects_line({}), "");
    EXPECT_EQ(effect_colour(EffectKind::RocketBooster), (Color{45, 180, 255, 255}));

    struct Fade {
        double now;
        std::optional<double> ending;
        float opacity;
        float appear;
    };
    const std::vector<Fade> fades{
        {10.0, std::nullopt, 0.0f, 0.0f},   // starting now: invisible
        {10.28, std::nullopt, 1.0f, 1.0f},  // whole after 0.28 s
        {10.14, std::nullopt, 0.875f, 0.875f},
        {12.2, 12.0, 0.75f, 1.0f},  // half way out: 1 − 0.5²
        {12.4, 12.0, 0.0f, 1.0f},   // gone 0.4 s after the end
    };
    for (const Fade& f : fades) {
        const MeterFade m = meter_fade(f.now, 10.0, f.ending);
        EXPECT_NEAR(m.opacity, f.opacity, 1e-4f) << f.now;
        EXPECT_NEAR(m.appear, f.appear, 1e-4f) << f.now;
    }
}

TEST(RunLines, TyresColourBySlipAndPlacesMoveWithTheAward) {
    struct Tyre {
        float slip;
        bool ground;
        Color colour;
    };
    const std::vector<Tyre> tyres{{0.0f, true, {156, 242, 58, 255}},  {-1.0f, true, {156, 242, 58, 255}},
                                  {0.25f, true, {180, 229, 58, 255}}, {0.5f, true, {255, 190, 60, 255}},
                                  {1.0f, true, {255, 60, 50, 255}},   {3.0f, true, {255, 60, 50, 255}},
                                  {0.5f, false, {238, 238, 238, 60}}};
    for (const Tyre& t : tyres) EXPECT_EQ(tyre_colour(t.slip, t.ground), t.colour) << t.slip;

    const MovingAnchors plain = moving_anchors(720.0f, 1.0f, false, 0, 0);
    EXPECT_FLOAT_EQ(plain.notice, 210.0f);
    EXPECT_FLOAT_EQ(plain.tuning, 210.0f);
    EXPECT_FLOAT_EQ(plain.finish, -4.0f);
    EXPECT_FLOAT_EQ(plain.award, 216.0f);
    EXPECT_FLOAT_EQ(moving_anchors(720.0f, 1.0f, false, 3, 5).tuning, 384.0f);
    EXPECT_FLOAT_EQ(moving_anchors(3240.0f, 2.0f, false, 0, 0).award, 486.0f);

    // The notice keeps its place while it clears the tachometer's ring (whose
    // top is 162.5 above the bottom) and otherwise goes under the ring.
    struct NoticeCase {
        float height;
        float scale;
        float notice;
    };
    const std::vector<NoticeCase> notices{
        {720.0f, 1.0f, 210.0f}, {540.0f, 1.0f, 210.0f}, {401.0f, 1.0f, 210.0f},  {400.0f, 1.0f, 370.5f},
        {360.0f, 1.0f, 330.5f}, {720.0f, 2.0f, 330.5f}, {3240.0f, 2.0f, 210.0f}, {270.0f, 1.0f, 240.5f}};
    // The hint after a finish keeps its code (170 above the bottom) in the
    // same windows and goes under the ring with the notice in the others,
    // with or without the award.
    for (const NoticeCase& c : notices) {
        const MovingAnchors a = moving_anchors(c.height, c.scale, false, 0, 0);
        const float notice = a.notice;
        EXPECT_FLOAT_EQ(notice, c.notice) << c.height << " at " << c.scale;
        EXPECT_EQ(a.low, c.notice != 210.0f) << c.height << " at " << c.scale;
        EXPECT_FLOAT_EQ(a.hint, a.low ? c.notice : -170.0f) << c.height << " at " << c.scale;
        EXPECT_FLOAT_EQ(moving_anchors(c.height, c.scale, true, 0, 0).hint, a.hint) << c.height;
        EXPECT_LE(notice + NOTICE_ROOM, c.height / c.scale) << c.height << " at " << c.scale;
    }

    const MovingAnchors awarded = moving_anchors(720.0f, 1.0f, true, 0, 0);
    EXPECT_FLOAT_EQ(awarded.award_line, 216.0f + 116.96f);
    EXPECT_FLOAT_EQ(awarded.notice, awarded.award_line + 52.8f);
    EXPECT_FLOAT_EQ(awarded.finish, awarded.award_line + 97.2f);  // below the award line and the notice
    EXPECT_FLOAT_EQ(moving_anchors(2000.0f, 1.0f, true, 0, 0).finish, 1000.0f);  // half the window is lower
}

}  // namespace
}  // namespace client::hud
