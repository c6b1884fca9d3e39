#include "game/race/cup.hpp"

#include <gtest/gtest.h>

namespace {

using game::race::Cup;

TEST(Cup, RunsThreeTimesADayAfterAQualifyingWindow) {
    struct Case {
        std::uint64_t now_s;
        Cup cup;
    };
    const Case cases[] = {
        {1728010800, {Cup::Running, 1728010800}},     // 03:00 on day 20,000
        {1728013799, {Cup::Running, 1728010800}},     // its last second
        {1728013800, {Cup::Later, 1728039600}},       // over: the 11:00 cup is next
        {1728036600, {Cup::Qualifying, 1728039600}},  // 3,000 s before 11:00
        {1728007800, {Cup::Qualifying, 1728010800}},
        {1728007799, {Cup::Later, 1728010800}},
        {1728071400, {Cup::Later, 1728097200}},  // 19:50: the next day's 03:00
        {1728086399, {Cup::Later, 1728097200}},  // the last second of the day
        {0, {Cup::Later, 10800}},
    };
    for (const Case& c : cases) {
        const Cup cup = Cup::at(c.now_s);
        EXPECT_EQ(cup.state, c.cup.state) << c.now_s;
        EXPECT_EQ(cup.start_s, c.cup.start_s) << c.now_s;
    }
}

}  // namespace
