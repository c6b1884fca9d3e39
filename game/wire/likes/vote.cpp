#include "game/wire/likes/vote.hpp"

#include <fmt/format.h>

namespace game::wire::likes {
namespace {

constexpr std::string_view one_key = "a vote object with exactly one key, \"up\" or \"down\"";

std::optional<Vote> vote_named(std::string_view word, json::PullParser& p) {
    if (word == "up") return Vote::Up;
    if (word == "down") return Vote::Down;
    p.fail(fmt::format("unknown variant {}, expected \"up\" or \"down\"", json::quoted_excerpt(word)));
    return std::nullopt;
}

}  // namespace

common::Result<Vote> vote_from_json(json::PullParser& p) {
    const auto kind = p.peek();
    if (!kind) return p.failure();
    if (*kind == json::Kind::string) {
        const auto vote = vote_named(p.string(), p);
        if (!vote) return p.failure();
        return *vote;
    }
    if (*kind != json::Kind::object) {
        p.invalid_type("a vote, \"up\" or \"down\"");
        return p.failure();
    }
    // The object form names the vote as its one key, with nothing under it.
    p.begin_object();
    const auto key = p.next_key();
    if (!key) {
        p.fail(fmt::format("invalid length 0, expected {}", one_key));
        return p.failure();
    }
    const auto vote = vote_named(*key, p);
    if (!vote) return p.failure();
    p.null();
    if (p.next_key()) p.fail(fmt::format("a second key, expected {}", one_key));
    if (!p.ok()) return p.failure();
    return *vote;
}

common::Result<std::optional<Votes>> votes_from_json(json::PullParser& p) {
    const auto kind = p.peek();
    if (!kind) return p.failure();
    if (*kind == json::Kind::null) {
        p.null();
        return std::optional<Votes>();
    }
    if (!p.begin_object("votes by track name, or null")) return p.failure();
    Votes votes;
    while (auto track = p.next_key()) {
        const auto vote = vote_from_json(p);
        if (!vote) return std::unexpected(vote.error());
        votes.insert_or_assign(std::move(*track), *vote);
    }
    if (!p.ok()) return p.failure();
    return std::optional<Votes>(std::move(votes));
}

}  // namespace game::wire::likes
