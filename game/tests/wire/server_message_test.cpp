#include "game/wire/messages/server_message.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/tests/wire/message_test_support.hpp"
#include "game/tests/wire/sample_messages.hpp"
#include "game/wire/messages/frame_caps.hpp"

namespace {

using namespace game::wire::messages;
using namespace game::wire::messages::testing;
using game::wire::PlayerId;
using SM = ServerMessage;
using ::testing::HasSubstr;

StandingRow row_with(DriverStatus status) {
    return StandingRow{PlayerId{1}, "", "", {}, {}, {}, {}, {}, status, 0x63};
}

TEST(ServerMessage, GoldenBytes) {
    const struct {
        const char* what;
        ServerMessage message;
        Bytes bytes;
    } cases[] = {
        {"ack 5", {SM::Ack{5}}, hex("0D 00 00 00 05 00 00 00")},
        {"player 3 left", {SM::PlayerLeft{PlayerId{3}}}, hex("04 00 00 00 03 00 00 00")},
        {"room changed", {SM::RoomChanged{2}}, hex("12 00 00 00 02 00 00 00")},
        {"inputs received", {SM::InputsReceived{{1, 2}}}, hex("05 00 00 00 01 00 00 00 02 00 00 00")},
        {"run rejected", {SM::RunRejected{1, 300}}, hex("08 00 00 00 01 00 00 00 2C 01 00 00")},
        {"empty relay", {SM::Relay{}}, hex("06 00 00 00  00 00 00 00 00 00 00 00  00")},
        {"empty relay with an acknowledgement",
         {SM::Relay{{}, InputsHeld{3, 64}}},
         hex("06 00 00 00  00 00 00 00 00 00 00 00  01 03 00 00 00 40 00 00 00")},
        {"relay of 200 equal frames",
         {SM::Relay{{InputRelay{PlayerId{4}, 2, 100, std::vector(200, samples::input(7))}}, {}}},
         hex("06 00 00 00  01 00 00 00 00 00 00 00  04 00 00 00 02 00 00 00 64 00 00 00"
             "01 00 00 00 00 00 00 00  07 00 FF 00 00 00 00 C8 00  00")},
        {"progress",
         {SM::Progress{{{PlayerId{4}, {2, 9}}}, true}},
         hex("11 00 00 00  01 00 00 00 00 00 00 00  04 00 00 00 02 00 00 00 09 00 00 00  01")},
        {"connect accepted without rotation",
         {SM::ConnectAccepted{PlayerId{1}, "t", {}, 5, "s", {}, {}}},
         cat(cat(hex("00 00 00 00 01 00 00 00  01 00 00 00 00 00 00 00 74"), Bytes(32, 0)),
             hex("05 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00 73  00  00 00 00 00 00 00 00 00"))},
        {"reliable player left",
         {SM::Reliable{2, ServerMessage{SM::PlayerLeft{PlayerId{3}}}}},
         hex("0C 00 00 00 02 00 00 00 04 00 00 00 03 00 00 00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bytes_of(c.message), c.bytes);
        EXPECT_EQ(game::wire::encoded_size(c.message), c.bytes.size());
        EXPECT_EQ(decode_server_message(c.bytes), c.message);
    }
}

TEST(ServerMessage, OnlyAKnockedOutStatusCarriesItsRound) {
    const auto standings_bytes = [](DriverStatus status) {
        return bytes_of(ServerMessage{SM::Standings{Standings{0, {row_with(status)}, {}}}});
    };
    // The row's last bytes before the empty teams list (8 bytes).
    const auto row_end = [](const Bytes& b, std::size_t n) { return Bytes(b.end() - 8 - n, b.end() - 8); };
    const Bytes knocked_out = standings_bytes({DriverStatus::Kind::KnockedOut, 2});
    EXPECT_EQ(row_end(knocked_out, 12), hex("07 00 00 00 02 00 00 00 63 00 00 00"));
    const Bytes winner = standings_bytes({DriverStatus::Kind::Winner, 0});
    EXPECT_EQ(row_end(winner, 9), hex("00 08 00 00 00 63 00 00 00"));
    EXPECT_EQ(knocked_out.size(), winner.size() + 4);
}

TEST(ServerMessage, EveryVariantReadsBackEqual) {
    std::set<std::size_t> seen;
    for (const ServerMessage& message : samples::server_messages()) {
        seen.insert(message.value.index());
        const Bytes bytes = bytes_of(message);
        EXPECT_EQ(decode_server_message(bytes), message) << message.value.index();
        EXPECT_EQ(decode_server_message(cat(bytes, hex("01 02 03"))), message) << message.value.index();
    }
    EXPECT_EQ(seen.size(), SERVER_MESSAGE_VARIANTS);
}

// The sample message of variant `index`, encoded, with `patch` applied.
template <class F>
Bytes patched(std::size_t index, F&& patch) {
    for (const ServerMessage& m : samples::server_messages()) {
        if (m.value.index() != index) continue;
        Bytes bytes = bytes_of(m);
        patch(bytes);
        return bytes;
    }
    return {};
}

Bytes cut(const ServerMessage& m, std::size_t keep) {
    Bytes bytes = bytes_of(m);
    bytes.resize(keep);
    return bytes;
}

TEST(ServerMessage, RefusesMalformedMessagesNamingWhatWasExpected) {
    const auto& all = samples::server_messages();
    const auto sample = [&](std::size_t index) { return all.at(index); };
    // The status index stands before the ping and the empty teams list.
    Bytes queued_as_11 =
        bytes_of(ServerMessage{SM::Standings{Standings{0, {row_with({DriverStatus::Kind::Queued, 0})}, {}}}});
    ASSERT_EQ(queued_as_11[queued_as_11.size() - 16], 10);
    queued_as_11[queued_as_11.size() - 16] = 11;
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<std::string> says;
    } cases[] = {
        {"index 21", hex("15 00 00 00"), {"variant index 0 <= i < 21"}},
        {"room phase 8",
         patched(15, [](Bytes& b) { b[5] = 8; }),
         {"variant index 0 <= i < 8", "struct RoomState with 9 elements"}},
        {"status mode 5",
         patched(16, [](Bytes& b) { b[4 + 8 + 8 + 8 + 7 + 8] = 5; }),
         {"variant index 0 <= i < 5", "struct ServerStatus with 9 elements"}},
        {"driver status 11",
         queued_as_11,
         {"variant index 0 <= i < 11", "struct StandingRow with 10 elements"}},
        {"flag of 2", patched(7, [](Bytes& b) { b.back() = 2; }), {"neither 0 nor 1"}},
        {"reliable inside reliable",
         hex("0C 00 00 00 01 00 00 00 0C 00 00 00 02 00 00 00 0D 00 00 00 05 00 00 00"),
         {"a reliable envelope holds another reliable envelope"}},
        {"relay with a run of no ticks",
         patched(6, [](Bytes& b) { b[4 + 8 + 12 + 8 + 7] = 0; }),
         {"a run of input frames holds no ticks"}},
        {"connect accepted",
         cut(sample(0), 50),
         {"struct variant ServerMessage::ConnectAccepted with 7 elements"}},
        {"track change", cut(sample(1), 20), {"struct variant ServerMessage::TrackChange with 5 elements"}},
        {"connect rejected",
         cut(sample(2), 10),
         {"struct variant ServerMessage::ConnectRejected with 1 element"}},
        {"chat", cut(sample(10), 10), {"struct variant ServerMessage::Chat with 2 elements"}},
        {"pong", cut(sample(11), 20), {"struct variant ServerMessage::Pong with 4 elements"}},
        {"reliable", cut(sample(12), 10), {"struct variant ServerMessage::Reliable with 2 elements"}},
        {"car style changed",
         cut(sample(14), 30),
         {"struct variant ServerMessage::CarStyleChanged with 2 elements"}},
        {"board", cut(sample(20), 18), {"struct variant ServerMessage::Board with 2 elements"}},
        {"board row", cut(sample(20), 80), {"struct BoardRow with 4 elements"}},
        {"room state", cut(sample(15), 30), {"struct RoomState with 9 elements"}},
        {"status", cut(sample(16), 30), {"struct ServerStatus with 9 elements"}},
        {"standing row", cut(sample(9), 90), {"struct StandingRow with 10 elements"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = decode_server_message(c.bytes);
        ASSERT_FALSE(result.has_value());
        for (const std::string& text : c.says) EXPECT_THAT(result.error().message, HasSubstr(text));
    }
}

}  // namespace
