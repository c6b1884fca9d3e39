#pragma once
// Which track a session plays and what is known of it: its names, its drive
// hash, where it stands in the campaign, its medals and the player's best on
// it, and the model still loading for it. Part of `Session` (`identity`):
// filled when the session is made and while its track loads, dropped with
// the session.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/session/content_links.hpp"
#include "common/shown_text.hpp"
#include "game/race/race_time.hpp"
#include "kelvane-impl/resource/model/model.hpp"

namespace client::session {

struct TrackIdentity {
    // The entry of `SessionRecords::campaign` the session plays (in the game
    // that is the content's catalogue, so the same place the menus and the
    // cups name); none off the campaign. Steps that need the catalogue's own
    // index (its cups, votes and progress) take it by id through
    // `catalogue_index`, which holds too where a test stands a list in.
    std::optional<std::size_t> campaign_index;
    std::string server_name;
    std::string track_path;
    // The track's title as its files give it: the cut, since a hosted track's
    // files are anybody's.
    common::ShownText track_title;
    std::optional<std::string> board_track;     // the id the track's board of times is kept under
    std::array<std::uint8_t, 32> track_hash{};  // the drive hash the session plays
    std::optional<kelvane_impl::resource::model::ModelResource> pending_model;
    bool awaiting_download = false;
    std::optional<std::array<game::race::RaceTime, 4>> medals;  // author, gold, silver, bronze
    // The player's best on the track as the HUD shows it: the one kept on
    // this computer, or on a campaign track the progress's when signed in.
    std::optional<game::race::RaceTime> personal_best;
    // On a campaign track, the best of the campaign's progress that the
    // session's finishes are judged against (`new_personal_best`): read
    // with the track's times, moved on by each counted finish that beats
    // it. The progress is the records service's word, so signed out it
    // holds only this game's finishes.
    std::optional<game::race::RaceTime> campaign_best;
    bool pretty_mode = false;
    // Whose run is watched (driver and time), for the label shown over it.
    std::optional<std::pair<std::string, game::race::RaceTime>> watch_label;

    // The campaign track played, as entry `campaign_index` of `listed` (the
    // session records' campaign) names it; none off the campaign or past the
    // list's end.
    const CampaignMap* campaign_map(const std::vector<CampaignMap>& listed) const;
    // The content catalogue's index of the campaign track played, found by
    // its id in `listed`; none when it plays none or the catalogue has no
    // track of that id.
    std::optional<std::uint32_t> catalogue_index(const std::vector<CampaignMap>& listed) const;
};

// "A new personal best", asked of the session's record before a finish
// changes it: a finish in `time` faster than the best the track's finishes
// are judged against (`best_before`; none before the first). A watched run
// is someone else's and never one. The announcer's line, the HUD's award
// and the run's upload take this one answer; whether the run counts at all
// (a tuned car, a copy of the track the records service refused) is the
// finish's own question.
bool new_personal_best(const TrackIdentity& identity, game::race::RaceTime time);
// The best a finish is judged against: on a campaign track the campaign
// progress's (`campaign_best`), off it the one kept (`personal_best`).
std::optional<game::race::RaceTime> best_before(const TrackIdentity& identity);
// A counted finish in `time` that was a new personal best: the best the
// next finish is judged against.
void keep_new_best(TrackIdentity& identity, game::race::RaceTime time);

}  // namespace client::session
