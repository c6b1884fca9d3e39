#pragma once
// A driver's like or dislike of a track, and the driver's votes by track
// name, as the records service answers them in JSON: "up" or "down" (or the
// object {"up": null} / {"down": null}); the votes are an object from track
// name to vote, or null for none. When a track name repeats, the later vote
// stands.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "game/json/pull_parser.hpp"

namespace game::wire::likes {

enum class Vote : std::uint8_t { Up, Down };

// Ordered by track name.
using Votes = std::map<std::string, Vote>;

// The vote at the parser's position.
common::Result<Vote> vote_from_json(json::PullParser& p);

// The votes at the parser's position: null gives none.
common::Result<std::optional<Votes>> votes_from_json(json::PullParser& p);

}  // namespace game::wire::likes
