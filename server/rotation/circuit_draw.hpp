#pragma once
// The circuit of a day: five campaign tracks, one per tier in tier order,
// that a rotation server plays through on that day.
//
// A neutral server draws it itself, the same for every peer. An official
// server asks the records service, which keeps every day's circuit; when the
// service has none for the day (or one this release cannot drive), the
// server draws one from the tracks' likes and the drivers' difficulty votes,
// posts it, and takes the circuit the service answers with.
//
// Each function here makes its calls and returns; nothing is retried. The
// draws (draws.hpp) call `draw_day` on a thread of their own.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/race/circuit.hpp"
#include "game/race/tier_votes.hpp"
#include "server/official/official.hpp"

namespace server::rotation {

using game::race::circuit::Circuit;

// A track's likes and dislikes.
struct Likes {
    std::uint32_t up = 0;
    std::uint32_t down = 0;
};

// What a draw keeps of the records service's ratings: the likes and the
// difficulty votes of each track named, the last row of a name counting.
struct TrackOpinions {
    std::map<std::string, Likes, std::less<>> likes;
    std::map<std::string, game::race::tier_votes::TierVotes, std::less<>> votes;
};

// The circuit a records-service reply names: {"tracks": [names]} (other keys
// ignored) or [[names]].
common::Result<Circuit> circuit_from_json(std::string_view text);

// The records service's ratings of the tracks: {"ratings": [{"track", "up",
// "down"}], "tiers": [{"track", "counts": [five numbers]}]}, "tiers" optional,
// or the same two fields as an array.
common::Result<TrackOpinions> opinions_from_json(std::string_view text);

// How much a track weighs in its pool: 1000 without opinions, towards 2000
// when liked, never below 250 however disliked.
std::uint64_t like_weight(const Likes& likes);

// The circuit drawn for a day from the opinions: the released tracks
// regrouped by their votes, one picked from each pool by its likes.
Circuit draw_from_opinions(std::uint64_t day, const TrackOpinions& opinions,
                           const game::race::TierLists& released);

// The posted draw: {"day":<day>,"tracks":[names]}, compact.
std::string posted_draw(std::uint64_t day, const Circuit& circuit);

// "[\"a\", \"b\"]": the names as messages list them.
std::string listed_names(const Circuit& circuit);

// The server's own draw on an official server: reads the ratings, draws,
// posts the draw and returns the circuit of the service's answer.
common::Result<Circuit> draw_from_ratings(const official::Official& link, std::uint64_t day,
                                          const game::race::TierLists& released);

// The circuit of a day: the neutral draw without a link; with one, the
// records service's circuit, else the server's own draw.
common::Result<Circuit> draw_day(const official::Official* link, std::uint64_t day);

}  // namespace server::rotation
