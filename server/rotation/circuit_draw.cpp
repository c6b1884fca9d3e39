#include "server/rotation/circuit_draw.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/text.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/struct_reader.hpp"
#include "game/json/values.hpp"
#include "server/identity/json_text.hpp"

namespace server::rotation {
namespace {

using game::json::Field;
using game::json::PullParser;
using game::race::tier_votes::TierVotes;
using identity::json_string;
using identity::read_document;
using identity::read_list;
using identity::read_record;

constexpr std::string_view LOG_TARGET = "server";

struct CircuitDay {
    Circuit tracks;
};

struct TrackLikes {
    std::string track;
    Likes likes;
};

struct TrackTiers {
    std::string track;
    TierVotes counts{};
};

struct LikesReply {
    std::vector<TrackLikes> ratings;
    std::vector<TrackTiers> tiers;
};

std::uint32_t read_u32(PullParser& p) {
    return static_cast<std::uint32_t>(p.unsigned_integer(4294967295u, "an integer from 0 to 4294967295"));
}

constexpr std::array<Field<CircuitDay, PullParser>, 1> CIRCUIT_DAY_FIELDS = {{
    {"tracks",
     [](PullParser& p, CircuitDay& day) {
         day.tracks = read_list<std::string>(p, [](PullParser& q) { return q.string(); });
     }},
}};

constexpr std::array<Field<TrackLikes, PullParser>, 3> TRACK_LIKES_FIELDS = {{
    {"track", [](PullParser& p, TrackLikes& row) { row.track = p.string(); }},
    {"up", [](PullParser& p, TrackLikes& row) { row.likes.up = read_u32(p); }},
    {"down", [](PullParser& p, TrackLikes& row) { row.likes.down = read_u32(p); }},
}};

constexpr std::array<Field<TrackTiers, PullParser>, 2> TRACK_TIERS_FIELDS = {{
    {"track", [](PullParser& p, TrackTiers& row) { row.track = p.string(); }},
    {"counts",
     [](PullParser& p, TrackTiers& row) {
         game::json::read_exact_array(p, row.counts.size(), "an array of 5 vote counts",
                                      [&](std::size_t i) { row.counts[i] = read_u32(p); });
     }},
}};

constexpr std::array<Field<LikesReply, PullParser>, 2> LIKES_REPLY_FIELDS = {{
    {"ratings",
     [](PullParser& p, LikesReply& reply) {
         reply.ratings = read_list<TrackLikes>(
             p, [](PullParser& q) { return read_record(q, "TrackLikes", TRACK_LIKES_FIELDS); });
     }},
    {"tiers",
     [](PullParser& p, LikesReply& reply) {
         reply.tiers = read_list<TrackTiers>(
             p, [](PullParser& q) { return read_record(q, "TrackTiers", TRACK_TIERS_FIELDS); });
     },
     &game::json::keep_default<LikesReply>, true},
}};

std::string joined(const Circuit& circuit) {
    return fmt::format("{}", fmt::join(circuit, " "));
}

}  // namespace

common::Result<Circuit> circuit_from_json(std::string_view text) {
    auto day = read_document(text, "CircuitDay", CIRCUIT_DAY_FIELDS);
    if (!day) return std::unexpected(day.error());
    return std::move(day->tracks);
}

common::Result<TrackOpinions> opinions_from_json(std::string_view text) {
    auto reply = read_document(text, "LikesReply", LIKES_REPLY_FIELDS);
    if (!reply) return std::unexpected(reply.error());
    // The last row of a name counts.
    TrackOpinions opinions;
    for (const auto& row : reply->ratings) opinions.likes.insert_or_assign(row.track, row.likes);
    for (const auto& row : reply->tiers) opinions.votes.insert_or_assign(row.track, row.counts);
    return opinions;
}

std::uint64_t like_weight(const Likes& likes) {
    const std::uint64_t up = likes.up;
    const std::uint64_t down = likes.down;
    return std::max<std::uint64_t>(250, (4000 * up + 10000) / (2 * (up + down) + 10));
}

Circuit draw_from_opinions(std::uint64_t day, const TrackOpinions& opinions,
                           const game::race::TierLists& released) {
    const auto pools = game::race::tier_votes::pools(released, opinions.votes);
    return game::race::circuit::weighted(day, pools, [&](const std::string& name) {
        const auto found = opinions.likes.find(name);
        return like_weight(found == opinions.likes.end() ? Likes{} : found->second);
    });
}

std::string posted_draw(std::uint64_t day, const Circuit& circuit) {
    std::string body = fmt::format("{{\"day\":{},\"tracks\":[", day);
    for (std::size_t i = 0; i < circuit.size(); ++i) {
        if (i > 0) body += ',';
        body += json_string(circuit[i]);
    }
    return body + "]}";
}

std::string listed_names(const Circuit& circuit) {
    std::string out = "[";
    for (std::size_t i = 0; i < circuit.size(); ++i) {
        if (i > 0) out += ", ";
        out += common::debug_quoted(circuit[i]);
    }
    return out + "]";
}

common::Result<Circuit> draw_from_ratings(const official::Official& link, std::uint64_t day,
                                          const game::race::TierLists& released) {
    using official::Official;
    auto ratings =
        Official::answer(link.call("GET", link.base_url + "/api/game/ratings", std::nullopt, std::nullopt),
                         "the ratings of the tracks");
    if (!ratings) return std::unexpected(ratings.error());
    auto opinions = opinions_from_json(*ratings);
    if (!opinions) {
        return common::fail(fmt::format("the ratings of the tracks {} do not parse: {}",
                                        official::quoted_body(*ratings), opinions.error().message));
    }

    const Circuit drawn = draw_from_opinions(day, *opinions, released);
    common::log::info(
        LOG_TARGET,
        "drew the circuit of day {} from the likes of {} tracks and the difficulty votes of {}: {}", day,
        opinions->likes.size(), opinions->votes.size(), joined(drawn));

    const std::string body = posted_draw(day, drawn);
    auto answer = Official::answer(link.call("POST", link.base_url + "/api/game/circuit", body, link.secret),
                                   "a draw of the circuit");
    if (!answer) return std::unexpected(answer.error());
    auto kept = circuit_from_json(*answer);
    if (!kept) {
        return common::fail(fmt::format("the answer to the draw of day {} {} does not parse: {}", day,
                                        official::quoted_body(*answer), kept.error().message));
    }
    return std::move(*kept);
}

common::Result<Circuit> draw_day(const official::Official* link, std::uint64_t day) {
    using official::Official;
    const game::race::TierLists& released = game::race::circuit::tiers();
    if (link == nullptr) return game::race::circuit::neutral(day, released);

    const auto fetched = link->call("GET", fmt::format("{}/api/game/circuit?day={}", link->base_url, day),
                                    std::nullopt, std::nullopt);
    if (!fetched || fetched->status != 404) {
        auto body = Official::answer(fetched, "the circuit of a day");
        if (!body) return std::unexpected(body.error());
        auto circuit = circuit_from_json(*body);
        if (!circuit) {
            return common::fail(fmt::format("the circuit of day {} {} does not parse: {}", day,
                                            official::quoted_body(*body), circuit.error().message));
        }
        const auto check = game::race::circuit::check(*circuit, released);
        if (check) return std::move(*circuit);
        common::log::warn(
            LOG_TARGET,
            "the records service's circuit of day {} is {}, which this release cannot drive ({}): "
            "drawing it again",
            day, listed_names(*circuit), check.error().message);
    }

    auto drawn = draw_from_ratings(*link, day, released);
    if (!drawn) return drawn;
    if (const auto check = game::race::circuit::check(*drawn, released); !check) {
        return common::fail(
            fmt::format("the records service's circuit of day {} is {}, which this server cannot drive: {}",
                        day, listed_names(*drawn), check.error().message));
    }
    return drawn;
}

}  // namespace server::rotation
