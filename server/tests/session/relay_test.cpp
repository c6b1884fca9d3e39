// The relay's datagrams: joined, cut and packed within the budget.

#include <gtest/gtest.h>

#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"
#include "server/session/relay.hpp"
#include "server/tests/support/test_driver.hpp"

namespace {

using game::wire::PlayerId;
using game::wire::WireInput;
using game::wire::messages::InputRelay;
using game::wire::messages::InputsHeld;
using game::wire::messages::ServerMessage;
using server::session::relay_datagrams;
using server::testing::input_at;

ServerMessage::Relay open(const std::vector<std::uint8_t>& datagram) {
    EXPECT_LE(datagram.size(), server::session::DATAGRAM_LIMIT);
    auto message = game::wire::messages::decode_server_message(*game::wire::unframe_message(datagram));
    return std::get<ServerMessage::Relay>(message->value);
}

InputRelay distinct(std::uint32_t player, std::uint32_t run, std::uint32_t first, std::uint32_t count) {
    InputRelay r{PlayerId{player}, run, first, {}};
    for (std::uint32_t t = first; t < first + count; ++t) r.inputs.push_back(input_at(t));
    return r;
}

InputRelay equal(std::uint32_t player, std::uint32_t count) {
    return InputRelay{PlayerId{player}, 1, 0, std::vector<WireInput>(count, input_at(5))};
}

TEST(RelayDatagrams, ARelaysSizeIsWhatItsEncodingTakes) {
    InputRelay long_run = equal(1, 70'000);  // beyond the longest run: two runs
    InputRelay mixed = distinct(1, 1, 0, 30);
    mixed.inputs.insert(mixed.inputs.end(), 40, input_at(2));
    for (const InputRelay& relay :
         {InputRelay{}, equal(1, 1), equal(1, 3000), distinct(2, 1, 5, 117), long_run, mixed})
        EXPECT_EQ(server::session::relay_size(relay), game::wire::encoded_size(relay));
}

TEST(RelayDatagrams, NoRelaysGiveNoDatagramEvenWithAnAcknowledgement) {
    EXPECT_TRUE(relay_datagrams({}, InputsHeld{1, 10}).empty());
}

TEST(RelayDatagrams, AreCutIntoPiecesThatFitAndPackedInTickOrder) {
    struct Case {
        const char* name;
        std::vector<InputRelay> relays;
        std::vector<std::size_t> inputs_per_datagram;
    };
    const Case cases[] = {
        {"3000 distinct inputs: 25 pieces of 117 and one of 75",
         {distinct(1, 1, 0, 3000)},
         [] {
             std::vector<std::size_t> sizes(25, 117);
             sizes.push_back(75);
             return sizes;
         }()},
        {"3000 equal inputs: one run, one datagram", {equal(1, 3000)}, {3000}},
        {"117 runs are not cut", {distinct(1, 1, 0, 117)}, {117}},
        {"118 runs are cut at 117", {distinct(1, 1, 0, 118)}, {117, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto datagrams = relay_datagrams(c.relays, std::nullopt);
        ASSERT_EQ(datagrams.size(), c.inputs_per_datagram.size());
        std::uint32_t next = 0;
        for (std::size_t i = 0; i < datagrams.size(); ++i) {
            const auto relay = open(datagrams[i]);
            std::size_t inputs = 0;
            for (const auto& r : relay.relays) {
                EXPECT_EQ(r.first_tick, next);
                next += static_cast<std::uint32_t>(r.inputs.size());
                inputs += r.inputs.size();
            }
            EXPECT_EQ(inputs, c.inputs_per_datagram[i]);
        }
    }
}

TEST(RelayDatagrams, JoinOneDriversContinuingRelaysAndOrderDriversByNumber) {
    const auto datagrams = relay_datagrams(
        {distinct(7, 1, 0, 10), distinct(3, 1, 0, 5), distinct(7, 1, 10, 10), distinct(7, 1, 21, 4)},
        InputsHeld{2, 40});
    ASSERT_EQ(datagrams.size(), 1u);
    const auto relay = open(datagrams[0]);
    ASSERT_EQ(relay.relays.size(), 3u);
    EXPECT_EQ(relay.relays[0].player.value, 3u);
    EXPECT_EQ(relay.relays[1].player.value, 7u);
    EXPECT_EQ(relay.relays[1].inputs.size(), 20u);  // 0..9 and 10..19 joined
    EXPECT_EQ(relay.relays[2].first_tick, 21u);     // one tick later: apart
    EXPECT_EQ(relay.ack, (InputsHeld{2, 40}));
}

TEST(RelayDatagrams, TheAcknowledgementRidesInTheFirstDatagramOnly) {
    const auto datagrams = relay_datagrams({distinct(1, 1, 0, 400)}, InputsHeld{1, 400});
    ASSERT_GT(datagrams.size(), 1u);
    EXPECT_TRUE(open(datagrams.front()).ack.has_value());
    for (std::size_t i = 1; i < datagrams.size(); ++i) EXPECT_FALSE(open(datagrams[i]).ack.has_value());
}

}  // namespace
