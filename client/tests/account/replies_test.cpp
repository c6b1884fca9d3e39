// The strict readers of the services' replies, by table.
#include <gtest/gtest.h>

#include "client/account/replies.hpp"
#include "client/https/https.hpp"

namespace client::account {
namespace {

template <class R>
common::Result<R> read(common::Result<R> (*reader)(BodyView), std::string_view text) {
    const https::Bytes b = https::bytes_of(text);
    return reader(BodyView(b.data(), b.size()));
}

// Whether a reading failed with a message that starts as given.
template <class R>
void expect_refused(const common::Result<R>& r, std::string_view starts, std::string_view text) {
    ASSERT_FALSE(r) << text;
    EXPECT_TRUE(r.error().message.starts_with(starts)) << text << " -> " << r.error().message;
}

TEST(Replies, RecordsReadAsObjectsOrArraysAndNothingElse) {
    struct Refusal {
        std::string text;
        std::string starts;
    };
    // Me.
    EXPECT_EQ(read(read_me, R"(["Ann"])")->username, "Ann");
    EXPECT_EQ(read(read_me, " {\"username\":\"Ann\",\"x\":[1,{}]} \r\n\t")->username, "Ann");
    for (const Refusal& r : std::vector<Refusal>{
             {R"({"username":5})", "invalid type: integer"},
             {R"({})", "missing field `username`"},
             {R"({"username":"a","username":"b"})", "duplicate field `username`"},
             {R"(["a","b"])", "invalid length 2"},
             {R"("Ann")", "invalid type: string"},
             {R"({"username":"Ann"} {})", ""},
             {"", ""},
         })
        expect_refused(read(read_me, r.text), r.starts, r.text);

    // SettingsDoc: an array without the flag, a fraction refused, a flag of null.
    const auto doc = read(read_settings_doc, R"(["{\"a\":1}", -5])");
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->settings, R"({"a":1})");
    EXPECT_EQ(doc->updated_at, -5);
    EXPECT_FALSE(doc->flag);
    EXPECT_FALSE(read(read_settings_doc, R"({"settings":"","updated_at":0,"flag":null})")->flag);
    EXPECT_EQ(read(read_settings_doc, R"({"settings":"","updated_at":0,"flag":"de"})")->flag, "de");
    expect_refused(read(read_settings_doc, R"({"settings":"","updated_at":1.5})"), "invalid type: number",
                   "1.5");
    expect_refused(read(read_settings_doc, R"({"settings":"","updated_at":9223372036854775808})"),
                   "invalid value", "i64 overflow");

    // LinkPoll: only `ready` is required.
    const auto poll = read(read_link_poll, R"({"ready":false})");
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->token, "");
    EXPECT_EQ(poll->username, "");
    expect_refused(read(read_link_poll, R"({"token":"t"})"), "missing field `ready`", "no ready");

    // TrackRecord without flag reads, without time fails.
    const auto records =
        read(read_records, R"({"records":[["t","Ann","DE",5],{"track":"u","driver":"Bo","time":7}]})");
    ASSERT_TRUE(records) << records.error().message;
    EXPECT_EQ(records->records[0].flag, "DE");
    EXPECT_EQ(records->records[0].time, 5u);
    EXPECT_EQ(records->records[1].driver, "Bo");
    EXPECT_EQ(records->records[1].flag, "");
    expect_refused(read(read_records, R"({"records":[{"track":"u","driver":"Bo","flag":"DE"}]})"),
                   "missing field `time`", "no time");

    // TrackBest: unsigned fields refuse a sign.
    expect_refused(read(read_progress, R"({"tracks":[{"track":"t","best":-1,"finishes":1}]})"),
                   "invalid value", "negative best");
    EXPECT_EQ(read(read_progress, R"({"tracks":[]})")->tracks.size(), 0u);

    // TrackTiers needs exactly five counts that fit 32 bits.
    EXPECT_EQ(read(read_track_tiers, R"({"track":"t","counts":[1,2,3,4,5]})")->counts[4], 5u);
    for (const std::string text :
         {R"({"track":"t","counts":[1,2,3,4]})", R"({"track":"t","counts":[1,2,3,4,5,6]})",
          R"({"track":"t","counts":[1,2,3,4,4294967296]})"})
        expect_refused(read(read_track_tiers, text), "invalid", text);

    // RunningMatch needs its drivers.
    expect_refused(read(read_running_match, R"({"match_key":"m"})"), "missing field `drivers`", "no drivers");

    // DriverCard replies are arrays only: an object fails, an empty array
    // gives no card.
    expect_refused(read(read_cards, R"({"place":1,"ranked_total":2,"score":3,"records":4})"),
                   "invalid type: object", "object card");
    EXPECT_TRUE(read(read_cards, "[]")->empty());
    const auto cards = read(read_cards, R"([[1,2,3,4],{"place":5,"ranked_total":6,"score":7,"records":8}])");
    ASSERT_TRUE(cards) << cards.error().message;
    EXPECT_EQ(cards->size(), 2u);
    EXPECT_EQ(cards->front(), (DriverCard{1, 2, 3, 4}));

    // RunOutcome: null and absent optional fields are none; an empty body fails.
    const auto outcome =
        read(read_run_outcome,
             R"({"time":1234,"previous_best":null,"personal_best":true,"drivers":3,"kept":false})");
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, (RunOutcome{1234, std::nullopt, true, std::nullopt, 3, false}));
    expect_refused(read(read_run_outcome, ""), "", "empty");
    // InLine: a number of seconds may carry a fraction.
    EXPECT_DOUBLE_EQ(read(read_in_line, "[7, 2, 0.5]")->wait_secs, 0.5);
}

TEST(Replies, TheMessageOfAFailedReadingNamesWhereItStopped) {
    const auto r = read(read_me, "{\n\"username\": 5}");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("line 2"), std::string::npos) << r.error().message;
}

TEST(Replies, SplitGhostTakesTheHeaderLineAndTheBytesAfterIt) {
    struct Case {
        std::string body;
        bool reads;
        std::string driver;
        std::string flag;
        std::string replay;
    };
    const std::vector<Case> cases = {
        {"{\"driver\":\"Ann\",\"time\":5}", false, "", "", ""},
        {"{\"driver\":\"Ann\",\"time\":5}\n", true, "Ann", "", ""},
        {"{\"driver\":\"Ann\",\"time\":5}\r\nREPLAY\nBYTES", true, "Ann", "", "REPLAY\nBYTES"},
        {"{\"driver\":\"Ann\",\"flag\":\"DE\",\"time\":5,\"car_style\":null}\nR", true, "Ann", "DE", "R"},
        {"{\"driver\":\"Ann\"}\nR", false, "", "", ""},
        {"{\"driver\":\"Ann\",\"time\":5} extra\nR", false, "", "", ""},
        {"{\"driver\":\"Ann\",\"time\":5,\"car_style\":7}\nR", false, "", "", ""},
        {"\nR", false, "", "", ""},
    };
    for (const Case& c : cases) {
        const https::Bytes b = https::bytes_of(c.body);
        const auto split = split_ghost(BodyView(b.data(), b.size()));
        ASSERT_EQ(split.has_value(), c.reads) << c.body;
        if (!split) continue;
        EXPECT_EQ(split->first.driver, c.driver);
        EXPECT_EQ(split->first.flag, c.flag);
        EXPECT_FALSE(split->first.car_style);
        EXPECT_EQ(std::string(split->second.begin(), split->second.end()), c.replay);
        // A view into the body, not a copy.
        if (!split->second.empty()) {
            EXPECT_EQ(split->second.data() + split->second.size(), b.data() + b.size());
        }
    }
}

TEST(Replies, TheSettingsBodyIsCompactWithItsTwoKeysInOrder) {
    EXPECT_EQ(settings_body(R"({"a":1})", -5), R"({"settings":"{\"a\":1}","updated_at":-5})");
    EXPECT_EQ(settings_body("q\"b\\\n\x01", 17), "{\"settings\":\"q\\\"b\\\\\\n\\u0001\",\"updated_at\":17}");
}

}  // namespace
}  // namespace client::account
