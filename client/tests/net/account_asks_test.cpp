// What an account event asks of the game above the room link: only what
// the facts of the moment call for, with the records below changed as the
// game has always changed them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/net/account_events.hpp"
#include "game/race/race_time.hpp"

namespace client::net {
namespace {

namespace ev = client::account::event;

std::size_t kind(AccountAsk ask) {
    return ask.index();
}
const std::size_t NOTICE = kind(ask::Notice{});
const std::size_t CONNECT = kind(ask::Connect{});
const std::size_t GIVEN_UP = kind(ask::JoinGivenUp{});
const std::size_t REJOIN = kind(ask::RejoinRanked{});
const std::size_t RECORD_GHOST = kind(ask::RecordGhost{});
const std::size_t NO_RECORD_GHOST = kind(ask::NoRecordGhost{});

struct Records {
    client::account::AccountRecords account;
    RoomLink room_link;
    client::menu::MenuRecords menus;
    client::hud::HudRecords hud;
    client::settings::GameSettings settings;
    client::settings::SettingsSaving saving;

    std::vector<std::size_t> handle(const AccountFacts& facts, client::account::Event event) {
        std::vector<std::size_t> kinds;
        for (const AccountAsk& a : on_account_event(
                 {account, room_link, menus, hud, settings, saving, nullptr}, facts, std::move(event)))
            kinds.push_back(a.index());
        return kinds;
    }
};

// A session on campaign track "0001", in play, its own run finished.
AccountFacts on_first_track() {
    AccountFacts f;
    f.session = true;
    f.track = "0001";
    f.campaign_index = 0;
    f.own_run_finished = true;
    return f;
}

// The record run of a track, as the account's answer names it: only its
// track matters to what the game is asked.
client::account::event::Ghost record_run(std::string track) {
    client::account::event::Ghost ghost;
    ghost.track = std::move(track);
    return ghost;
}

TEST(AccountAsks, EachEventAsksOnlyWhatTheFactsOfTheMomentCallFor) {
    using Kinds = std::vector<std::size_t>;
    struct Case {
        const char* name;
        AccountFacts facts;
        client::account::Event event;
        Kinds asks;
    };
    AccountFacts menu;
    menu.main_menu = true;
    AccountFacts waiting;
    waiting.awaits_ticket = true;
    AccountFacts unfinished = on_first_track();
    unfinished.own_run_finished = false;
    AccountFacts backdrop = on_first_track();
    backdrop.backdrop = true;
    backdrop.main_menu = true;
    std::vector<Case> cases;
    cases.push_back({"a queued run, own run finished", on_first_track(), ev::RunInLine{"0001", 3}, {NOTICE}});
    cases.push_back({"a queued run, own run not finished", unfinished, ev::RunInLine{"0001", 3}, {}});
    cases.push_back(
        {"the record run of the session's track", on_first_track(), record_run("0001"), {RECORD_GHOST}});
    cases.push_back({"the record run of another track", on_first_track(), record_run("0002"), {}});
    cases.push_back({"the record run without a session", menu, record_run("0001"), {}});
    cases.push_back(
        {"no record run, in a session", on_first_track(), ev::NoGhost{"0002"}, {NO_RECORD_GHOST}});
    cases.push_back({"no record run, without a session", menu, ev::NoGhost{"0001"}, {}});
    cases.push_back({"a ticket for a join waiting", waiting, ev::TicketReady{}, {CONNECT}});
    cases.push_back({"a ticket nobody waits for", menu, ev::TicketReady{}, {}});
    cases.push_back(
        {"no ticket for a join waiting", waiting, ev::TicketFailed{"the site is down"}, {GIVEN_UP}});
    cases.push_back({"no ticket, nobody waiting", menu, ev::TicketFailed{"the site is down"}, {}});
    cases.push_back({"a ranked match, the menu over nothing", menu, ev::Ranked{{}, {{"m1", {}}}}, {REJOIN}});
    cases.push_back(
        {"a ranked match, the menu over the backdrop", backdrop, ev::Ranked{{}, {{"m1", {}}}}, {REJOIN}});
    cases.push_back({"a ranked match while on a track", on_first_track(), ev::Ranked{{}, {{"m1", {}}}}, {}});
    cases.push_back({"no ranked match", menu, ev::Ranked{}, {}});
    cases.push_back(
        {"a build check of a track not driven", on_first_track(), ev::TrackChecked{"0001", "ab", false}, {}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records r;
        r.menus.progress_known = true;
        r.account.account.ticket = "ticket";
        EXPECT_EQ(r.handle(c.facts, std::move(c.event)), c.asks);
    }
}

TEST(AccountAsks, TicketsRankedRejoinsAndBuildVerdictsLeaveTheirRecords) {
    Records r;
    r.account.account.ticket = "ticket";
    AccountFacts waiting;
    waiting.awaits_ticket = true;
    r.handle(waiting, ev::TicketReady{});
    EXPECT_EQ(r.room_link.net_ticket, "ticket");
    r.handle(waiting, ev::TicketFailed{"the site is down"});
    EXPECT_EQ(r.account.account.ticket, "");
    EXPECT_EQ(r.room_link.net_ticket, "");
    EXPECT_EQ(r.menus.menu_notice, "the site is down");

    // A ranked match is rejoined once in a program's run, and only once the
    // progress is known.
    AccountFacts menu;
    menu.main_menu = true;
    EXPECT_EQ(r.handle(menu, ev::Ranked{{}, {{"m1", {}}}}), std::vector<std::size_t>{});
    EXPECT_TRUE(r.account.ranked.has_value());
    r.menus.progress_known = true;
    EXPECT_EQ(r.handle(menu, ev::Ranked{{}, {{"m1", {}}}}), std::vector<std::size_t>{REJOIN});
    EXPECT_EQ(r.handle(menu, ev::Ranked{{}, {{"m1", {}}}}), std::vector<std::size_t>{});

    // The verdict on a build is kept whether or not it is driven; a match
    // on the build driven lets a later mismatch download again.
    AccountFacts driving = on_first_track();
    driving.driven_build = "ab";
    r.room_link.noted_tracks.insert("0001");
    r.handle(driving, ev::TrackChecked{"0001", "cd", false});
    EXPECT_TRUE(r.room_link.noted_tracks.contains("0001"));
    r.handle(driving, ev::TrackChecked{"0001", "ab", true});
    EXPECT_FALSE(r.room_link.noted_tracks.contains("0001"));
    EXPECT_EQ(r.account.track_verdicts.at("0001"), (std::pair<std::string, bool>{"ab", true}));

    // The board of the session's own track is the HUD's; another's is not.
    r.handle(driving, ev::Board{"0002", {{"Ann", "fr", game::race::RaceTime{100}, false}}});
    EXPECT_TRUE(r.hud.board.empty());
    r.handle(driving, ev::Board{"0001", {{"Ann", "fr", game::race::RaceTime{100}, false}}});
    ASSERT_EQ(r.hud.board.size(), 1u);
    EXPECT_EQ(r.hud.board[0].name, "Ann");
}

}  // namespace
}  // namespace client::net
