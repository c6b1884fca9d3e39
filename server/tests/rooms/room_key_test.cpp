#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "server/rooms/room_key.hpp"

namespace {

using namespace server::rooms;

TEST(RoomKey, TextFormNamesKindAndCopy) {
    EXPECT_EQ(to_string(RoomKey{RoomKind::Match(7), 0}), "RoomKey { kind: Match(7), copy: 0 }");
    EXPECT_EQ(fmt::format("{}", RoomKey{RoomKind::Cup, 3}), "RoomKey { kind: Cup, copy: 3 }");
    EXPECT_EQ(fmt::format("{}", RoomKind::RankedQueue), "RankedQueue");
}

TEST(RoomKey, OrdersByKindThenMatchNumberThenCopy) {
    const std::vector<RoomKey> ascending = {
        {RoomKind::TimeAttack, 5},  {RoomKind::Rounds, 0},   {RoomKind::Teams, 0},
        {RoomKind::Cup, 0},         {RoomKind::Cup, 1},      {RoomKind::RankedQueue, 0},
        {RoomKind::RankedQueue, 9}, {RoomKind::Match(2), 0}, {RoomKind::Match(10), 0},
    };
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(ascending[i], ascending[i + 1])
            << to_string(ascending[i]) << " < " << to_string(ascending[i + 1]);
        EXPECT_FALSE(ascending[i + 1] < ascending[i]);
    }
}

TEST(RoomKey, ModeOfAMatchIsTheRankedQueues) {
    using game::race::modes::Mode;
    EXPECT_EQ(mode_of(RoomKind::TimeAttack), Mode::TimeAttack);
    EXPECT_EQ(mode_of(RoomKind::Teams), Mode::Teams);
    EXPECT_EQ(mode_of(RoomKind::RankedQueue), Mode::Ranked);
    EXPECT_EQ(mode_of(RoomKind::Match(3)), Mode::Ranked);
}

TEST(RoomKey, ADriverGoesToTheLowestCopyWithSpace) {
    using Lists = std::map<RoomKey, std::vector<int>>;
    const auto seated = [](std::size_t n) { return std::vector<int>(n); };
    struct Case {
        const char* what;
        Lists lists;
        std::uint32_t copy;
    };
    const std::vector<Case> cases = {
        {"nobody anywhere", {}, 0},
        {"40 in copy 0, 12 in copy 1",
         {{{RoomKind::RankedQueue, 0}, seated(40)}, {{RoomKind::RankedQueue, 1}, seated(12)}},
         1},
        {"39 in copy 0", {{{RoomKind::RankedQueue, 0}, seated(39)}}, 0},
        {"0 and 1 full, 2 unlisted",
         {{{RoomKind::RankedQueue, 0}, seated(40)}, {{RoomKind::RankedQueue, 1}, seated(40)}},
         2},
        {"another kind's copies do not count", {{{RoomKind::Rounds, 0}, seated(40)}}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(copy_with_space(RoomKind::RankedQueue, c.lists), c.copy) << c.what;
    const Lists full = {{{RoomKind::Match(4), 0}, seated(40)}};
    EXPECT_EQ(copy_with_space(RoomKind::Match(4), full), 0u) << "a match is always copy 0";
}

}  // namespace
