#include "game/wire/board/board_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "game/tests/json/json_test_support.hpp"

namespace {

using game::json::test_support::without_position;
using game::race::RaceTime;
using game::wire::board::board_reply_from_json;
using game::wire::board::board_rows_from_json;
using game::wire::board::BoardRow;

using BoardOutcome = std::variant<std::vector<BoardRow>, std::string>;

BoardOutcome outcome(const common::Result<std::vector<BoardRow>>& read) {
    if (!read) return without_position(read.error().message);
    return *read;
}

const BoardRow ada{"Ada", "", RaceTime{754321}, false};

TEST(BoardJson, ReadsRowsWithTheirDefaultsAndRefusesBadOnesWhole) {
    struct Case {
        const char* what;
        std::string text;
        BoardOutcome expected;
    };
    const std::string four = ", expected struct BoardRow with 4 elements";
    const Case cases[] = {
        {"empty board", "[]", std::vector<BoardRow>{}},
        {"driver and time only", R"([{"time": 754321, "driver": "Ada"}])", std::vector{ada}},
        {"every key", R"([{"driver":"Bo","flag":"SE","time":0,"replay":true}])",
         std::vector{BoardRow{"Bo", "SE", RaceTime{0}, true}}},
        {"unknown key with an object", R"([{"driver":"Ada","rank":{"of":[1,2]},"time":754321}])",
         std::vector{ada}},
        {"largest time", R"([{"driver":"Ada","time":18446744073709551615}])",
         std::vector{BoardRow{"Ada", "", RaceTime{18446744073709551615u}, false}}},
        {"array of three", R"([["Ada", "", 754321]])", std::vector{ada}},
        {"array of four", R"([["Ada", "FI", 1, true]])",
         std::vector{BoardRow{"Ada", "FI", RaceTime{1}, true}}},
        {"no time", R"([{"driver":"Ada"}])", "missing field `time`"},
        {"no driver", R"([{"time":1}])", "missing field `driver`"},
        {"time twice", R"([{"driver":"Ada","time":1,"time":2}])", "duplicate field `time`"},
        {"array of two", R"([["Ada", ""]])", "invalid length 2" + four},
        {"array of none", "[[]]", "invalid length 0" + four},
        {"array of five", R"([["Ada", "", 1, false, 0]])", "invalid length 5" + four},
        {"fractional time", R"([{"driver":"Ada","time":12.5}])",
         "invalid type: number 12.5, expected an integer from 0 to 18446744073709551615"},
        {"negative time", R"([{"driver":"Ada","time":-1}])",
         "invalid value: integer -1, expected an integer from 0 to 18446744073709551615"},
        {"time as text", R"([{"driver":"Ada","time":"1"}])",
         "invalid type: string \"1\", expected an integer from 0 to 18446744073709551615"},
        {"null driver", R"([{"driver":null,"time":1}])", "invalid type: null, expected a string"},
        {"null flag", R"([{"driver":"Ada","flag":null,"time":1}])", "invalid type: null, expected a string"},
        {"replay as text", R"([{"driver":"Ada","time":1,"replay":"yes"}])",
         "invalid type: string \"yes\", expected a boolean"},
        {"row of text", R"(["Ada"])", "invalid type: string \"Ada\", expected struct BoardRow"},
        {"row of null", R"([null])", "invalid type: null, expected struct BoardRow"},
        {"one bad row spoils the board", R"([{"driver":"Ada","time":1},{"driver":"Bo"}])",
         "missing field `time`"},
        {"not a list", R"({"driver":"Ada","time":1})", "invalid type: object, expected a list of board rows"},
        {"trailing text", "[] []", "trailing characters after the JSON value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(board_rows_from_json(c.text)), c.expected) << c.what;
        const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(outcome(board_rows_from_json(bytes)), c.expected) << c.what << " (as bytes)";
    }
}

TEST(BoardJson, ReadsTheRowsOfAReplyAndIgnoresItsOtherKeys) {
    const std::string reply = R"({"track": "Dune Loop", "rows": [{"driver": "Ada", "time": 754321}],
                                  "page": {"next": null}})";
    EXPECT_EQ(outcome(board_reply_from_json(reply)), BoardOutcome(std::vector{ada}));
    const std::vector<std::uint8_t> bytes(reply.begin(), reply.end());
    EXPECT_EQ(outcome(board_reply_from_json(bytes)), BoardOutcome(std::vector{ada}));

    EXPECT_EQ(outcome(board_reply_from_json(R"({"track": "Dune Loop"})")), BoardOutcome("missing field `rows`"));
    EXPECT_EQ(outcome(board_reply_from_json(R"({"rows": [], "rows": []})")),
              BoardOutcome("duplicate field `rows`"));
    EXPECT_EQ(outcome(board_reply_from_json(R"([[]])")),
              BoardOutcome("invalid type: array, expected a board reply, an object with the key \"rows\""));
    EXPECT_EQ(board_reply_from_json(R"({"rows": [{"driver": "Ada"}]})").error().message,
              "missing field `time` at line 1 column 27");
}

}  // namespace
