// Mutation fuzzing of everything that reads datagrams: unframing, the strict
// LZ4 decoder, record decoding and both message sets. Framed and bare messages are mutated and
// fed in; whatever comes, nothing may read or write out of bounds (the
// sanitizer build watches), a decoded record must encode back to exactly the
// bytes it was read from (a message of either set, to bytes that decode to
// the same message), and where liblz4 also decodes a block, both must
// give the same bytes.
//
// A normal run is a bounded number of rounds. VELARKIN_FUZZ_SECONDS=<n> runs
// for n seconds instead (and VELARKIN_FUZZ_SEED picks another sequence), for
// long runs by hand:
//
//   VELARKIN_FUZZ_SECONDS=600 build-san/game/game_tests --gtest_filter='WireFuzz.*'

#include <gtest/gtest.h>
#include <lz4.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/tests/support/mutation.hpp"
#include "game/tests/wire/sample_messages.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/lz4_block.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/record.hpp"
#include "game/wire/style/car_style_binary.hpp"
#include "game/wire/wire_input.hpp"

namespace {

using namespace game::wire;
using Bytes = std::vector<std::uint8_t>;

// A message set that uses every kind of the encoding, nesting included.
struct Envelope {
    std::uint32_t kind = 0;
    PlayerId from;
    std::string text;
    std::optional<std::string> team;
    std::uint64_t first_tick = 0;
    std::vector<WireInput> inputs;
    std::vector<std::uint64_t> hashes;
    bool last = false;
    float gap = 0;
    double time = 0;
    std::int8_t gear = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    std::uint32_t sequence = 0;
    std::vector<Envelope> wrapped;  // one element: the boxed message of a Reliable
    std::array<std::uint8_t, 32> track{};
    std::vector<std::vector<std::uint16_t>> splits;
};

constexpr std::uint32_t envelope_kinds = 4;

void encode(Writer& w, const Envelope& e) {
    w.variant(e.kind);
    switch (e.kind) {
        case 0:
            encode(w, e.from);
            w.text(e.text);
            w.option(e.team, [](Writer& w, const std::string& t) { w.text(t); });
            break;
        case 1:
            w.u64(e.first_tick);
            w.list(e.inputs, [](Writer& w, const WireInput& i) { encode(w, i); });
            w.list(e.hashes, [](Writer& w, std::uint64_t h) { w.u64(h); });
            w.boolean(e.last);
            w.f32(e.gap);
            w.f64(e.time);
            w.i8(e.gear);
            w.i16(e.i16);
            w.i32(e.i32);
            w.i64(e.i64);
            break;
        case 2:
            w.u32(e.sequence);
            encode(w, e.wrapped.front());
            break;
        default:
            w.bytes(e.track);
            w.list(e.splits, [](Writer& w, const std::vector<std::uint16_t>& lap) {
                w.list(lap, [](Writer& w, std::uint16_t s) { w.u16(s); });
            });
            break;
    }
}

void decode(Reader& r, Envelope& e) {
    Reader::Nesting nesting(r);
    e.kind = r.variant("Envelope", envelope_kinds);
    if (!r.ok()) return;
    switch (e.kind) {
        case 0:
            decode(r, e.from);
            e.text = r.text();
            e.team = r.option([](Reader& r) { return r.text(); });
            break;
        case 1:
            e.first_tick = r.u64();
            e.inputs = r.list(7, [](Reader& r) {
                WireInput i;
                decode(r, i);
                return i;
            });
            e.hashes = r.list(8, [](Reader& r) { return r.u64(); });
            e.last = r.boolean();
            e.gap = r.f32();
            e.time = r.f64();
            e.gear = r.i8();
            e.i16 = r.i16();
            e.i32 = r.i32();
            e.i64 = r.i64();
            break;
        case 2:
            e.sequence = r.u32();
            e.wrapped.resize(1);
            decode(r, e.wrapped.front());
            break;
        default:
            e.track = r.array<32>();
            e.splits = r.list(8, [](Reader& r) { return r.list(2, [](Reader& r) { return r.u16(); }); });
            break;
    }
}

struct WireTally {
    std::uint64_t runs = 0;
    std::uint64_t unframed = 0;
    std::uint64_t decoded = 0;
    std::uint64_t lz4_agreed = 0;
};

template <class Message>
Bytes encoded(const Message& m) {
    Writer w;
    encode(w, m);
    return std::move(w).take();
}

// A decoded message encodes to bytes that decode to the same message. The
// bytes may differ from the ones it was read from, as equal input frames sent
// in two runs go out again as one, but never grow.
template <class Message, class Decode>
void check_message(const Bytes& message, Decode&& decode_message, WireTally& tally) {
    const common::Result<Message> decoded = decode_message(message);
    if (!decoded) return;
    ++tally.decoded;
    const Bytes again = encoded(*decoded);
    ASSERT_LE(again.size(), message.size());
    ASSERT_EQ(decode_message(again), decoded);
}

std::vector<Bytes> seed_messages() {
    Envelope chat;
    chat.from = PlayerId{12};
    chat.text = "gg \xC3\xA9quipe";
    chat.team = "blue";

    Envelope inputs;
    inputs.kind = 1;
    inputs.first_tick = 4000;
    inputs.inputs.assign(40, WireInput{{1, 2, 3, 4, 5, 6, 7}});
    inputs.inputs.front() = WireInput{{0, 0x80, 255, 0, 3, 4, 0x3E}};
    inputs.hashes = {0xcbf29ce484222325};
    inputs.last = true;
    inputs.gap = -0.0f;
    inputs.time = 12.5;
    inputs.gear = -1;
    inputs.i16 = -300;
    inputs.i32 = 70000;
    inputs.i64 = -5;

    Envelope reliable;
    reliable.kind = 2;
    reliable.sequence = 9;
    reliable.wrapped = {chat};
    Envelope twice = reliable;
    twice.wrapped = {reliable};

    Envelope splits;
    splits.kind = 3;
    splits.splits = {{1, 2, 3}, {}, {0xFFFF}};
    splits.track.fill(0xAB);

    std::vector<Bytes> seeds{encoded(chat), encoded(inputs), encoded(reliable), encoded(twice),
                             encoded(splits)};
    style::CarStyle look;
    look.decals.resize(2);
    Writer w;
    style::encode(w, look);
    seeds.push_back(std::move(w).take());
    for (const auto& m : messages::samples::client_messages()) seeds.push_back(encoded(m));
    for (const auto& m : messages::samples::server_messages()) seeds.push_back(encoded(m));
    return seeds;
}

// Decodes a message both ways it might be read and checks that whatever
// decodes encodes back to the very bytes it came from.
void decode_message(const Bytes& message, WireTally& tally) {
    {
        Reader r(message);
        Envelope e;
        decode(r, e);
        if (r.ok()) {
            ++tally.decoded;
            const Bytes again = encoded(e);
            ASSERT_EQ(again,
                      Bytes(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(r.offset())));
        }
    }
    {
        Reader r(message);
        style::CarStyle look;
        style::decode(r, look);
        if (r.ok()) {
            ++tally.decoded;
            Writer w;
            style::encode(w, look);
            ASSERT_EQ(Bytes(w.written().begin(), w.written().end()),
                      Bytes(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(r.offset())));
        }
    }
    check_message<messages::ClientMessage>(message, messages::decode_client_message, tally);
    check_message<messages::ServerMessage>(message, messages::decode_server_message, tally);
}

void run_datagram(const Bytes& datagram, WireTally& tally) {
    ++tally.runs;
    const auto message = unframe_message(datagram);
    if (datagram.size() > 4) {
        // Where liblz4 decodes the same block into the same room, both agree.
        const std::uint32_t length =
            datagram[0] | (datagram[1] << 8) | (datagram[2] << 16) | (std::uint32_t{datagram[3]} << 24);
        const std::size_t room = std::min<std::size_t>(length, 1u << 16);
        Bytes ours(room), theirs(room);
        const auto block = std::span(datagram).subspan(4);
        const auto n = decode_lz4_block(block, ours);
        const int m = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                          reinterpret_cast<char*>(theirs.data()),
                                          static_cast<int>(block.size()), static_cast<int>(room));
        if (n && m >= 0) {
            ++tally.lz4_agreed;
            ASSERT_EQ(*n, static_cast<std::size_t>(m));
            ASSERT_TRUE(std::equal(ours.begin(), ours.begin() + m, theirs.begin()));
        }
    }
    if (!message) return;
    ++tally.unframed;
    decode_message(*message, tally);
}

TEST(WireFuzz, MutatedDatagramsAndMessagesAreRefusedOrDecodedFaithfully) {
    const std::vector<Bytes> messages = seed_messages();
    std::vector<Bytes> datagrams;
    for (const Bytes& m : messages) datagrams.push_back(frame_message(m).value());

    // The seeds themselves decode.
    WireTally seeds;
    for (const Bytes& d : datagrams) run_datagram(d, seeds);
    ASSERT_EQ(seeds.unframed, datagrams.size());
    ASSERT_GE(seeds.decoded, messages.size());

    common::testing::FuzzBudget budget(12000, 20240611);
    common::testing::Mutator mutator(budget.seed());

    WireTally tally;
    while (budget.another()) {
        const std::size_t pick = mutator.below(messages.size());
        run_datagram(mutator.mutate(datagrams[pick], datagrams), tally);
        decode_message(mutator.mutate(messages[pick], messages), tally);
        // A bare message mutated, then framed properly: record decoding behind real framing.
        run_datagram(frame_message(mutator.mutate(messages[pick], messages)).value(), tally);
        if (::testing::Test::HasFatalFailure()) return;
    }
    const double elapsed = budget.elapsed_seconds();
    RecordProperty("datagrams", static_cast<int>(tally.runs));
    std::printf("fuzz: %.0f s, %llu datagrams, %llu unframed, %llu decoded, %llu LZ4 agreements\n", elapsed,
                static_cast<unsigned long long>(tally.runs), static_cast<unsigned long long>(tally.unframed),
                static_cast<unsigned long long>(tally.decoded),
                static_cast<unsigned long long>(tally.lz4_agreed));
    EXPECT_GT(tally.unframed, 0u);
    EXPECT_GT(tally.decoded, 0u);
}

}  // namespace
