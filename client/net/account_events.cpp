#include "client/net/account_events.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "common/log.hpp"
#include "game/race/race_time.hpp"

namespace client::net {

namespace account_events_detail {

constexpr std::string_view LOG = "velarkin_client::network_client";

}  // namespace account_events_detail

std::string time_text(std::uint64_t units) {
    return game::race::format_time(game::race::RaceTime{units});
}

void load_after_sign_in(client::account::Account& a) {
    a.load_card();
    a.load_progress();
    a.load_records();
    a.load_ratings();
    // A settings load replaces whatever one was still in flight.
    a.settings_load_call = client::https::send("GET", a.url("/api/game/settings"), a.token, "", {},
                                               client::account::CALL_TIMEOUT_SECS);
    a.ask_ranked();
}

void take_progress(client::content::Progress& progress, const client::account::event::Progress& e) {
    std::vector<client::content::ProgressRow> rows;
    rows.reserve(e.tracks.size());
    for (const client::account::TrackBest& t : e.tracks)
        rows.push_back({t.track, game::race::RaceTime{t.best},
                        static_cast<std::uint32_t>(
                            std::min<std::uint64_t>(t.finishes, std::numeric_limits<std::uint32_t>::max()))});
    progress = client::content::Progress::from_rows(rows);
    common::log::info(account_events_detail::LOG, "campaign progress from the account: {} tracks finished",
                      progress.tracks().size());
}

void take_board_replays(client::account::AccountRecords& records, const client::account::event::Board& e) {
    if (records.board_track != e.track) return;
    records.board_replays.clear();
    for (std::size_t i = 0; i < e.rows.size(); ++i)
        if (e.rows[i].replay)
            records.board_replays.push_back(
                {e.rows[i].driver, static_cast<std::uint32_t>(i + 1), e.rows[i].time});
}

void take_world_records(client::account::AccountRecords& records, const client::account::event::Records& e) {
    std::map<std::string, client::menu::WorldRecord, std::less<>> by_track;
    for (const client::account::TrackRecord& r : e.records)
        by_track.insert_or_assign(r.track, client::menu::WorldRecord{r.driver, game::race::RaceTime{r.time}});
    records.records = std::move(by_track);
    common::log::info(account_events_detail::LOG, "records for {} tracks", records.records.size());
}

void run_forgotten(client::account::Account& account, const client::account::event::RunForgotten& e) {
    common::log::info(account_events_detail::LOG,
                      "the run on track {} was answered long ago: progress loaded again", e.track);
    account.load_progress();
}

std::string_view ordinal_suffix(std::uint64_t place) {
    const std::uint64_t tens = place % 100;
    if (tens >= 11 && tens <= 13) return "th";
    switch (place % 10) {
        case 1:
            return "st";
        case 2:
            return "nd";
        case 3:
            return "rd";
        default:
            return "th";
    }
}

std::string place_text(const client::account::RunOutcome& outcome) {
    if (!outcome.place) return "not your best";
    return fmt::format("{}{} of {} on this track", *outcome.place, ordinal_suffix(*outcome.place),
                       outcome.drivers);
}

std::string track_title(std::string_view track) {
    for (const client::content::CampaignMap& m : client::content::campaign::maps())
        if (m.id == track) return m.name;
    return std::string(track);
}

}  // namespace client::net
