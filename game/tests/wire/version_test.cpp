#include "game/wire/version.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Version, IsTheBuildIdAndTheProtocolNumber) {
    const std::string_view id = game::wire::build_id();
    ASSERT_EQ(id.size(), 12u);
    for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    EXPECT_EQ(game::wire::version_text(), std::string(id) + " protocol 10");
}

}  // namespace
