#include "client/session/finish_path.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/content/config_dir.hpp"
#include "client/content/progress.hpp"
#include "client/content/records.hpp"
#include "client/content/track_files.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/upload.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/replay/replay.hpp"
#include "game/wire/version.hpp"

namespace client::session::finish_path {

namespace {

constexpr std::string_view LOG = "velarkin_client::frame";

using game::race::RaceTime;

// -1 faster, 0 equal, 1 slower.
std::int8_t sign_of(RaceTime time, RaceTime target) {
    if (time < target) return -1;
    return time == target ? 0 : 1;
}

// The room kind the finish menu is made for: the room's mode online, 5
// driving alone or behind the menu.
std::uint8_t room_kind_of(const Session& s, game::race::modes::Mode room) {
    if (!s.room.net || s.backdrop.on) return client::menu::finish_menu::ROOM_ALONE;
    if (s.room.room_state) return s.room.room_state->first.mode;
    return static_cast<std::uint8_t>(room);
}

struct Records {
    std::uint8_t medal = 0;
    bool new_best = false;
    bool world_record = false;
};

// A track off the campaign: its kept best and its own medal times. The
// records folder keeps the fastest replay it was offered, whoever drove it.
Records off_campaign(Session& s, const game::race::Replay& replay, RaceTime time, bool new_best) {
    Records r;
    r.new_best = new_best;
    if (!s.own.tuned) {
        client::content::records::offer_personal_best(client::content::config_dir(), replay);
        if (new_best) keep_new_best(s.identity, time);
    }
    if (s.identity.medals) r.medal = medal_level(time, *s.identity.medals);
    return r;
}

// A campaign track: the medal before and now, the finish menu, the
// campaign's progress and the records service.
Records on_campaign(Session& s, FinishTold& told, const FinishFacts& facts,
                    client::content::Progress& progress, client::account::Account& account,
                    std::uint32_t index, const game::race::Replay& replay, RaceTime time, bool refused,
                    bool new_best) {
    const client::content::CampaignMap& map = client::content::campaign::maps().at(index);
    Records r;
    const std::uint8_t before = progress.medal(map);
    r.medal = client::content::medal_of(time, map.medals());
    const auto campaign_tier = client::content::campaign::tier_of(map.difficulty);
    if (!campaign_tier) common::panic("a campaign track has a tier");
    if (auto menu = client::menu::finish_menu::FinishMenu::for_finish(
            index, before, r.medal, room_kind_of(s, facts.room), rated_in(facts.votes, map.id),
            static_cast<float>(facts.now))) {
        menu->your_tier_vote = facts.votes.my_tier(map.id);
        menu->tier = starting_tier(facts.votes, map.id, *campaign_tier);
        told.menu = std::move(*menu);
    }
    r.new_best = new_best;
    r.world_record =
        r.new_best && s.board.taken && (s.board.rows.empty() || s.board.rows.front().second > time);
    if (s.own.tuned || refused) return r;
    told.campaign_time = std::pair{map.folder, time};
    if (client::content::records::offer_personal_best(client::content::config_dir(), replay))
        s.identity.personal_best = time;
    if (r.new_best) keep_new_best(s.identity, time);
    if (r.world_record)
        common::log::info(LOG, "run {} beats the record on track {}: a world record", s.own.number,
                          s.identity.track_title);
    if (progress.record(map.id, time))
        common::log::info(LOG, "campaign {}: best {}", s.identity.track_title, game::race::format_time(time));
    if (r.new_best) account.submit_run(map.id, replay.to_bytes(), facts.now);
    return r;
}

}  // namespace

std::uint8_t medal_level(RaceTime time, const std::array<RaceTime, 4>& medals) {
    for (std::size_t m = 0; m < medals.size(); ++m)
        if (time <= medals[m]) return static_cast<std::uint8_t>(4 - m);
    return 0;
}

client::menu::finish_menu::RatingState rated_in(const client::menu::neighbours::VoteData& votes,
                                                std::string_view track) {
    using client::menu::finish_menu::RatingState;
    if (!votes.my_thumbs) return RatingState::NotLoaded;
    const auto it = votes.my_thumbs->find(track);
    if (it == votes.my_thumbs->end()) return RatingState::NotRated;
    return it->second == game::wire::likes::Vote::Up ? RatingState::VotedUp : RatingState::VotedDown;
}

std::uint32_t starting_tier(const client::menu::neighbours::VoteData& votes, std::string_view track,
                            std::uint32_t campaign_tier) {
    if (const auto own = votes.my_tier(track)) return *own;
    return votes.tier(track, campaign_tier);
}

bool refused_build(const TrackVerdicts& verdicts, std::string_view track, const game::track::Track& loaded) {
    const auto it = verdicts.find(track);
    if (it == verdicts.end() || it->second.second) return false;
    return it->second.first == client::content::sha_hex(loaded.file_hash);
}

std::size_t collected(const game::race::RunState& run) {
    std::size_t n = 0;
    for (const auto& at : run.checkpoint_ticks) n += at.has_value();
    return n;
}

void checkpoints(Session& s, double now, const game::race::RunState& run, std::size_t collected_before) {
    if (s.this_run.race_closed_at || collected(run) <= collected_before) return;
    std::optional<std::size_t> latest;
    for (std::size_t i = 0; i < run.checkpoint_ticks.size(); ++i) {
        if (run.checkpoint_ticks[i] != run.racing_ticks) continue;
        if (i >= run.checkpoint_times.size() || !run.checkpoint_times[i])
            common::panic("a collected checkpoint has its time");
        if (!latest || *run.checkpoint_times[i] >= *run.checkpoint_times[*latest]) latest = i;
    }
    if (!latest) common::panic("a checkpoint collected this tick has this tick's split");
    const RaceTime split = *run.checkpoint_times[*latest];
    common::OwnText text = common::OwnText::format("{}", split);
    std::string best_part;
    s.notices.split_sign = 2;
    if (s.ghosts.splits && *latest < s.ghosts.splits->size() && (*s.ghosts.splits)[*latest]) {
        const RaceTime best = *(*s.ghosts.splits)[*latest];
        const std::string delta = game::race::format_delta(split, best);
        s.notices.split_sign = sign_of(split, best);
        text += common::OwnText::format("   {}", game::race::RaceDelta{split, best});
        best_part = fmt::format(", personal best {} ({})", game::race::format_time(best), delta);
    }
    common::log::info(LOG, "run {} checkpoint {} collected at {} on race tick {}{}", s.own.number, *latest,
                      game::race::format_time(split), run.racing_ticks, best_part);
    s.notices.split_text = std::move(text);
    s.this_run.split_until = now + SPLIT_S;
}

FinishTold finish(Session& s, const game::track::Track& track, const FinishFacts& facts,
                  client::content::Progress& progress, client::account::Account& account) {
    const game::race::RunState& run = *s.run;
    if (!run.finish_tick) common::panic("finish ticks");
    if (!run.finish_time) common::panic("finish time");
    const RaceTime time = *run.finish_time;
    // Asked before anything of this finish is kept, as the announcer asked it.
    const bool new_best = new_personal_best(s.identity, time);
    FinishTold told;
    common::log::info(LOG, "finished run {} in {} on race tick {} ({} respawns)", s.own.number,
                      game::race::format_time(time), *run.finish_tick, run.respawns);
    const game::race::Replay replay =
        game::race::Replay::of_run(run, track, std::string(facts.car), std::string(facts.player),
                                   game::wire::build_id(), s.this_run.inputs);
    s.backdrop.driver.reset();
    s.backdrop.inputs = s.this_run.inputs;

    // The replay file, unless the car was tuned.
    if (s.own.tuned) {
        common::log::info(LOG, "run {} was driven with a tuned car: no replay, no claim, no record",
                          s.own.number);
    } else if (auto saved = client::session::frame::save_finished_replay(
                   client::content::config_dir(), run, track, s.this_run.inputs, std::string(facts.car),
                   std::string(facts.player), game::wire::build_id(), s.own.number);
               saved) {
        common::log::info(LOG, "replay saved to {}", client::content::display_path(*saved));
    } else {
        // The time still counts: only the file is missing.
        common::log::error(LOG, "{}", saved.error().message);
        s.notices.show("The replay could not be saved.", facts.now, 5.0);
    }
    s.this_run.saved_run = s.own.number;
    const std::optional<std::uint32_t> campaign_index = s.identity.catalogue_index(facts.campaign);
    const client::content::CampaignMap* campaign =
        campaign_index ? &client::content::campaign::maps().at(*campaign_index) : nullptr;
    const bool refused = campaign && refused_build(facts.verdicts, campaign->id, track);
    if (!refused) client::session::claim_finish(s);

    // The delta to the raced time, and the run as the next target.
    common::OwnText delta_text;
    s.notices.split_sign = 2;
    bool beat_target = true;
    if (s.ghosts.time) {
        delta_text = common::OwnText::format("{}", game::race::RaceDelta{time, *s.ghosts.time});
        s.notices.split_sign = sign_of(time, *s.ghosts.time);
        common::log::info(LOG, "personal best {}, delta {}", game::race::format_time(*s.ghosts.time),
                          delta_text);
        beat_target = time < *s.ghosts.time;
    }
    if (beat_target && s.ghosts.race_against == "own" && !s.ghosts.always && !s.backdrop.on) {
        s.ghosts.time = time;
        s.ghosts.splits = run.checkpoint_times;
        s.ghosts.best_inputs = s.this_run.inputs;
        told.target_taken = true;
        s.ghosts.source = GHOST_OWN_BEST;
    }

    const bool watched_label = s.identity.watch_label.has_value();
    if (watched_label && campaign) {
        auto menu = client::menu::finish_menu::FinishMenu::for_watch(
            *campaign_index, rated_in(facts.votes, campaign->id), static_cast<float>(facts.now));
        if (const auto tier = client::content::campaign::tier_of(campaign->difficulty))
            menu.tier = starting_tier(facts.votes, campaign->id, *tier);
        menu.your_tier_vote = facts.votes.my_tier(campaign->id);
        told.menu = std::move(menu);
    }
    s.this_run.finished_at = facts.now;

    if (refused) {
        s.ghosts.time.reset();
        s.ghosts.splits.reset();
        s.notices.split_text = common::OwnText::format(
            "FINISH  {}   this copy of the track isn't the official one, so this time won't count", time);
        s.this_run.split_until = facts.now + REFUSED_S;
        common::log::warn(LOG, "run {} was driven on a track the server does not hold: nothing is kept",
                          s.own.number);
    }

    Records records;
    if (!watched_label)
        records = campaign ? on_campaign(s, told, facts, progress, account, *campaign_index, replay, time,
                                         refused, new_best)
                           : off_campaign(s, replay, time, new_best);
    if (!refused) {
        s.notices.split_text = delta_text;
        s.this_run.split_until = facts.now + DELTA_S;
    }
    told.result.run_number = s.own.number;
    told.result.medal = records.medal;
    told.result.personal_best = records.new_best;
    if (records.world_record) told.result.world_place = 1;
    return told;
}

}  // namespace client::session::finish_path
