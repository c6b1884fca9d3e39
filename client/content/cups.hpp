#pragma once
// The campaign's cups: one per difficulty tier, its tracks ordered by the
// drivers' likes, best liked first. The current cup list is process-wide,
// immutable once built and shared: readers keep the list they took while a
// re-ranking may already have published a newer one.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace client::content::campaign {

// A track's likes: drivers who liked it, then drivers who disliked it.
struct Likes {
    std::uint32_t up = 0;
    std::uint32_t down = 0;
};

// Likes by track id; a track nobody rated has no entry.
using LikesMap = std::map<std::string, Likes, std::less<>>;

struct Cup {
    std::vector<std::uint32_t> tracks;  // track indices, in play order
    std::uint32_t tier = 0;

    bool operator==(const Cup&) const = default;
};

using CupList = std::vector<Cup>;

// The lower bound of the Wilson score interval (95 %) of the share of likes;
// 0 for a track without votes or with dislikes only.
double like_score(Likes likes);

// The cups for these likes: tiers in order, a cup's tracks by like score,
// then by lower-cased name, then by track index.
CupList ranked_cups(const LikesMap& likes);

// The current list; made on first use with no likes known.
std::shared_ptr<const CupList> cups_now();

// Publishes the ranking for these likes when it orders any cup otherwise
// than the current list (logged); true when it did.
bool rank_cups(const LikesMap& likes);

// The position of a track's cup in the current list and the track's place in
// it. A track in no cup stops the program.
std::pair<std::size_t, std::size_t> cup_of(std::uint32_t track);

// The track after this one in its cup, or none for the cup's last.
std::optional<std::uint32_t> next_in_cup(std::uint32_t track);

// The campaign tracks whose name's search key holds the text's, in cup order
// and play order within each cup.
std::vector<std::uint32_t> search(std::string_view text);
std::vector<std::uint32_t> search(const CupList& cups, std::string_view text);

}  // namespace client::content::campaign
