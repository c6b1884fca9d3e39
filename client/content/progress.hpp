#pragma once
// The player's campaign progress: per campaign track its best time and how
// often it was finished. Medals are never stored; they follow from the best
// time and the track's medal times every time they are asked for.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/content/campaign.hpp"
#include "game/race/race_time.hpp"

namespace client::content {

struct TrackProgress {
    game::race::RaceTime best;
    std::uint32_t finishes = 0;

    bool operator==(const TrackProgress&) const = default;
};

// 0 none, 1 bronze, 2 silver, 3 gold, 4 author.
using Medal = std::uint8_t;

inline constexpr Medal no_medal = 0;
inline constexpr Medal bronze_medal = 1;
inline constexpr Medal silver_medal = 2;
inline constexpr Medal gold_medal = 3;
inline constexpr Medal author_medal = 4;

// The medal a time earns against a track's medal times; equal earns it.
Medal medal_of(game::race::RaceTime time, const Medals& medals);

struct MedalTally {
    std::uint32_t total = 0;  // tracks with any medal
    std::uint32_t author = 0;
    std::uint32_t gold = 0;
    std::uint32_t silver = 0;
    std::uint32_t bronze = 0;

    bool operator==(const MedalTally&) const = default;
};

// One row of the records service's progress reply.
struct ProgressRow {
    std::string track;
    game::race::RaceTime best;
    std::uint32_t finishes = 0;
};

class Progress {
public:
    // The progress the records service reports, keeping only the rows of
    // campaign tracks.
    static Progress from_rows(std::span<const ProgressRow> rows);

    Medal medal(const CampaignMap& map) const;
    std::optional<game::race::RaceTime> best(std::string_view id) const;
    // Counts a finish; true when the time became the track's best.
    bool record(std::string_view id, game::race::RaceTime time);
    MedalTally count() const;

    const std::map<std::string, TrackProgress, std::less<>>& tracks() const { return tracks_; }

private:
    std::map<std::string, TrackProgress, std::less<>> tracks_;
};

}  // namespace client::content
