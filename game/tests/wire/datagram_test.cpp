#include "game/wire/datagram.hpp"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/tests/support/counting_allocator.hpp"
#include "game/tests/support/lz4_literals.hpp"
#include "game/wire/lz4_block.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/style/car_style.hpp"
#include "game/wire/style/style_check.hpp"

namespace {

using game::wire::frame_message;
using game::wire::unframe_message;
using Bytes = std::vector<std::uint8_t>;

Bytes with_prefix(std::uint32_t length, const Bytes& block) {
    Bytes d;
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    for (const std::uint8_t b : block) d.push_back(b);
    return d;
}

TEST(Datagram, FramesAndUnframesMessagesWithinTheCompressionBound) {
    std::mt19937_64 random(3);
    std::vector<Bytes> messages{{}, {1, 0, 0, 0}, Bytes(1200, 9)};
    Bytes noise(5000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    messages.push_back(noise);
    for (const Bytes& message : messages) {
        SCOPED_TRACE(message.size());
        const auto framed = frame_message(message);
        ASSERT_TRUE(framed.has_value()) << framed.error().message;
        const std::size_t n = message.size();
        EXPECT_LE(framed->size(), 4 + n + n / 255 + 16);
        EXPECT_EQ(Bytes(framed->begin(), framed->begin() + 4),
                  with_prefix(static_cast<std::uint32_t>(n), {}));
        const auto back = unframe_message(*framed);
        ASSERT_TRUE(back.has_value()) << back.error().message;
        EXPECT_EQ(*back, message);
    }
}

TEST(Datagram, AcceptsTheMostCompressibleMessagesACorrectSenderCanSend) {
    // Long runs compress close to the format's limit; a datagram of them is
    // accepted up to the longest message a peer may send, and past it a
    // 65,535-byte datagram that would decode to 16 MB is refused.
    for (std::size_t n : {std::size_t{1} << 20, std::size_t{16'000'000}}) {
        SCOPED_TRACE(n);
        const Bytes message(n, 0x5A);
        const auto framed = frame_message(message);
        ASSERT_TRUE(framed.has_value());
        EXPECT_LE(framed->size(), game::wire::max_datagram_size);
        const auto back = unframe_message(*framed);
        if (n <= game::wire::max_message_size) {
            ASSERT_TRUE(back.has_value()) << back.error().message;
            EXPECT_EQ(back->size(), n);
        } else {
            ASSERT_FALSE(back.has_value());
        }
    }
}

TEST(Datagram, UnframingRefusesShortOrInconsistentDatagrams) {
    const Bytes abc_block{0x30, 'a', 'b', 'c'};
    struct Case {
        const char* what;
        Bytes datagram;
        const char* message;  // nullptr: accepted
        Bytes decoded;
    };
    const Case cases[] = {
        {"empty", {}, "a datagram of 0 bytes is shorter than its size prefix", {}},
        {"3 bytes", {3, 0, 0}, "a datagram of 3 bytes is shorter than its size prefix", {}},
        {"4 bytes", {3, 0, 0, 0}, "a datagram holds a size prefix and no message", {}},
        {"prefix as decoded", with_prefix(3, abc_block), nullptr, {'a', 'b', 'c'}},
        {"prefix above decoded", with_prefix(10, abc_block), nullptr, {'a', 'b', 'c'}},
        {"prefix at the bound", with_prefix(4 * 255, abc_block), nullptr, {'a', 'b', 'c'}},
        {"prefix below decoded",
         with_prefix(2, abc_block),
         "the LZ4 block decodes to more than the 2 bytes it was given",
         {}},
        {"prefix beyond the bound",
         with_prefix(4 * 255 + 1, abc_block),
         "a datagram states a message of 1021 bytes, more than its 4-byte LZ4 block can decode to",
         {}},
        {"largest prefix",
         with_prefix(0xFFFFFFFF, abc_block),
         "a datagram states a message of 4294967295 bytes, more than its 4-byte LZ4 block can decode to",
         {}},
        {"zero offset", with_prefix(8, {0x10, 'a', 0x00, 0x00, 0x00}), "an LZ4 match has offset 0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = unframe_message(c.datagram);
        if (c.message == nullptr) {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            EXPECT_EQ(*result, c.decoded);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message, c.message);
        }
    }
}

// A full-sized datagram can claim a message of nearly 16.7 MB; the claim is
// refused before anything is allocated, and a claim the block falls short of
// costs only the bytes it really decodes to.
TEST(Datagram, AClaimedMessageSizeCostsNothingUntilTheBlockDeliversIt) {
    const Bytes literals = game::tests::lz4_literal_block(65'000, 'x');

    const Bytes claims_16_mb = with_prefix(16'000'000, Bytes(game::wire::max_datagram_size - 4, 0));
    const Bytes claims_1_mib = with_prefix(1 << 20, literals);
    {
        const common::testing::MemoryWatch watch(64 << 20);
        const auto refused = unframe_message(claims_16_mb);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message,
                  "a datagram states a message of 16000000 bytes, more than the 1048576 a message may take");
        EXPECT_LT(watch.peak(), std::size_t{4096});
    }
    {
        const common::testing::MemoryWatch watch(64 << 20);
        const auto shorter = unframe_message(claims_1_mib);
        ASSERT_TRUE(shorter) << shorter.error().message;
        EXPECT_EQ(shorter->size(), 65'000u);
        EXPECT_LT(watch.peak(), std::size_t{3 * 65'000});
    }
}

// The largest messages a correct client sends, a connect with the richest car
// look the server takes, stay far inside the bound.
TEST(Datagram, TheRichestCarLookFitsFarInsideTheMessageBound) {
    using namespace game::wire;
    style::CarStyle look;
    look.decals.resize(style::MAX_DECALS);
    messages::ClientMessage connect{messages::ClientMessage::Connect{}};
    std::get<messages::ClientMessage::Connect>(connect.value).style = look;
    Writer w;
    encode(w, connect);
    const Bytes encoded = std::move(w).take();
    EXPECT_LT(encoded.size() * 100, max_message_size);
    const auto framed = frame_message(encoded);
    ASSERT_TRUE(framed);
    EXPECT_EQ(unframe_message(*framed), encoded);
}

}  // namespace
