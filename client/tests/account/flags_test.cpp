// Drivers' flags and the players' difficulty of a track.
#include <gtest/gtest.h>

#include "client/account/account.hpp"
#include "client/account/flags.hpp"

#include <fmt/format.h>

namespace client::account {
namespace {

TEST(DriverFlags, OnlyCountryCodesAreKept) {
    struct Case {
        std::string flag;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {" de ", "DE"}, {"fr", "FR"}, {"Germany", ""}, {"de", "DE"},
        {"XX", ""},     {"gb", "GB"}, {"", ""},        {"D E", ""},
    };
    DriverFlags flags;
    for (const Case& c : cases) {
        flags.learn("Ann", c.flag);
        EXPECT_EQ(flags.of("Ann"), c.kept) << c.flag;
    }
    EXPECT_EQ(flags.of("Bo"), "");
    EXPECT_EQ(COUNTRY_CODES.front(), "AF");
    EXPECT_EQ(COUNTRY_CODES.back(), "ZW");
}

TEST(DriverFlags, TheRaceFlagIsTheSignedInDriversOwn) {
    Account a("https://s.test", "", std::nullopt, "/nowhere");
    a.flags.learn("Ann", "DE");
    EXPECT_EQ(a.race_flag(), "");  // nobody signed in
    a.learn_race_flag("fr");
    EXPECT_EQ(a.flags.of("Ann"), "DE");
    a.status = status::SignedIn{"Ann"};
    EXPECT_EQ(a.race_flag(), "DE");
    a.learn_race_flag(std::nullopt);
    EXPECT_EQ(a.race_flag(), "DE");
    a.learn_race_flag("se");
    EXPECT_EQ(a.race_flag(), "SE");
}

TEST(DriverFlags, AFloodOfNamesLetsGoOfTheLeastRecentlyLearntButNeverTheOwnDriver) {
    DriverFlags flags;
    flags.keep("Me");
    flags.learn("Me", "se");
    flags.learn("Old", "de");
    for (std::size_t i = 0; i < DriverFlags::MOST_DRIVERS - 3; ++i) flags.learn(fmt::format("d{}", i), "fr");
    flags.learn("Old", "at");  // learnt again: now the newest
    flags.learn("Last", "gb");
    ASSERT_EQ(flags.size(), DriverFlags::MOST_DRIVERS);
    EXPECT_EQ(flags.of("d0"), "FR") << "nothing is let go while the table has room";

    flags.learn("One more", "it");
    EXPECT_EQ(flags.size(), DriverFlags::MOST_DRIVERS);
    EXPECT_EQ(flags.of("d0"), "") << "the name learnt longest ago goes";
    EXPECT_EQ(flags.of("Me"), "SE") << "the signed-in driver's own flag stays, though learnt first";
    EXPECT_EQ(flags.of("Old"), "AT") << "learning a name again refreshes it";
    EXPECT_EQ(flags.of("One more"), "IT");

    for (std::size_t i = 0; i < 5 * DriverFlags::MOST_DRIVERS; ++i) flags.learn(fmt::format("x{}", i), "us");
    EXPECT_EQ(flags.size(), DriverFlags::MOST_DRIVERS);
    EXPECT_EQ(flags.of("Me"), "SE");
    EXPECT_EQ(flags.of(fmt::format("x{}", 5 * DriverFlags::MOST_DRIVERS - 1)), "US");
    EXPECT_EQ(flags.of("Old"), "");

    flags.learn("x5119", "");
    EXPECT_EQ(flags.size(), DriverFlags::MOST_DRIVERS - 1) << "an unknown flag forgets the driver";
    flags.learn(std::string(DriverFlags::MOST_NAME_BYTES + 1, 'n'), "de");
    EXPECT_EQ(flags.of(std::string(DriverFlags::MOST_NAME_BYTES + 1, 'n')), "")
        << "no service names one so long";
    EXPECT_EQ(flags.size(), DriverFlags::MOST_DRIVERS - 1);
}

TEST(Ratings, TheLowerMedianOnceTenVotesExist) {
    struct Case {
        TierVotes counts;
        std::size_t tier;
    };
    const std::vector<Case> cases = {
        {{3, 3, 2, 0, 0}, 2}, {{4, 2, 4, 0, 0}, 1}, {{0, 0, 0, 0, 10}, 4},
        {{1, 1, 1, 1, 6}, 4}, {{5, 0, 0, 0, 5}, 0}, {{5, 5, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        Ratings r;
        r.tier_counts["t"] = c.counts;
        EXPECT_EQ(r.tier("t", 2), c.tier) << c.counts[0] << c.counts[1] << c.counts[2];
        EXPECT_EQ(r.tier("t", 2), game::race::tier_votes::voted_tier(c.counts, 2));
    }
    Ratings r;
    EXPECT_EQ(r.tier("none", 3), 3u);
    EXPECT_FALSE(r.my_tier("t"));
    r.my_tiers["t"] = 1;
    EXPECT_EQ(r.my_tier("t"), 1u);
}

}  // namespace
}  // namespace client::account
