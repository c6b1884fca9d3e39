#include "kelvane-core/uuid/uuid.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using kelvane_core::uuid::Uuid;

TEST(Uuid, EveryAcceptedFormReadsTheSameAndPrintsLowerCase) {
    const std::string_view forms[] = {
        "67e55044-10b1-426f-9247-bb680e5fe0c8",
        "67E55044-10B1-426F-9247-BB680E5FE0C8",
        "67e5504410b1426f9247bb680e5fe0c8",
        "67E5504410B1426F9247BB680E5FE0C8",
        "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
        "{67E55044-10B1-426F-9247-BB680E5FE0C8}",
        "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
        "URN:UUID:67E55044-10B1-426F-9247-BB680E5FE0C8",
    };
    for (std::string_view form : forms) {
        SCOPED_TRACE(form);
        const auto id = Uuid::parse(form);
        ASSERT_TRUE(id.has_value()) << id.error().message;
        EXPECT_EQ(id->to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
        EXPECT_EQ(fmt::format("{}", *id), "67e55044-10b1-426f-9247-bb680e5fe0c8");
        EXPECT_EQ(id->bytes[0], 0x67);
        EXPECT_EQ(id->bytes[15], 0xc8);
    }
}

TEST(Uuid, MalformedTextIsRefusedWithASentence) {
    struct Case {
        std::string_view text;
        std::string_view message_part;
    };
    const Case cases[] = {
        {"67e5504410b1426f9247bb680e5fe0c", "has 31 characters"},
        {"67e55044-10b1-426f-9247-bb680e5fe0c", "has 35 characters"},
        {"67e55044-10b1-426f-9247-bb680e5fe0cg", "has \"g\" where a hexadecimal digit belongs"},
        {"{67e55044-10b1-426f-9247-bb680e5fe0c8", "opens a brace that it does not close"},
        {"67e55044_10b1_426f_9247_bb680e5fe0c8", "lacks a hyphen"},
        {"", "has 0 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto id = Uuid::parse(c.text);
        ASSERT_FALSE(id.has_value());
        EXPECT_THAT(id.error().message, testing::HasSubstr(c.message_part));
        EXPECT_THAT(id.error().message, testing::StartsWith("The UUID "));
    }
}

TEST(Uuid, RandomOnesAreVersionFourOfTheStandardVariantAndDiffer) {
    std::set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid id = Uuid::new_v4();
        EXPECT_EQ(id.version(), 4);
        EXPECT_EQ(id.bytes[8] >> 6, 0b10);
        EXPECT_EQ(id.to_string()[14], '4');
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, OrderFollowsTheBytesAsUnsignedAndSoTheWrittenForm) {
    const Uuid low = *Uuid::parse("7fffffff-ffff-ffff-ffff-ffffffffffff");
    const Uuid high = *Uuid::parse("80000000-0000-0000-0000-000000000000");
    EXPECT_LT(low, high);
    EXPECT_LT(Uuid::nil(), low);
    EXPECT_TRUE(Uuid::nil().is_nil());
    EXPECT_EQ(Uuid::nil().to_string(), "00000000-0000-0000-0000-000000000000");
}

}  // namespace
