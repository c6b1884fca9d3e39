// Watching a room race: the status the player's place calls for and whom
// they may watch, and stepping through the candidates with the gear keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/session/spectate/watching.hpp"

namespace client::session::spectate {
namespace {

using game::wire::PlayerId;
using game::wire::messages::DriverStatus;
using Kind = DriverStatus::Kind;
using game::wire::messages::RoomPhase;

game::wire::messages::StandingRow row(std::uint32_t id, std::string name, Kind kind,
                                      std::uint32_t round = 0) {
    game::wire::messages::StandingRow r;
    r.player = PlayerId{id};
    r.name = std::move(name);
    r.status = DriverStatus{kind, round};
    return r;
}

std::vector<std::string> names(const std::vector<Followable>& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f.name.text());
    return out;
}

TEST(Watching, ThePlayersPlaceInTheRoomGivesTheStatusAndWhomToWatch) {
    game::wire::messages::RoomState race;
    race.phase = RoomPhase::Race;
    race.race = 2;
    struct Case {
        const char* name;
        Kind own;
        std::uint8_t mode;
        bool finished;
        std::optional<std::uint32_t> my_race;
        std::optional<std::string> text;
        std::vector<std::string> candidates;
    };
    const std::vector<Case> cases{
        {"knocked out", Kind::KnockedOut, 1, false, std::nullopt, "Knocked out in round 2", {"Ada", "Bo"}},
        {"joined a cup",
         Kind::Watching,
         3,
         false,
         std::nullopt,
         "The cup began before you came",
         {"Ada", "Bo"}},
        {"joined mid-race",
         Kind::Watching,
         0,
         false,
         std::nullopt,
         "You came after this race's grid",
         {"Ada", "Bo"}},
        // Finished in this race while others race: only those still driving.
        {"finished", Kind::Finished, 0, true, 2, "Waiting for the others to finish", {"Ada"}},
        {"finished an older race", Kind::Finished, 0, true, 1, std::nullopt, {}},
        {"racing", Kind::Driving, 0, false, 2, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::wire::messages::Standings standings;
        standings.mode = c.mode;
        standings.rows = {row(1, "Ada", Kind::Driving), row(2, "Me", c.own, 2), row(3, "Bo", Kind::Finished),
                          row(4, "Cy", Kind::Away)};
        const auto status = watch_status({.standings = &standings,
                                          .own = PlayerId{2},
                                          .run_finished = c.finished,
                                          .room = &race,
                                          .my_race = c.my_race});
        ASSERT_EQ(status.has_value(), c.text.has_value());
        if (status) {
            EXPECT_EQ(status->text, *c.text);
            EXPECT_EQ(names(status->candidates), c.candidates);
        }
    }
}

TEST(Watching, TheGearKeysStepThroughTheCandidatesAndWrap) {
    const std::vector<Followable> three{{common::ShownText::cut("A"), 10, 1},
                                        {common::ShownText::cut("B"), 20, 2},
                                        {common::ShownText::cut("C"), 30, 3}};
    struct Case {
        std::optional<std::uint32_t> watched;
        std::int32_t step;
        std::uint32_t next;
    };
    const std::vector<Case> cases{
        {20, +1, 30}, {30, +1, 10},          {10, -1, 30},
        {20, 0, 20},  {std::nullopt, 0, 10},  // nobody yet: the first
        {99, +1, 20},                         // gone from the list: from the first
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_watched(three, c.watched, c.step), c.next)
            << (c.watched ? *c.watched : 0) << " stepped " << c.step;
    EXPECT_FALSE(next_watched({}, 20, 1).has_value());
}

}  // namespace
}  // namespace client::session::spectate
