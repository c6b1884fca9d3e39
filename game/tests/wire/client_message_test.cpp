#include "game/wire/messages/client_message.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/tests/wire/message_test_support.hpp"
#include "game/tests/wire/sample_messages.hpp"
#include "game/wire/messages/frame_run.hpp"

namespace {

using namespace game::wire::messages;
using namespace game::wire::messages::testing;
using game::wire::PlayerId;
using game::wire::WireInput;
using CM = ClientMessage;
using ::testing::HasSubstr;

TEST(ClientMessage, GoldenBytes) {
    const std::vector<WireInput> equal64(64, samples::input(7));
    const struct {
        const char* what;
        ClientMessage message;
        Bytes bytes;
    } cases[] = {
        {"leave", {CM::Leave{}}, hex("01 00 00 00")},
        {"retired state hash", {CM::RetiredStateHash{}}, hex("04 00 00 00")},
        {"switch team", {CM::SwitchTeam{}}, hex("0D 00 00 00")},
        {"ack 5", {CM::Ack{5}}, hex("0A 00 00 00 05 00 00 00")},
        {"ping report", {CM::PingReport{0x01020304}}, hex("0E 00 00 00 04 03 02 01")},
        {"ping", {CM::Ping{1}}, hex("08 00 00 00 01 00 00 00 00 00 00 00")},
        {"status request", {CM::StatusRequest{2}}, hex("0C 00 00 00 02 00 00 00 00 00 00 00")},
        {"resend inputs",
         {CM::ResendInputs{PlayerId{3}, 4, 5}},
         hex("06 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00")},
        {"64 equal frames are one run",
         {CM::Inputs{1, 64, equal64, {}, 9}},
         hex("03 00 00 00  01 00 00 00  40 00 00 00  01 00 00 00 00 00 00 00"
             "07 00 FF 00 00 00 00  40 00  00 00 00 00 00 00 00 00  09 00 00 00")},
        {"state hash is run, tick, hash",
         {CM::Inputs{1, 0, {}, {{2, 300, 0x0102030405060708}}, 0}},
         hex("03 00 00 00  01 00 00 00  00 00 00 00  00 00 00 00 00 00 00 00"
             "01 00 00 00 00 00 00 00  02 00 00 00 2C 01 00 00 08 07 06 05 04 03 02 01  00 00 00 00")},
        {"reliable chat",
         {CM::Reliable{0x11, ClientMessage{CM::Chat{"hi"}}}},
         hex("09 00 00 00  11 00 00 00  07 00 00 00  02 00 00 00 00 00 00 00  68 69")},
        {"follow",
         {CM::Follow{{PlayerId{1}, PlayerId{2}}}},
         hex("0F 00 00 00  02 00 00 00 00 00 00 00  01 00 00 00  02 00 00 00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bytes_of(c.message), c.bytes);
        EXPECT_EQ(game::wire::encoded_size(c.message), c.bytes.size());
        EXPECT_EQ(decode_client_message(c.bytes), c.message);
    }
}

TEST(ClientMessage, SizesFollowFromTheFields) {
    const struct {
        const char* what;
        ClientMessage message;
        std::uint64_t size;
    } cases[] = {
        {"track loaded", {CM::TrackLoaded{}}, 36},
        {"inputs: 32 + 9 per run + 16 per hash",
         {CM::Inputs{1, 0, samples::frames(3, 4), {{}, {}}, 0}},
         32 + 9 * 5 + 32},
        {"reliable: 8 + its message", {CM::Reliable{1, ClientMessage{CM::Ack{1}}}}, 16},
        {"default style connect", {CM::Connect{}}, 4 + 5 * 8 + 209 + 4},
    };
    for (const auto& c : cases) EXPECT_EQ(game::wire::encoded_size(c.message), c.size) << c.what;
}

TEST(ClientMessage, EveryVariantReadsBackEqual) {
    std::set<std::size_t> seen;
    for (const ClientMessage& message : samples::client_messages()) {
        seen.insert(message.value.index());
        const Bytes bytes = bytes_of(message);
        EXPECT_EQ(decode_client_message(bytes), message) << message.value.index();
        // Bytes after a complete message are ignored.
        EXPECT_EQ(decode_client_message(cat(bytes, hex("FF 00 07"))), message) << message.value.index();
    }
    EXPECT_EQ(seen.size(), CLIENT_MESSAGE_VARIANTS);
}

TEST(ClientMessage, CopiesAreDeep) {
    const ClientMessage original{CM::Reliable{1, ClientMessage{CM::Chat{"first"}}}};
    ClientMessage copy = original;
    std::get<CM::Chat>(std::get<CM::Reliable>(copy.value).message->value).text = "changed";
    EXPECT_EQ(std::get<CM::Chat>(std::get<CM::Reliable>(original.value).message->value).text, "first");
    EXPECT_NE(copy, original);
}

Bytes connect_with_mode(std::uint32_t mode) {
    Bytes b = bytes_of(ClientMessage{CM::Connect{}});
    for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<std::uint8_t>(mode >> (8 * i));
    return b;
}

TEST(ClientMessage, RefusesMalformedMessagesNamingWhatWasExpected) {
    const Bytes chat = bytes_of(ClientMessage{CM::Chat{"hello"}});
    const Bytes connect = bytes_of(ClientMessage{CM::Connect{}});
    const Bytes connect_cut_short(connect.begin(), connect.begin() + 100);
    const Bytes inputs = bytes_of(ClientMessage{CM::Inputs{1, 0, samples::frames(0, 3), {}, 0}});
    Bytes zero_run = inputs;
    zero_run[12 + 8 + 9 + 7] = 0;  // the second run's count
    zero_run[12 + 8 + 9 + 8] = 0;
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<std::string> says;
    } cases[] = {
        {"index 17", hex("11 00 00 00"), {"variant index 0 <= i < 17"}},
        {"no index", hex("01 00 00"), {"ends early"}},
        {"mode 5",
         connect_with_mode(5),
         {"variant index 0 <= i < 5", "struct variant ClientMessage::Connect with 7 elements"}},
        {"connect cut short", connect_cut_short, {"struct variant ClientMessage::Connect with 7 elements"}},
        {"chat cut short",
         Bytes(chat.begin(), chat.end() - 1),
         {"struct variant ClientMessage::Chat with 1 element"}},
        {"run recorded cut short",
         hex("10 00 00 00 05 00 00 00"),
         {"struct variant ClientMessage::RunRecorded with 1 element"}},
        {"reliable cut short",
         hex("09 00 00 00 01 00 00 00"),
         {"struct variant ClientMessage::Reliable with 2 elements"}},
        {"reliable around an unknown index",
         hex("09 00 00 00 01 00 00 00 11 00 00 00"),
         {"variant index 0 <= i < 17", "struct variant ClientMessage::Reliable with 2 elements"}},
        {"reliable inside reliable",
         hex("09 00 00 00 01 00 00 00 09 00 00 00 02 00 00 00 01 00 00 00"),
         {"a reliable envelope holds another reliable envelope"}},
        {"a run of no ticks", zero_run, {"a run of input frames holds no ticks"}},
        {"chat not UTF-8", hex("07 00 00 00 01 00 00 00 00 00 00 00 C3"), {"UTF-8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = decode_client_message(c.bytes);
        ASSERT_FALSE(result.has_value());
        for (const std::string& text : c.says) EXPECT_THAT(result.error().message, HasSubstr(text));
    }
    EXPECT_TRUE(decode_client_message(connect_with_mode(4)));
    EXPECT_TRUE(decode_client_message(hex("10 00 00 00 00 00 00 00 00 00 00 00")));  // index 16
}

TEST(ClientMessage, AnInputsMessageExpandsToAtMost64Frames) {
    const auto expand = [](std::size_t equal, std::size_t alternating) {
        return decode_client_message(
            bytes_of(ClientMessage{CM::Inputs{1, 0, samples::frames(equal, alternating), {}, 0}}));
    };
    EXPECT_TRUE(expand(64, 0));
    EXPECT_TRUE(expand(0, 64));
    EXPECT_EQ(expand(65, 0).error().message,
              "the runs of input frames expand to 65 frames, more than the 64 a client message may carry");
    EXPECT_FALSE(expand(60, 5));
    // The cap holds for the message as a whole, envelope included.
    EXPECT_FALSE(decode_client_message(bytes_of(
        ClientMessage{CM::Reliable{1, ClientMessage{CM::Inputs{1, 0, samples::frames(65535, 0), {}, 0}}}})));
}

}  // namespace
