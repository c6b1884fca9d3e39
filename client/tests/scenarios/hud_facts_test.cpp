// What a running scenario learns from the HUD each step: the circuit's
// layout checked from the sixth step it shows online, its faults named, the
// effects pairs, the last finish line and the award's changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/content/campaign.hpp"
#include "client/scenario/hud_facts.hpp"

namespace client::scenario {
namespace {

constexpr glm::vec2 HUD_SCREEN{1280.0f, 720.0f};

// The circuit under the track's name and over the medal table, on screen.
HudShown circuit_shown() {
    HudShown shown;
    shown.circuit = "1 Meadow\n2 Quarry";
    shown.map_at = {1000, 24, 200, 30};
    shown.circuit_at = {1000, 60, 240, 60};
    shown.medals = "Gold 0:40.0000";
    shown.medals_at = {1000, 130, 200, 30};
    shown.track_title = "Meadow";
    return shown;
}

std::vector<std::string> two_titles() {
    return {"Meadow", "Quarry"};
}

TEST(HudFacts, TheCircuitIsFirstCheckedOnTheSixthStepInARowOnline) {
    HudFacts facts;
    const HudShown shown = circuit_shown();
    for (int step = 1; step <= 5; ++step) note_hud(facts, shown, true, HUD_SCREEN, 0.0f, two_titles);
    EXPECT_EQ(facts.circuit_frames, 5u);
    EXPECT_EQ(facts.circuit_checks, 0u);
    EXPECT_FALSE(facts.circuit_seen.has_value());
    note_hud(facts, shown, true, HUD_SCREEN, 0.0f, two_titles);
    EXPECT_EQ(facts.circuit_checks, 1u);
    ASSERT_TRUE(facts.circuit_seen.has_value());
    EXPECT_EQ(facts.circuit_seen->circuit, shown.circuit);
    EXPECT_EQ(facts.circuit_seen->track_title, "Meadow");
    EXPECT_EQ(facts.circuit_seen->day_titles, two_titles());
    EXPECT_TRUE(facts.hud_layout_faults.empty());

    // One step without the line, or off line, starts the count again.
    HudShown hidden = shown;
    hidden.circuit.clear();
    note_hud(facts, hidden, true, HUD_SCREEN, 0.0f, two_titles);
    EXPECT_EQ(facts.circuit_frames, 0u);
    for (int step = 1; step <= 5; ++step) note_hud(facts, shown, true, HUD_SCREEN, 0.0f, two_titles);
    note_hud(facts, shown, false, HUD_SCREEN, 0.0f, two_titles);
    EXPECT_EQ(facts.circuit_frames, 0u);
    EXPECT_EQ(facts.circuit_checks, 1u);
}

TEST(HudFacts, ALayoutCheckNamesWhereTheCircuitStrayed) {
    struct Case {
        std::string name;
        client::hud::Rect circuit;
        std::string medals;
        bool fault;
    };
    const std::vector<Case> cases{
        {"in place", {1000, 60, 240, 60}, "Gold", false},
        {"past the right edge", {1100, 60, 240, 60}, "Gold", true},
        {"past the bottom", {1000, 700, 240, 60}, "", true},
        {"left of the screen", {-1, 60, 240, 60}, "", true},
        {"over the track's name", {1000, 40, 240, 60}, "", true},
        {"over the medal table", {1000, 60, 240, 80}, "Gold", true},
        {"down to where no medal table shows", {1000, 60, 240, 80}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HudFacts facts;
        facts.circuit_frames = CIRCUIT_SETTLE_STEPS;
        HudShown shown = circuit_shown();
        shown.circuit_at = c.circuit;
        shown.medals = c.medals;
        note_hud(facts, shown, true, HUD_SCREEN, 0.0f, two_titles);
        EXPECT_EQ(facts.circuit_checks, 1u);
        ASSERT_EQ(facts.hud_layout_faults.size(), c.fault ? 1u : 0u);
        if (c.fault && c.name == "past the right edge") {
            EXPECT_EQ(
                facts.hud_layout_faults[0],
                "circuit at Rect { x: 1100, y: 60, width: 240, height: 60 } on a [1280, 720] screen, the "
                "name at Rect { x: 1000, y: 24, width: 200, height: 30 }, the medal table at Rect { x: "
                "1000, y: 130, width: 200, height: 30 }");
        }
    }
}

TEST(HudFacts, EffectsFinishAndAwardChanges) {
    HudFacts facts;
    struct Step {
        std::string effects, detail, finish, award, award_line;
        float at;
    };
    const std::vector<Step> steps{
        {"TURBO", "2.0 s", "", "", "", 1.0f},
        {"TURBO", "2.0 s", "0:41.2000", "GOLD", "0:41.2000", 2.0f},
        {"TURBO", "1.0 s", "", "GOLD", "0:41.2000", 3.0f},  // the same award pair again
        {"", "", "", "", "", 4.0f},                         // two empty texts are never logged
        {"", "", "0:39.0000", "", "NEW RECORD", 5.0f},
    };
    for (const Step& s : steps) {
        HudShown shown;
        shown.effects = s.effects;
        shown.effects_detail = s.detail;
        shown.finish = s.finish;
        shown.award = s.award;
        shown.award_line = s.award_line;
        note_hud(facts, shown, false, HUD_SCREEN, s.at, two_titles);
    }
    EXPECT_EQ(facts.notices,
              (std::set<std::pair<std::string, std::string>>{{"TURBO", "1.0 s"}, {"TURBO", "2.0 s"}}));
    EXPECT_EQ(facts.finish_line, "0:39.0000");
    ASSERT_EQ(facts.award_log.size(), 2u);
    EXPECT_EQ(facts.award_log[0].award, "GOLD");
    EXPECT_EQ(facts.award_log[0].at, 2.0f);
    EXPECT_EQ(facts.award_log[1].award, "");
    EXPECT_EQ(facts.award_log[1].line, "NEW RECORD");
    EXPECT_EQ(facts.award_log[1].at, 5.0f);
}

TEST(HudFacts, TheDaysCircuitIsNamedByItsCampaignTitles) {
    const std::vector<std::string> titles = neutral_circuit_titles(3ull * 86'400'000 + 5);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles, neutral_circuit_titles(3ull * 86'400'000));  // one circuit all day
    for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        const auto& maps = client::content::campaign::maps();
        EXPECT_TRUE(std::ranges::any_of(maps, [&](const auto& m) { return m.name == title; }));
    }
}

}  // namespace
}  // namespace client::scenario
