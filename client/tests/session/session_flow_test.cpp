// The session component's hooks on their own records, without a game: which
// menu opens over a track, what going back to it restarts, and what leaving
// takes with it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/content/cups.hpp"
#include "client/net/network_client.hpp"
#include "client/session/session_flow.hpp"
#include "game/race/tick.hpp"
#include "game/tests/race/golden_race.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"

namespace client::session {
namespace {

using CM = game::wire::messages::ClientMessage;

// The room's socket: whether a Leave came, within a short bounded wait.
struct RoomPeer {
    game::wire::NetworkSocket socket = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    game::wire::SocketAddress address = *socket.local_address();

    bool heard_leave() {
        for (int idle = 0; idle < 200;) {
            auto got = socket.recv_bytes();
            if (!got || !*got) {
                ++idle;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            auto plain = game::wire::unframe_message((*got)->bytes);
            if (!plain) continue;
            auto message = game::wire::messages::decode_client_message(*plain);
            if (message && std::holds_alternative<CM::Leave>(message->value)) return true;
        }
        return false;
    }
};

constexpr std::size_t CAMPAIGN_TRACK = 3;

struct Kind {
    const char* name;
    bool campaign;
    bool room;
    bool backdrop;
};

Session session_of(const Kind& k, RoomPeer& peer) {
    Session s;
    if (k.campaign) s.identity.campaign_index = CAMPAIGN_TRACK;
    if (k.room) s.room.net = *client::net::NetworkClient::connect(peer.address);
    s.backdrop.on = k.backdrop;
    return s;
}

TEST(SessionFlow, PausingOpensTheCupOfACampaignTrackDrivenAloneAndTheRootElsewhere) {
    const auto [cup, place] = client::content::campaign::cup_of(CAMPAIGN_TRACK);
    const std::vector<CampaignMap> campaign = campaign_maps();
    struct Case {
        Kind kind;
        client::menu::Screen screen;
    };
    const std::vector<Case> cases = {
        {{"solo campaign track", true, false, false}, client::menu::Screen::Cup},
        {{"room on a campaign track", true, true, false}, client::menu::Screen::Root},
        {{"backdrop of a campaign track", true, false, true}, client::menu::Screen::Cup},
        {{"solo track of no campaign", false, false, false}, client::menu::Screen::Root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        RoomPeer peer;
        const std::optional<Session> session = session_of(c.kind, peer);
        client::menu::Menu menu;
        menu.screen = client::menu::Screen::Settings;
        pause(session, campaign, menu);
        EXPECT_EQ(menu.screen, c.screen);
        if (c.screen != client::menu::Screen::Cup) continue;
        EXPECT_EQ(menu.campaign_cursor, cup);
        EXPECT_EQ(menu.cup_cursor, place);
        EXPECT_TRUE(menu.campaign_opened) << "the cup keeps this place rather than the player's progress";
    }
    client::menu::Menu menu;
    menu.screen = client::menu::Screen::Settings;
    pause(std::nullopt, campaign, menu);
    EXPECT_EQ(menu.screen, client::menu::Screen::Root) << "no session: the root menu";

    // The session's index names an entry of the session records' list; the
    // cup is the catalogue's track of that entry's id, whatever the list's order.
    const std::vector<CampaignMap> reversed(campaign.rbegin(), campaign.rend());
    std::optional<Session> session = Session{};
    session->identity.campaign_index = campaign.size() - 1 - CAMPAIGN_TRACK;
    pause(session, reversed, menu);
    EXPECT_EQ(menu.screen, client::menu::Screen::Cup);
    EXPECT_EQ(menu.campaign_cursor, cup);
    EXPECT_EQ(menu.cup_cursor, place);
}

// The session's campaign entry, and the catalogue's track it is, for lists
// in the catalogue's order, in another order and with entries it lacks.
TEST(SessionFlow, TheSessionsCampaignEntryIsTheCatalogueTrackOfItsId) {
    const std::vector<CampaignMap> campaign = campaign_maps();
    ASSERT_GT(campaign.size(), CAMPAIGN_TRACK);
    const std::vector<CampaignMap> reversed(campaign.rbegin(), campaign.rend());
    const std::vector<CampaignMap> stranger = {{"no-such-track", "nowhere", "Nowhere"},
                                               campaign[CAMPAIGN_TRACK]};
    const std::uint32_t last = static_cast<std::uint32_t>(campaign.size() - 1);
    struct Case {
        const char* name;
        const std::vector<CampaignMap>& listed;
        std::optional<std::size_t> index;
        std::optional<std::uint32_t> catalogue;
    };
    const std::vector<Case> cases = {
        {"the catalogue's order", campaign, CAMPAIGN_TRACK, CAMPAIGN_TRACK},
        {"the catalogue's order, its last track", campaign, last, last},
        {"reversed: the first entry", reversed, 0, last},
        {"reversed", reversed, last - CAMPAIGN_TRACK, CAMPAIGN_TRACK},
        {"a track the catalogue lacks", stranger, 0, std::nullopt},
        {"a catalogue track at another place", stranger, 1, CAMPAIGN_TRACK},
        {"past the list's end", stranger, 2, std::nullopt},
        {"off the campaign", campaign, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackIdentity identity;
        identity.campaign_index = c.index;
        const CampaignMap* map = identity.campaign_map(c.listed);
        ASSERT_EQ(map != nullptr, c.index && *c.index < c.listed.size());
        if (map) {
            EXPECT_EQ(map, &c.listed[*c.index]);
        }
        EXPECT_EQ(identity.catalogue_index(c.listed), c.catalogue);
    }
}

TEST(SessionFlow, GoingBackRestartsOnlyAnUnfinishedRunOfTheTrackDriven) {
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    const std::shared_ptr<const game::track::Track> track{std::shared_ptr<void>{},
                                                          &game::race::golden::test_loop()};
    struct Case {
        const char* name;
        bool loaded;
        bool backdrop;
        std::optional<game::race::Phase> phase;
        Resumed resumed;
    };
    const std::vector<Case> cases = {
        {"a run racing", true, false, game::race::Phase::Racing, {true, true}},
        {"a run counting down", true, false, game::race::Phase::Countdown, {true, true}},
        {"a finished run", true, false, game::race::Phase::Finished, {true, false}},
        {"no run yet", true, false, std::nullopt, {true, false}},
        {"the track still loading", false, false, game::race::Phase::Racing, {false, false}},
        {"the menu's backdrop", true, true, game::race::Phase::Racing, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Session> session = Session{};
        if (c.loaded) session->track = track;
        session->backdrop.on = c.backdrop;
        if (c.phase) {
            session->run = game::race::RunState::at_start(params, *track);
            session->run->phase = *c.phase;
        }
        const Resumed resumed = resume(session);
        EXPECT_EQ(resumed.resumes, c.resumed.resumes);
        EXPECT_EQ(resumed.restart, c.resumed.restart);
    }
    EXPECT_FALSE(resume(std::nullopt).resumes);
}

TEST(SessionFlow, LeavingTellsTheRoomAndLetsGoOfWhatWaitedForTheTrack) {
    struct Case {
        Kind kind;
        bool watched;    // a run picked to watch drove the session
        bool own_track;  // what leaving answers
    };
    const std::vector<Case> cases = {
        {{"a room's campaign track", true, true, false}, false, true},
        {{"a watched solo run", true, false, false}, true, true},
        {{"the menu's backdrop", true, false, true}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        RoomPeer peer;
        std::optional<Session> session = session_of(c.kind, peer);
        if (c.watched) session->identity.watch_label = std::pair{std::string("Ann"), game::race::RaceTime{}};
        SessionRecords records;
        records.watch_replay.emplace();
        records.solo.solo_after_fetch = CAMPAIGN_TRACK;
        TrackArrival arrival;
        auto [sender, receiver] = kelvane_core::sync::unbounded_channel<kelvane_resource::ResourceEvent>();
        arrival.track_reload.emplace(
            TrackReload{CAMPAIGN_TRACK, std::move(receiver), "0004", "map.glb", 0.0});
        client::menu::MenuRecords menus;
        menus.menu.screen = client::menu::Screen::Settings;
        client::account::Account account;
        client::audio::GameAudio sound;

        const Left left = leave(session, records, arrival, nullptr, menus, account, sound);

        EXPECT_EQ(left.own_track, c.own_track);
        EXPECT_FALSE(session);
        EXPECT_EQ(menus.menu.screen, c.own_track ? client::menu::Screen::Cup : client::menu::Screen::Settings)
            << "the player's own campaign track goes back to its cup; the backdrop leaves the menu be";
        EXPECT_EQ(records.watch_replay.has_value(), !c.watched)
            << "a run picked to watch ends with its session; a --replay stays";
        EXPECT_FALSE(records.solo.solo_after_fetch);
        ASSERT_TRUE(arrival.track_reload) << "a map being read again is still reported";
        EXPECT_FALSE(arrival.track_reload->solo) << "but starts no solo run";
        if (c.kind.room) {
            EXPECT_TRUE(peer.heard_leave()) << "the room hears of it at once";
        }
    }
}

}  // namespace
}  // namespace client::session
