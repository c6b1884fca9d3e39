// The campaign scenarios' verdicts over facts written by hand: the ghost's
// name tag, the ghosts raced, the track fetched (again) and the campaign
// flow, each passing on its good facts and failing on each fault.
#include "client/scenario/campaign_checks.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/scenario/check.hpp"
#include "client/scenario/runner.hpp"

namespace client::scenario {
namespace {

using client::session::frame::GhostTagFacts;
using game::race::RaceTime;

const CampaignTrack FIRST{"campaign/0001", "First Light"};
const CampaignTrack NEXT{"campaign/0002", "Second Wind"};

TEST(CampaignChecksShown, WritesMinutesSecondsAndTenThousandths) {
    EXPECT_EQ(shown(RaceTime{1'234'567}), "2:03.4567");
    EXPECT_EQ(shown(RaceTime{0}), "0:00.0000");
    EXPECT_EQ(shown(std::nullopt), "none");
}

TEST(CampaignChecksGhostNamed, TheNameTagsWordsFramesAndDistance) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::uint32_t frames;
        std::uint32_t far;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"a two-word name ending in the wanted word", {"Ann recordholder"}, 10, 0, true},
        {"the name itself", {"recordholder"}, 2, 0, true},
        {"a one-word name that only begins with it", {"recordholderX"}, 10, 0, false},
        {"one name of two that does not fit", {"recordholder", "Bo"}, 10, 0, false},
        {"shown in one frame only", {"recordholder"}, 1, 0, false},
        {"a quarter of the frames far off", {"recordholder"}, 8, 2, true},
        {"more than a quarter far off", {"recordholder"}, 8, 3, false},
        {"never shown", {}, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GhostTagFacts tags;
        tags.names = {k.names.begin(), k.names.end()};
        tags.tagged_frames = k.frames;
        tags.far_frames = k.far;
        EXPECT_EQ(ghost_named(tags, "recordholder").first, k.passes);
    }
    GhostTagFacts tags;
    tags.names = {"recordholder"};
    tags.tagged_frames = 5;
    tags.max_off = 41.25f;
    tags.far_frames = 1;
    tags.first_far = GhostTagFacts::FarTag{{10.0f, 20.0f, 30.0f, 8.0f}, {25.0f, 70.0f}, 3};
    EXPECT_EQ(
        ghost_named(tags, "recordholder").second,
        "GhostNamed: names {\"recordholder\"} over the ghost in 5 frames (at least 2 wanted), at most 41.2 "
        "px "
        "off the point it hangs from, more than 40 px off in 1 frames (first: drawn at Some(Rect { x: 10, "
        "y: 20, width: 30, height: 8 }), hung from Some([25, 70]), frame Some(3))");
}

// A run of the player driven in a straight line for `car` metres beside a
// ghost that drives `ghost` metres, in 10 ticks.
void drive(RunGhostFacts& facts, std::uint32_t run, double car, std::optional<RaceGhost> ghost,
           double ghost_m) {
    for (int t = 0; t <= 10; ++t) {
        std::optional<GhostSeen> seen;
        if (ghost) seen = GhostSeen{*ghost, glm::dvec3(0.0, 0.0, ghost_m * t / 10.0)};
        record_run_ghost(facts, run, glm::dvec3(car * t / 10.0, 0.0, 0.0), seen);
    }
}

TEST(CampaignChecksRunGhosts, MetresAreCountedPerRunFromItsFirstTick) {
    RunGhostFacts facts;
    drive(facts, 1, 100.0, RaceGhost{"own", std::nullopt, RaceTime{300'000}}, 80.0);
    drive(facts, 2, 30.0, std::nullopt, 0.0);
    ASSERT_EQ(facts.runs.size(), 2u);
    EXPECT_NEAR(facts.runs[0].car_metres, 100.0f, 1e-3);
    EXPECT_NEAR(facts.runs[0].ghost_metres, 80.0f, 1e-3);
    EXPECT_EQ(facts.runs[0].ghost, (RaceGhost{"own", std::nullopt, RaceTime{300'000}}));
    EXPECT_NEAR(facts.runs[1].car_metres, 30.0f, 1e-3) << "the jump back to the start is not driven";
    EXPECT_FALSE(facts.runs[1].ghost);
}

TEST(CampaignChecksGhostsRaced, TheSequenceOfGhostsAgainstTheWantedOnes) {
    const RaceGhost own{"own", std::nullopt, RaceTime{310'000}};
    const RaceGhost kept{"kept", std::string("recordholder"), RaceTime{290'000}};
    const RaceGhost kept_two_words{"kept", std::string("Ann recordholder"), RaceTime{290'000}};
    const RaceGhost kept_other{"kept", std::string("recordholderX"), RaceTime{290'000}};
    const std::vector<GhostWanted> wanted = {
        {true, std::nullopt}, {false, "recordholder"}, {true, std::nullopt}};
    struct Run {
        std::optional<RaceGhost> ghost;
        double car;
        double ghost_m;
    };
    struct Case {
        const char* what;
        std::vector<Run> runs;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"own, kept, own", {{own, 300, 300}, {kept, 300, 300}, {own, 300, 300}}, true},
        {"a fourth run against the own ghost",
         {{own, 300, 300}, {kept, 300, 300}, {own, 300, 300}, {own, 300, 300}},
         true},
        {"a kept ghost named in two words",
         {{own, 300, 300}, {kept_two_words, 300, 300}, {own, 300, 300}},
         true},
        {"a kept ghost of another name", {{own, 300, 300}, {kept_other, 300, 300}, {own, 300, 300}}, false},
        {"a ghost stopped at 59 m", {{own, 300, 300}, {kept, 300, 59}, {own, 300, 300}}, false},
        {"a raced run without a ghost",
         {{own, 300, 300}, {std::nullopt, 300, 0}, {kept, 300, 300}, {own, 300, 300}},
         false},
        {"runs shorter than 60 m are passed over",
         {{std::nullopt, 20, 0}, {own, 300, 300}, {kept, 59, 0}, {kept, 300, 300}, {own, 300, 300}},
         true},
        {"one ghost short", {{own, 300, 300}, {kept, 300, 300}}, false},
        {"nothing raced", {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ScenarioFacts facts;
        std::uint32_t n = 0;
        for (const Run& r : k.runs) drive(facts.run_ghosts, ++n, r.car, r.ghost, r.ghost_m);
        EXPECT_EQ(ghosts_raced(facts, wanted).first, k.passes);
    }
    ScenarioFacts facts;
    drive(facts.run_ghosts, 1, 300, own, 250);
    drive(facts.run_ghosts, 2, 300, kept, 250);
    drive(facts.run_ghosts, 3, 300, own, 250);
    facts.race_against_set = {"record", "own"};
    const auto [passed, message] = ghosts_raced(facts, wanted);
    EXPECT_TRUE(passed);
    EXPECT_EQ(
        message,
        "GhostsRaced: wanted [Own, Kept(Some(\"recordholder\")), Own], raced [(\"own\", None), (\"kept\", "
        "Some(\"recordholder\")), (\"own\", None)], runs with no ghost driving [], the runs: run 1: own "
        "ghost "
        "None at 0:31.0000, the car drove 300 m and the ghost 250 m; run 2: kept ghost "
        "Some(\"recordholder\") "
        "at 0:29.0000, the car drove 300 m and the ghost 250 m; run 3: own ghost None at 0:31.0000, the car "
        "drove 300 m and the ghost 250 m, Race against picked [\"record\", \"own\"]");
}

client::account::RunOutcome outcome(std::uint64_t time) {
    client::account::RunOutcome o;
    o.time = time;
    o.personal_best = true;
    o.place = 4;
    o.drivers = 12;
    return o;
}

TEST(CampaignChecksFetches, TheTrackFetchedAgainOnceOrFetchedWhenMissing) {
    ScenarioFacts refetched;
    refetched.downloaded_again = {FIRST.folder};
    refetched.finishes = {{FIRST.folder, RaceTime{312'345}}};
    refetched.checked = {{FIRST.folder, outcome(312'345)}};
    EXPECT_TRUE(refetches_track(refetched, FIRST).first) << refetches_track(refetched, FIRST).second;
    struct Fault {
        const char* what;
        std::function<void(ScenarioFacts&)> make;
    };
    const std::vector<Fault> faults = {
        {"fetched again twice", [](ScenarioFacts& f) { f.downloaded_again.push_back(FIRST.folder); }},
        {"never fetched again", [](ScenarioFacts& f) { f.downloaded_again.clear(); }},
        {"a warning shown", [](ScenarioFacts& f) { f.warnings.push_back("times set on it won't count"); }},
        {"the server checked another time", [](ScenarioFacts& f) { f.checked[0].second.time = 1; }},
        {"no finish", [](ScenarioFacts& f) { f.finishes.clear(); }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        ScenarioFacts f = refetched;
        fault.make(f);
        EXPECT_FALSE(refetches_track(f, FIRST).first);
    }

    ScenarioFacts fetched;
    fetched.signed_in_as = "Ann";
    fetched.downloaded = {FIRST.folder};
    fetched.finishes = {{FIRST.folder, RaceTime{312'345}}};
    fetched.checked = {{FIRST.folder, outcome(312'345)}};
    EXPECT_TRUE(fetches_track(fetched, FIRST).first);
    ScenarioFacts copy = fetched;
    copy.checked.clear();
    copy.refused = {{FIRST.folder, "this run is a copy of a run already recorded"}};
    EXPECT_TRUE(fetches_track(copy, FIRST).first) << "a copy of a run is the records service's business";
    copy.refused.push_back({FIRST.folder, "the game needs an update"});
    EXPECT_FALSE(fetches_track(copy, FIRST).first);
    ScenarioFacts signed_out = fetched;
    signed_out.signed_in_as.reset();
    EXPECT_FALSE(fetches_track(signed_out, FIRST).first);
    ScenarioFacts not_fetched = fetched;
    not_fetched.downloaded.clear();
    EXPECT_EQ(
        fetches_track(not_fetched, FIRST),
        (Verdict{
            false,
            "FetchesTrack: signed in as Some(\"Ann\"), downloaded [], finish Some((\"campaign/0001\", "
            "0:31.2345)), checked Some(RunOutcome { time: 0:31.2345, previous_best: None, personal_best: "
            "true, place: Some(4), drivers: 12, kept: false }), refused []"}));
}

ScenarioFacts campaign_played() {
    ScenarioFacts f;
    f.signed_in_as = "Ann";
    f.maps_played = {FIRST.name, NEXT.name};
    f.finishes = {{FIRST.folder, RaceTime{312'345}}};
    f.checked = {{FIRST.folder, outcome(312'345)}};
    f.record_ghost = {{FIRST.folder, "recordholder"}};
    f.hud.award_log = {{"GOLD MEDAL", 40.5f, "0:31.2345"}};
    f.finish_menu_text = "  Drive again\n> Next track   " + NEXT.name + "\n  Back to the cup";
    f.main_menu_text = "Campaign\n  " + FIRST.name + "   0:31.2345  gold\n  " + NEXT.name + "\n";
    f.back_on_menu = true;
    return f;
}

// The first run's finish as the announcer's facts keep it, with the track's
// board held by then.
void board_held_at_finish(ScenarioFacts& f) {
    VoiceRun run;
    run.known = FinishKnown{.time = RaceTime{312'345}, .board = BoardServed{}};
    f.voice.runs.push_back(std::move(run));
}

TEST(CampaignChecksFlow, FromTheFirstFinishBackToTheMenu) {
    const auto [passed, message] = campaign_flow(campaign_played(), FIRST, NEXT);
    EXPECT_TRUE(passed) << message;
    // The world record called at the line with the board held shows until
    // the records service places the run lower: the medal comes next.
    ScenarioFacts record_first = campaign_played();
    board_held_at_finish(record_first);
    record_first.hud.award_log.insert(record_first.hud.award_log.begin(), {"WORLD RECORD", 40.4f, ""});
    record_first.hud.award_log.back().line = "2ND IN THE WORLD";
    EXPECT_TRUE(campaign_flow(record_first, FIRST, NEXT).first);
    // A true world record: placed first, the record stands, called at the
    // line or only once the place came.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "called at the line" : "called by the place");
        ScenarioFacts record = campaign_played();
        record.checked[0].second.place = 1;
        if (held) {
            board_held_at_finish(record);
            record.hud.award_log = {{"WORLD RECORD", 40.4f, ""}};
        } else {
            record.hud.award_log.push_back({"WORLD RECORD", 41.0f, ""});
        }
        EXPECT_TRUE(campaign_flow(record, FIRST, NEXT).first) << campaign_flow(record, FIRST, NEXT).second;
    }
    EXPECT_TRUE(
        message.starts_with("CampaignFlow: signed in as Some(\"Ann\"), maps played [\"First Light\", "
                            "\"Second Wind\"], campaign finishes [(\"campaign/0001\", 0:31.2345)], "))
        << message;
    EXPECT_TRUE(
        message.ends_with(", back on the menu true, the menu's line for the track \"First Light   "
                          "0:31.2345  gold\""))
        << message;
    struct Fault {
        const char* what;
        std::function<void(ScenarioFacts&)> make;
    };
    const std::vector<Fault> faults = {
        {"the menu lists the track without its time",
         [](ScenarioFacts& f) { f.main_menu_text = "Campaign\n  " + FIRST.name + "\n"; }},
        {"the award is no medal", [](ScenarioFacts& f) { f.hud.award_log[0].award = "NEW BEST"; }},
        {"a world record that no medal follows",
         [](ScenarioFacts& f) {
             f.hud.award_log = {{"WORLD RECORD", 40.5f, ""}};
         }},
        {"a world record, then no medal",
         [](ScenarioFacts& f) {
             f.hud.award_log = {{"WORLD RECORD", 40.5f, ""}, {"NEW BEST", 40.6f, "2ND IN THE WORLD"}};
         }},
        {"a third track played", [](ScenarioFacts& f) { f.maps_played.push_back("Third"); }},
        {"no next track offered", [](ScenarioFacts& f) { f.finish_menu_text = "  Drive again"; }},
        {"the record ghost of someone else", [](ScenarioFacts& f) { f.record_ghost->second = "Ann"; }},
        {"the run refused",
         [](ScenarioFacts& f) {
             f.refused = {{FIRST.folder, "copy of a run"}};
         }},
        {"not the player's best", [](ScenarioFacts& f) { f.checked[0].second.personal_best = false; }},
        {"never back on the menu", [](ScenarioFacts& f) { f.back_on_menu = false; }},
        {"signed out", [](ScenarioFacts& f) { f.signed_in_as.reset(); }},
        {"a world record called with no board held, placed lower",
         [](ScenarioFacts& f) {
             f.hud.award_log.insert(f.hud.award_log.begin(), {"WORLD RECORD", 40.4f, ""});
         }},
        {"placed first, and the medal stays",
         [](ScenarioFacts& f) {
             board_held_at_finish(f);
             f.checked[0].second.place = 1;
         }},
        {"placed first, and the record gives way to the medal",
         [](ScenarioFacts& f) {
             board_held_at_finish(f);
             f.checked[0].second.place = 1;
             f.hud.award_log.insert(f.hud.award_log.begin(), {"WORLD RECORD", 40.4f, ""});
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        ScenarioFacts f = campaign_played();
        fault.make(f);
        EXPECT_FALSE(campaign_flow(f, FIRST, NEXT).first);
    }
}

TEST(CampaignChecksJudge, TheCampaignAssertionsAreJudgedNotRefused) {
    ScenarioFacts facts;
    facts.ghost_tag.names = {"recordholder"};
    facts.ghost_tag.tagged_frames = 3;
    const Judged judged = judge({with_text(AssertionKind::GhostNamed, "recordholder")}, facts, nullptr);
    ASSERT_EQ(judged.lines.size(), 2u);
    EXPECT_TRUE(judged.lines[0].starts_with("[ASSERT:PASS] GhostNamed: names {\"recordholder\"}"))
        << judged.lines[0];
    const std::pair<CampaignTrack, CampaignTrack> tracks = first_two_tracks();
    EXPECT_EQ(tracks.first.folder, "campaign/0001");
    EXPECT_EQ(campaign_folder("0001"), "campaign/0001");
    EXPECT_EQ(campaign_folder("not-a-track"), "not-a-track");
}

}  // namespace
}  // namespace client::scenario

namespace client::scenario {
namespace {

ScenarioFacts room_menus_walked() {
    ScenarioFacts f;
    f.room_menus.paused_in_room = {{"Resume", "Leave the room", "Settings", "Quit"}};
    f.room_menus.finish_rows = {{"Drive again   ", "Leave the room", "Rate up", "Rate down"}};
    f.room_menus.paused_alone = {{"Resume", "Play", "Time attack   3 drivers", "Settings"}};
    f.room_menus.stage = 4;
    f.welcomes = 2;
    f.hud.circuit_checks = 40;
    f.hud.circuit_seen = CircuitSeen{
        "Time attack   next track in 2:10\n  First Light\n> Second Wind\n  Dune\n  Harbour\n  Pines",
        "Second Wind",
        {"First Light", "Second Wind", "Dune", "Harbour", "Pines"}};
    return f;
}

TEST(RoomMenusCheck, ThePauseAndFinishMenusTheCircuitAndTheWayBackIn) {
    const auto [passed, text] = room_menus_check(room_menus_walked());
    EXPECT_TRUE(passed) << text;
    // A small window breaks the heading and a long title at their spaces:
    // the rows read as before.
    ScenarioFacts broken = room_menus_walked();
    broken.hud.circuit_seen->circuit =
        "Time attack   next track\nin 2:10\n  First\nLight\n> Second Wind\n  Dune\n  Harbour\n  Pines";
    const auto [broken_passed, broken_text] = room_menus_check(broken);
    EXPECT_TRUE(broken_passed) << broken_text;
    EXPECT_TRUE(text.starts_with(
        "RoomMenus: all as wanted. Paused in the room Some([\"Resume\", \"Leave the room\", "))
        << text;
    struct Fault {
        const char* what;
        std::function<void(ScenarioFacts&)> make;
        const char* says;
    };
    const std::vector<Fault> faults = {
        {"never paused in the room", [](ScenarioFacts& f) { f.room_menus.paused_in_room.reset(); },
         "the race was never paused in the room"},
        {"the room offered again",
         [](ScenarioFacts& f) { f.room_menus.paused_in_room->push_back("Time attack   3 drivers"); },
         "the pause menu in the room offered the room again"},
        {"a finish menu without its ratings",
         [](ScenarioFacts& f) {
             f.room_menus.finish_rows = {{"Drive again", "Leave the room", "Next track"}};
         },
         "the finish menu in the room offered [\"Drive again\", \"Leave the room\", \"Next track\"]"},
        {"a track's number", [](ScenarioFacts& f) { f.hud.circuit_seen->circuit += "\n  0042"; },
         "the circuit block does not list the day's five tracks"},
        {"a number in a line", [](ScenarioFacts& f) { f.hud.circuit_seen->circuit.replace(17, 0, "0042 "); },
         "the circuit block shows a track's number"},
        {"two marked lines", [](ScenarioFacts& f) { f.hud.circuit_seen->circuit.replace(33, 1, ">"); },
         "the circuit block marks [\"> First Light\", \"> Second Wind\"], wanted the room's track \"Second "
         "Wind\" "
         "alone"},
        {"misplaced too often",
         [](ScenarioFacts& f) {
             f.hud.hud_layout_faults = {"a", "b", "c"};
         },
         "the circuit block was judged on 40 frames and misplaced on 3: Some(\"a\")"},
        {"no way back into the room",
         [](ScenarioFacts& f) {
             f.room_menus.paused_alone = {{"Resume", "Play"}};
         },
         "the pause menu of a track driven alone had no way into the room"},
        {"welcomed once", [](ScenarioFacts& f) { f.welcomes = 1; },
         "the walk got to stage 4 of 4 and the room welcomed the driver 1 times"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        ScenarioFacts f = room_menus_walked();
        fault.make(f);
        const auto [failed_passed, failed_text] = room_menus_check(f);
        EXPECT_FALSE(failed_passed);
        EXPECT_NE(failed_text.find(fault.says), std::string::npos) << failed_text;
    }
}

}  // namespace
}  // namespace client::scenario
