#include "client/content/progress.hpp"

#include <limits>

namespace client::content {

Medal medal_of(game::race::RaceTime time, const Medals& medals) {
    if (time <= medals.author) return author_medal;
    if (time <= medals.gold) return gold_medal;
    if (time <= medals.silver) return silver_medal;
    if (time <= medals.bronze) return bronze_medal;
    return no_medal;
}

Progress Progress::from_rows(std::span<const ProgressRow> rows) {
    Progress progress;
    for (const ProgressRow& row : rows) {
        if (!campaign::index_of_id(row.track)) continue;
        progress.tracks_[row.track] = TrackProgress{row.best, row.finishes};
    }
    return progress;
}

Medal Progress::medal(const CampaignMap& map) const {
    const auto kept = tracks_.find(map.id);
    if (kept == tracks_.end()) return no_medal;
    return medal_of(kept->second.best, map.medals());
}

std::optional<game::race::RaceTime> Progress::best(std::string_view id) const {
    const auto kept = tracks_.find(id);
    if (kept == tracks_.end()) return std::nullopt;
    return kept->second.best;
}

bool Progress::record(std::string_view id, game::race::RaceTime time) {
    const auto kept = tracks_.find(id);
    if (kept == tracks_.end()) {
        tracks_.emplace(std::string(id), TrackProgress{time, 1});
        return true;
    }
    TrackProgress& track = kept->second;
    // The records service may report a count at the top already; it stays there.
    if (track.finishes < std::numeric_limits<std::uint32_t>::max()) ++track.finishes;
    if (time < track.best) {
        track.best = time;
        return true;
    }
    return false;
}

MedalTally Progress::count() const {
    MedalTally tally;
    for (const CampaignMap& map : campaign::maps()) {
        switch (medal(map)) {
            case author_medal:
                ++tally.author;
                break;
            case gold_medal:
                ++tally.gold;
                break;
            case silver_medal:
                ++tally.silver;
                break;
            case bronze_medal:
                ++tally.bronze;
                break;
            default:
                continue;
        }
        ++tally.total;
    }
    return tally;
}

}  // namespace client::content
