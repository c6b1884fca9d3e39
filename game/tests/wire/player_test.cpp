#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/wire/player_id.hpp"
#include "game/wire/player_name.hpp"

namespace {

using game::wire::PlayerId;
using game::wire::sanitize_player_name;

TEST(PlayerId, ShowsItsNumberAfterAHashAndTheUnsetValueAsAQuestionMark) {
    const struct {
        std::uint32_t value;
        const char* shown;
    } cases[] = {{0, "#0"}, {7, "#7"}, {4294967294u, "#4294967294"}, {4294967295u, "#?"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PlayerId{c.value}.to_string(), c.shown);
        EXPECT_EQ(fmt::format("{} joined", PlayerId{c.value}), std::string(c.shown) + " joined");
    }
}

TEST(PlayerName, KeepsOnlyNameCharactersUpToTwentyFourAndTrims) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"  Lap  Record  ", "Lap  Record"},
        {"J\xC3\xA9r_\xC3\xB4me42!", "Jr_me42"},  // accented letters and '!' dropped
        {"abcdefghijklmnopqrstuvwxyzABCD", "abcdefghijklmnopqrstuvwx"},
        {"                        Zed", "Driver"},  // 24 spaces fill the name, trimming empties it
        {"", "Driver"},
        {"!?.,;:", "Driver"},
        {"tab\there\nnew-line", "tabherenew-line"},
        {"Max_Power-9", "Max_Power-9"},
        {"\xF0\x9F\x8F\x81 flag", "flag"},
        {"\xFF\xFE invalid bytes", "invalid bytes"},
        {"abcdefghijklmnopqrstuvw xyz", "abcdefghijklmnopqrstuvw"},  // 24th kept is a space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(sanitize_player_name(c.typed), c.shown);
    }
}

}  // namespace
