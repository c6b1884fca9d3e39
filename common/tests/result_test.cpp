// Results whose value has tail padding: libc++ 16's std::expected keeps its
// flag there and lost it when the value was copied in, so a good result read
// as an error (the libc++ build force-includes common/libcxx16_expected.hpp).

#include "common/error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

using common::Error;
using common::Result;

// Default member initializers make it no plain old data, so its seven bytes
// of tail padding may hold a neighbour; being wider than an Error, it decides
// where the flag goes.
struct Padded {
    std::int64_t wide[4] = {1, 2, 3, 4};
    std::uint8_t last = 7;
    bool operator==(const Padded&) const = default;
};

Result<Padded> made(bool good) {
    if (!good) return common::fail("the value could not be made.");
    Padded p;
    p.last = 9;
    return p;
}

TEST(Result, AValueWithTailPaddingStaysAValueHoweverItArrives) {
    Padded p;
    p.last = 9;
    const Padded& shared = p;
    Result<Padded> copied(shared);
    Result<Padded> moved(Padded{p});
    Result<Padded> in_place(std::in_place);
    Result<Padded> emplaced(common::fail("not yet."));
    emplaced.emplace(p);
    const Result<Padded> returned = made(true);
    Result<Padded> copy_of_result(returned);
    Result<Padded> assigned(common::fail("not yet."));
    assigned = returned;
    const std::pair<const char*, const Result<Padded>*> cases[] = {
        {"copied", &copied},       {"moved", &moved},     {"emplaced", &emplaced},
        {"returned", &returned},   {"copy of a result", &copy_of_result},
        {"assigned", &assigned},
    };
    for (const auto& [what, result] : cases) {
        ASSERT_TRUE(result->has_value()) << what;
        EXPECT_EQ(**result, p) << what;
        EXPECT_EQ(*result, p) << what;
    }
    ASSERT_TRUE(in_place.has_value());
    EXPECT_EQ(*in_place, Padded{});
}

TEST(Result, AnErrorStaysAnError) {
    const Result<Padded> failed = made(false);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "the value could not be made.");
    EXPECT_EQ(failed, common::fail("the value could not be made."));
    EXPECT_EQ(failed.value_or(Padded{}), Padded{});
    EXPECT_THROW((void)failed.value(), std::bad_expected_access<Error>);

    Result<void> done;
    EXPECT_TRUE(done.has_value());
    const Result<void> refused = common::fail("no room.");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "no room.");
}

}  // namespace
