#include "server/identity/ranked_calls.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/text.hpp"
#include "server/identity/http_request.hpp"
#include "server/identity/json_text.hpp"

namespace server::identity {
namespace {

using game::json::Field;
using game::json::PullParser;
using rooms::RankedAnswer;
using rooms::RankedCall;
using rooms::RatedDriver;
using rooms::RatingChange;

constexpr std::string_view LOG_TARGET = "server::session";

constexpr std::array<Field<RatedDriver, PullParser>, 5> RATED_DRIVER_FIELDS = {{
    {"name", [](PullParser& p, RatedDriver& d) { d.name = p.string(); }},
    {"mu", [](PullParser& p, RatedDriver& d) { d.mu = p.floating(); }},
    {"sigma", [](PullParser& p, RatedDriver& d) { d.sigma = p.floating(); }},
    {"division", [](PullParser& p, RatedDriver& d) { d.division = p.string(); }},
    {"display",
     [](PullParser& p, RatedDriver& d) { d.display = p.signed_integer(INT64_MIN, INT64_MAX, "i64"); }},
}};

RatedDriver read_rated(PullParser& p) {
    return read_record(p, "RatedDriver", RATED_DRIVER_FIELDS);
}

constexpr std::array<Field<RatingChange, PullParser>, 3> CHANGE_FIELDS = {{
    {"name", [](PullParser& p, RatingChange& c) { c.name = p.string(); }},
    {"before", [](PullParser& p, RatingChange& c) { c.before = read_rated(p); }},
    {"after", [](PullParser& p, RatingChange& c) { c.after = read_rated(p); }},
}};

struct RatingsReply {
    std::vector<RatedDriver> ratings;
};
struct ResultReply {
    std::vector<RatingChange> changes;
};

constexpr std::array<Field<RatingsReply, PullParser>, 1> RATINGS_FIELDS = {{
    {"ratings", [](PullParser& p, RatingsReply& r) { r.ratings = read_list<RatedDriver>(p, read_rated); }},
}};

constexpr std::array<Field<ResultReply, PullParser>, 1> RESULT_FIELDS = {{
    {"changes",
     [](PullParser& p, ResultReply& r) {
         r.changes = read_list<RatingChange>(
             p, [](PullParser& q) { return read_record(q, "RatingChange", CHANGE_FIELDS); });
     }},
}};

std::optional<RankedAnswer> ratings_call(const official::Official& link, const RankedCall::Ratings& call) {
    const std::string names = fmt::format("{}", fmt::join(call.names, ","));
    const std::string url =
        fmt::format("{}/api/game/ranked/ratings?names={}", link.base_url, common::form_encode(names));
    auto body = official::Official::answer(link.call("GET", url, std::nullopt, link.secret), "the ratings");
    std::string error;
    if (body) {
        auto ratings = ratings_from_json(*body);
        if (ratings) return RankedAnswer{RankedAnswer::Ratings{std::move(*ratings)}};
        error = fmt::format("the ratings {} do not parse: {}", official::quoted_body(*body),
                            ratings.error().message);
    } else {
        error = body.error().message;
    }
    common::log::error(LOG_TARGET, "cannot read the ranked ratings of {}: {}", fmt::join(call.names, ", "),
                       error);
    return std::nullopt;
}

std::optional<RankedAnswer> start_call(const official::Official& link, const RankedCall::Start& call) {
    auto body = official::Official::answer(
        link.call("POST", link.base_url + "/api/game/ranked/start", start_body(call), link.secret),
        "a match's start");
    if (!body) {
        common::log::error(LOG_TARGET, "cannot tell the records service match {} began: {}", call.match_key,
                           body.error().message);
    }
    return std::nullopt;
}

std::optional<RankedAnswer> result_call(const official::Official& link, const RankedCall::Result& call) {
    auto body = official::Official::answer(
        link.call("POST", link.base_url + "/api/game/ranked/result", result_body(call), link.secret),
        "a match's result");
    std::string error;
    if (body) {
        auto changes = changes_from_json(*body);
        if (changes) return RankedAnswer{RankedAnswer::Result{call.match_key, std::move(*changes)}};
        error = fmt::format("the match's result {} does not parse: {}", official::quoted_body(*body),
                            changes.error().message);
    } else {
        error = body.error().message;
    }
    common::log::error(LOG_TARGET, "cannot tell the records service match {} is over: {}", call.match_key,
                       error);
    return std::nullopt;
}

}  // namespace

std::string start_body(const RankedCall::Start& start) {
    return fmt::format("{{\"drivers\":{},\"match_key\":{}}}", json_strings(start.drivers),
                       json_string(start.match_key));
}

std::string result_body(const RankedCall::Result& result) {
    std::string placed = "[";
    for (std::size_t i = 0; i < result.ranks.size(); ++i) {
        if (i > 0) placed += ',';
        placed += fmt::format("{{\"name\":{},\"rank\":{}}}", json_string(result.ranks[i].first),
                              result.ranks[i].second);
    }
    placed += ']';
    return fmt::format("{{\"match_key\":{},\"placed\":{}}}", json_string(result.match_key), placed);
}

common::Result<std::vector<RatedDriver>> ratings_from_json(std::string_view text) {
    auto reply = read_document(text, "RatingsReply", RATINGS_FIELDS);
    if (!reply) return std::unexpected(reply.error());
    return std::move(reply->ratings);
}

common::Result<std::vector<RatingChange>> changes_from_json(std::string_view text) {
    auto reply = read_document(text, "ResultReply", RESULT_FIELDS);
    if (!reply) return std::unexpected(reply.error());
    return std::move(reply->changes);
}

std::optional<RankedAnswer> make_ranked_call(const official::Official& link, const RankedCall& call) {
    return std::visit(
        [&](const auto& c) -> std::optional<RankedAnswer> {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, RankedCall::Ratings>) return ratings_call(link, c);
            if constexpr (std::is_same_v<C, RankedCall::Start>) return start_call(link, c);
            if constexpr (std::is_same_v<C, RankedCall::Result>) return result_call(link, c);
        },
        call.call);
}

session::RankedCaller ranked_caller(std::shared_ptr<const official::Official> link) {
    return [link = std::move(link)](RankedCall call, session::Sender<RankedAnswer> answers) {
        if (auto answer = make_ranked_call(*link, call)) answers.send(std::move(*answer));
    };
}

}  // namespace server::identity
