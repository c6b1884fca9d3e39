#include "game/wire/likes/vote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "game/tests/json/json_test_support.hpp"

namespace {

using game::json::PullParser;
using game::json::test_support::without_position;
using game::wire::likes::Vote;
using game::wire::likes::vote_from_json;
using game::wire::likes::Votes;
using game::wire::likes::votes_from_json;

template <class T>
std::variant<T, std::string> whole(const std::string& text, common::Result<T> (*read)(PullParser&)) {
    PullParser p(text);
    auto value = read(p);
    if (value) p.finish();
    if (!p.ok()) return without_position(p.error().message);
    return *value;
}

TEST(Vote, IsUpOrDownAsAWordOrAsAnObjectsOneKey) {
    using Outcome = std::variant<Vote, std::string>;
    const std::string one_key = "a vote object with exactly one key, \"up\" or \"down\"";
    const std::pair<std::string, Outcome> cases[] = {
        {R"("up")", Vote::Up},
        {R"("down")", Vote::Down},
        {R"({"down": null})", Vote::Down},
        {R"({ "up" : null })", Vote::Up},
        {R"("Up")", "unknown variant \"Up\", expected \"up\" or \"down\""},
        {R"({"sideways": null})", "unknown variant \"sideways\", expected \"up\" or \"down\""},
        {R"({"down": 1})", "invalid type: integer 1, expected null"},
        {R"({"up": null, "down": null})", "a second key, expected " + one_key},
        {R"({})", "invalid length 0, expected " + one_key},
        {"1", "invalid type: integer 1, expected a vote, \"up\" or \"down\""},
        {"null", "invalid type: null, expected a vote, \"up\" or \"down\""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(whole(text, vote_from_json), expected) << text;
}

TEST(Vote, VotesAreNoneOrAMapInWhichTheLaterVoteOfATrackStands) {
    using Outcome = std::variant<std::optional<Votes>, std::string>;
    const std::pair<std::string, Outcome> cases[] = {
        {"null", std::optional<Votes>()},
        {"{}", std::optional<Votes>(Votes{})},
        {R"({"Dune Loop": "up", "Alpine": {"down": null}})",
         std::optional<Votes>(Votes{{"Alpine", Vote::Down}, {"Dune Loop", Vote::Up}})},
        {R"({"Dune Loop": "up", "Dune Loop": "down"})",
         std::optional<Votes>(Votes{{"Dune Loop", Vote::Down}})},
        {R"({"Dune Loop": "up", "Alpine": "meh"})", "unknown variant \"meh\", expected \"up\" or \"down\""},
        {R"(["up"])", "invalid type: array, expected votes by track name, or null"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(whole(text, votes_from_json), expected) << text;
}

}  // namespace
