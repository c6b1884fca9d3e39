// The room server's readers of outside bytes fed mutations of their own good
// inputs through the shared mutation helper: the ladder file, the records
// service's replies (a redeemed ticket, a board, ratings and rating changes,
// a day's circuit and the tracks' opinions) and a packed campaign map. Each
// input gives a value or an error, holds at most 64 MiB while it is read and
// never stops the server; where a reader takes an input, what it read writes
// back and reads again equal, or agrees with a reference reading.
//
// Each reader runs a bounded count of inputs (printed as "fuzz <reader>: …").
// VELARKIN_FUZZ_SECONDS=<n> runs each for n seconds instead, and
// VELARKIN_FUZZ_SEED picks another sequence; scripts/fuzz runs long campaigns.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zstd.h>
#include <nlohmann/json.hpp>

#include "common/tests/support/mutation.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/utf8.hpp"
#include "game/tests/support/json_reference.hpp"
#include "game/tests/support/json_tokens.hpp"
#include "game/wire/player_name.hpp"
#include "server/identity/board_read.hpp"
#include "server/identity/ranked_calls.hpp"
#include "server/identity/tickets.hpp"
#include "server/ladder/ladder.hpp"
#include "server/official/official.hpp"
#include "server/rotation/campaign_track.hpp"
#include "server/rotation/circuit_draw.hpp"
#include "server/tests/support/campaign_maps.hpp"

namespace server {
namespace {

using common::testing::Bytes;
using common::testing::fuzz_reader;
using common::testing::fuzz_text_reader;
using game::tests::reference_tree;
using Json = nlohmann::json;

TEST(ServerReaderFuzz, MutatedLadderFilesAreReadOrPutAside) {
    ladder::Ladder rich;
    rich.best = {{"Ann", game::race::RaceTime{45000}},
                 {"B\xc3\xb6rje", game::race::RaceTime{1}},
                 {"Cid \"the\" \\fast\\", game::race::RaceTime{3600000}}};
    const std::vector<std::string> seeds = {ladder::ladder_text(rich), ladder::ladder_text(ladder::Ladder{}),
                                            R"({"best": {"": 0, "Ann": 1}, "format_version": 2})"};
    std::vector<std::string> tokens = game::tests::json_tokens;
    tokens.insert(tokens.end(), {"\"format_version\": 3, ", "\"best\": ", "18446744073709551615"});
    fuzz_text_reader("ladder files", seeds, 1500, 20270120,
                     [](const std::string& text) {
                         const ladder::ParsedLadder parsed =
                             ladder::parse_ladder(text, "ladder/t_000000000000.json");
                         if (!parsed.ladder) {
                             EXPECT_FALSE(parsed.error.empty());
                             return false;
                         }
                         EXPECT_FALSE(parsed.newer);
                         const std::string written = ladder::ladder_text(*parsed.ladder);
                         const ladder::ParsedLadder again = ladder::parse_ladder(written, "again");
                         EXPECT_TRUE(again.ladder) << again.error << "\n" << written;
                         if (again.ladder) {
                             EXPECT_EQ(again.ladder->best, parsed.ladder->best) << text;
                             EXPECT_EQ(ladder::ladder_text(*again.ladder), written);
                         }
                         return true;
                     },
                     {.tokens = tokens});
}

// A link whose every call is answered with `status` and the body in `reply`.
official::Official answering(int status, const std::string& reply) {
    official::Official link;
    link.redeem_url = "http://127.0.0.1:1/api/game/ticket/redeem";
    link.base_url = "http://127.0.0.1:1";
    link.secret = std::string(32, 's');
    link.request = [status, &reply](
                       std::string_view, std::string_view, std::optional<std::string_view>,
                       std::optional<std::string_view>) -> common::Result<official::RecordsReply> {
        return official::RecordsReply{.status = status, .body = reply, .unreadable = std::nullopt};
    };
    return link;
}

TEST(ServerReaderFuzz, MutatedRecordsRepliesGiveAnAnswerOrItsFailure) {
    const std::vector<std::string> seeds = {
        R"({"username":"Ann","flag":"DE"})",
        R"(["Bo","SE"])",
        R"({"error":"the ticket was used"})",
        R"({"rows":[{"driver":"Ann","flag":"FI","time":754321,"replay":true},["Bo","",1]]})",
        R"({"ratings":[{"name":"Ann","mu":25.5,"sigma":8.25,"division":"gold","display":1500}]})",
        R"({"changes":[{"name":"Ann","before":["Ann",25,8,"",0],"after":{"name":"Ann","mu":26,"sigma":7.5,"division":"silver","display":-3}}]})",
        R"({"day":20270,"tracks":["0001","0012","0023","0034","0045"]})",
        R"([["a","b"]])",
        R"({"ratings":[{"track":"0001","up":4,"down":1}],"tiers":[{"track":"0001","counts":[0,1,2,3,4]}]})",
    };
    std::vector<std::string> tokens = game::tests::json_tokens;
    tokens.insert(tokens.end(),
                  {"\"username\":", "\"tracks\":", "\"ratings\":", "\"changes\":", "\"rows\":"});
    std::string reply;
    const official::Official ok = answering(200, reply);
    const official::Official refused = answering(403, reply);
    const game::wire::SocketAddress addr{};
    fuzz_text_reader(
        "records service replies", seeds, 1500, 20270121,
        [&](const std::string& text) {
            reply = text;
            bool taken = false;
            const Json tree = reference_tree(text);
            std::string stop = common::testing::panic_text([&] {
                // A redeemed ticket names a driver this server can show.
                const auto answer = identity::redeem_ticket(ok, addr, "tk");
                if (const auto* who = std::get_if<session::Identity>(&answer.result)) {
                    taken = true;
                    EXPECT_FALSE(tree.is_discarded()) << text;
                    EXPECT_EQ(game::wire::sanitize_player_name(who->username), who->username);
                    if (tree.is_object()) {
                        EXPECT_EQ(tree.value("username", Json()), who->username);
                    }
                } else {
                    EXPECT_FALSE(std::get<session::TicketFailure>(answer.result).message.empty());
                }
                const auto refusal = identity::redeem_ticket(refused, addr, "tk");
                // A refusal gives the error the service names, or its whole body.
                const auto* why = std::get_if<session::TicketFailure>(&refusal.result);
                EXPECT_TRUE(why && !why->unreachable);
                if (why && common::is_utf8(text) && why->message != text) {
                    taken = true;
                    EXPECT_FALSE(tree.is_discarded()) << text;
                    if (tree.is_object()) {
                        EXPECT_EQ(tree.value("error", Json()), why->message);
                    }
                }

                const auto board = identity::read_board(ok, "0001", {});
                taken = board.outcome.has_value() || taken;

                if (const auto ratings = identity::ratings_from_json(text)) {
                    taken = true;
                    EXPECT_FALSE(tree.is_discarded()) << text;
                }
                if (const auto changes = identity::changes_from_json(text)) {
                    taken = true;
                    EXPECT_FALSE(tree.is_discarded()) << text;
                }
                // A circuit posted back reads as the same circuit.
                if (const auto circuit = rotation::circuit_from_json(text)) {
                    taken = true;
                    const std::string posted = rotation::posted_draw(20270, *circuit);
                    const auto again = rotation::circuit_from_json(posted);
                    EXPECT_TRUE(again) << posted;
                    if (again) {
                        EXPECT_EQ(*again, *circuit);
                    }
                }
                if (const auto opinions = rotation::opinions_from_json(text)) {
                    taken = true;
                    EXPECT_FALSE(tree.is_discarded()) << text;
                }
            });
            EXPECT_EQ(stop, "") << text;
            return taken;
        },
        {.tokens = tokens});
}

TEST(ServerReaderFuzz, MutatedPackedMapsUnpackAsTheWholeFrameDoes) {
    Bytes map;
    for (int i = 0; i < 5000; ++i) map.push_back(static_cast<std::uint8_t>(i * 7 % 253));
    const std::vector<Bytes> seeds = {server::testing::zstd_pack(map),
                                      server::testing::zstd_pack(Bytes(30000, 0x20))};
    std::vector<std::uint8_t> reference(std::size_t{4} << 20);
    fuzz_reader("packed campaign maps", seeds, 1000, 20270122, [&](const Bytes& packed) {
        const auto unpacked = rotation::unpack_map(packed);
        const std::size_t whole =
            ZSTD_decompress(reference.data(), reference.size(), packed.data(), packed.size());
        if (!unpacked) {
            const std::string& why = unpacked.error().message;
            EXPECT_TRUE(why.starts_with("the packed map is not a zstd frame: ") ||
                        why.starts_with("the packed map does not unpack: "))
                << why;
            return false;
        }
        EXPECT_LE(unpacked->size(), rotation::MAX_MAP_BYTES);
        // What unpacks is what the whole-buffer decoder gives.
        if (!ZSTD_isError(whole)) {
            EXPECT_EQ(*unpacked,
                      Bytes(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(whole)));
        }
        return true;
    });
}

}  // namespace
}  // namespace server
