// The judging of claimed finishes: a claim waits for the run's inputs up to
// its finish, is refused when it came sooner than its time allows, enters
// the driver's room, and then stands on trust or, when it would beat the
// fastest time the server knows, is re-driven on the verification thread.
// A verdict records the time in the ladder of the track build it was driven
// on, or takes it back from every room it entered.

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/campaign.hpp"
#include "game/race/clock.hpp"
#include "server/identity/json_text.hpp"
#include "server/session/campaign.hpp"
#include "server/session/log_lines.hpp"
#include "server/session/session.hpp"

namespace server::session {
namespace {

using game::race::to_string;
using official::COUNTDOWN_TICKS;
using rooms::RoomKind;

constexpr std::uint64_t COUNTDOWN_MS = 1200;
constexpr std::uint64_t TOLERANCE_MS = 1000;
// Re-drives waiting at once (held back included), and of one driver: a
// driver or a crowd cannot queue the verification thread without end.
constexpr std::size_t MAX_WAITING_REDRIVES = 64;
constexpr std::size_t MAX_REDRIVES_PER_DRIVER = 2;
constexpr auto BOARD_WAIT = std::chrono::seconds(20);

std::uint64_t campaign_author_ms(std::string_view name) {
    for (const auto& map : game::race::circuit::index().maps) {
        if (map.id == name) return map.author_ms;
    }
    common::panic(fmt::format("campaign track {} is not in the released index", name));
}

std::string splits_text(const std::vector<RaceTime>& splits) {
    std::vector<std::string> out;
    for (const RaceTime t : splits) out.push_back(to_string(t));
    return fmt::format("{}", fmt::join(out, " "));
}

std::string splits_text(const std::vector<std::optional<RaceTime>>& splits) {
    std::vector<std::string> out;
    for (const auto& t : splits) out.push_back(t ? to_string(*t) : std::string("none"));
    return fmt::format("{}", fmt::join(out, " "));
}

Client* client_by_id(Clients& clients, PlayerId id) {
    for (auto& [addr, c] : clients) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

void lower_best(Client& c, RaceTime time) {
    if (!c.best || time < *c.best) c.best = time;
}

// Takes one occurrence of the time out of the driver's qualifying runs;
// whether one was taken.
bool retract_qualifying(rooms::Qualifying& q, const std::string& name, RaceTime time) {
    const auto runs = q.runs.find(name);
    if (runs == q.runs.end()) return false;
    for (std::size_t r = 0; r < rooms::qualifying_tracks; ++r) {
        auto& list = runs->second[r];
        const auto found = std::find(list.begin(), list.end(), time);
        if (found == list.end()) continue;
        list.erase(found);
        if (const auto best = q.best.find(name); best != q.best.end()) {
            if (list.empty()) {
                best->second[r].reset();
            } else {
                best->second[r] = *std::min_element(list.begin(), list.end());
            }
            if (std::none_of(best->second.begin(), best->second.end(),
                             [](const auto& t) { return t.has_value(); }))
                q.best.erase(best);
        }
        if (std::all_of(runs->second.begin(), runs->second.end(), [](const auto& l) { return l.empty(); }))
            q.runs.erase(runs);
        return true;
    }
    return false;
}

}  // namespace

void Session::judge_claim(const SocketAddress& from, Instant now) {
    const auto found = clients.find(from);
    if (found == clients.end()) return;
    Client& c = found->second;
    if (!c.run || !c.run->claim_open()) return;
    ClientRun& run = *c.run;
    const RunClaim& claim = *run.claim;
    if (run.inputs.size() < std::size_t{claim.finish_tick} + COUNTDOWN_TICKS) return;

    const std::uint64_t earliest = run.started_ms + COUNTDOWN_MS + claim.time.units / 10 - TOLERANCE_MS;
    if (claim.received_ms < earliest) {
        common::log::warn(
            SESSION_LOG,
            "{} '{}' run {} refused: the claim of {} came at {}, before the run begun at {} could "
            "have reached the finish",
            c.id, c.name, run.number, to_string(claim.time), claim.received_ms, run.started_ms);
        run.settled = true;
        return;
    }
    // A finish lies inside its finish tick; a time outside it was never driven.
    const std::uint64_t tick_units = RaceTime::units_per_tick;
    const std::uint64_t last = std::uint64_t{claim.finish_tick} * tick_units;
    const std::uint64_t first = claim.finish_tick == 0 ? 0 : last - tick_units;
    if (claim.time.units < first || claim.time.units > last) {
        common::log::warn(SESSION_LOG,
                          "{} '{}' run {} refused: the claim of {} does not fall in its finish tick {}", c.id,
                          c.name, run.number, to_string(claim.time), claim.finish_tick);
        run.settled = true;
        return;
    }

    const auto fastest = fastest_known();
    // With no time to beat, the first claim would become the track's best
    // unchecked: it is re-driven too.
    const bool redrive = !fastest || claim.time < *fastest;
    if (redrive && track) {
        const std::size_t theirs = static_cast<std::size_t>(std::count_if(
            claims.begin(), claims.end(), [&](const auto& entry) { return entry.first.first == c.id; }));
        std::string full;
        if (claims.size() >= MAX_WAITING_REDRIVES) {
            full = fmt::format("{} re-drives wait already", claims.size());
        } else if (theirs >= MAX_REDRIVES_PER_DRIVER) {
            full = fmt::format("{} runs of theirs wait for re-drives already", theirs);
        }
        if (!full.empty()) {
            common::log::warn(SESSION_LOG,
                              "{} '{}' run {} refused: the claim of {} is to be re-driven, and {}", c.id,
                              c.name, run.number, to_string(claim.time), full);
            run.settled = true;
            return;
        }
    }

    run.accepted = true;  // the driver has finished this run
    common::log::info(SESSION_LOG, "{} '{}' claims run {} finished in {} on race tick {} ({} respawns){}",
                      c.id, c.name, run.number, to_string(claim.time), claim.finish_tick, claim.respawns,
                      redrive ? ", re-driving it" : ", taken on trust");

    const RoomKey room = c.room;
    const std::vector<RoomKey> changed = rooms.finish(
        room, game_now(), rooms::FinishedRun{c.name, claim.time, run.started_ms, claim.received_ms});
    broadcast_room(room,
                   ServerMessage{ServerMessage::Finished{c.id, run.number, claim.time, claim.splits,
                                                         claim.respawns, !redrive}},
                   std::nullopt, now);
    // The standings follow once the turn's datagrams are read: a burst of
    // finishes in one room sends them once, after every RunFinished.
    standings_due.insert(room);
    standings_due.insert(changed.begin(), changed.end());

    const std::string name = c.name;
    const std::uint32_t number = run.number;
    const RaceTime time = claim.time;
    if (!redrive) {
        trust_claim(from, number, name, time);
    } else if (track) {
        start_verification(from, now);
    } else {
        common::log::error(SESSION_LOG,
                           "{} '{}' run {} claimed a track best while the next track is being read: taken on "
                           "trust, nothing to check it with",
                           c.id, name, number);
        trust_claim(from, number, name, time);
    }
}

std::optional<RaceTime> Session::fastest_known() const {
    std::optional<RaceTime> reference;
    if (rooms.slot) {
        reference = RaceTime{rooms.slot->author_ms * 10};
    } else if (track && is_campaign_track(track->name)) {
        reference = RaceTime{campaign_author_ms(track->name) * 10};
    }
    const auto best = ladder.fastest();
    if (best && reference) return std::min(*best, *reference);
    return best ? best : reference;
}

void Session::trust_claim(const SocketAddress& addr, std::uint32_t run, const std::string& name,
                          RaceTime time) {
    if (auto found = clients.find(addr); found != clients.end()) {
        Client& c = found->second;
        if (c.run && c.run->number == run) {
            c.run->settled = true;
            c.run->confirmed = true;
        }
        lower_best(c, time);
    }
    if (!track && !rooms.slot) common::panic("a server without a slot never lets its one track go");
    // While the next track is read, the run was driven on the track the
    // ladder in memory belongs to.
    record_time(track ? std::string_view(track->name) : std::string_view(ladder_track), track_hash, name,
                time);
}

void Session::record_time(std::string_view track_name_, const game::wire::messages::TrackHash& hash,
                          std::string_view name, RaceTime time) {
    if (hash == track_hash && track_name_ == ladder_track) {
        if (ladder.record(name, time)) ladder_changed = true;
        return;
    }
    ladder_writer.offer(std::string(track_name_), hash, std::string(name), time);
}

void Session::save_ladder() {
    if (!ladder_changed || ladder_loading) return;
    ladder_changed = false;
    if (ladder.memory_only) return;
    const auto file = ladder::Ladder::file(ladder_track, track_hash);
    if (!file) {
        common::log::error(SESSION_LOG, "cannot write the ladder of track {}: {}",
                           identity::json_string(ladder_track), file.error().message);
        return;
    }
    ladder_writer.write(*file, ladder::ladder_text(ladder));
}

namespace {

// A ladder whose file never arrived holds only the times recorded since:
// they go to its file one by one.
void offer_interim_times(Session& s) {
    for (const auto& [driver, time] : s.ladder.best)
        s.ladder_writer.offer(s.ladder_track, s.track_hash, driver, time);
    s.ladder_loading.reset();
    s.ladder_changed = false;
}

}  // namespace

void Session::switch_ladder(std::string track_, const game::wire::messages::TrackHash& hash) {
    if (ladder_loading) {
        offer_interim_times(*this);
    } else {
        save_ladder();
    }
    track_hash = hash;
    ladder = ladder::Ladder{};
    ladder_track = std::move(track_);
    ladder_loading = ladder_writer.load(ladder_track, track_hash);
}

void Session::take_loaded_ladder() {
    if (!ladder_loading || ladder_loading->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    ladder::Ladder loaded = ladder_loading->get();
    ladder_loading.reset();
    bool changed = false;
    for (const auto& [driver, time] : ladder.best) changed = loaded.record(driver, time) || changed;
    ladder = std::move(loaded);
    ladder_changed = changed;
}

void Session::finish_ladders() {
    if (ladder_loading) {
        offer_interim_times(*this);
    } else {
        save_ladder();
    }
    ladder_writer.finish(ladder::STOP_WAIT);
}

void Session::start_verification(const SocketAddress& from, Instant now) {
    if (!track) common::panic("a claim is re-driven only while its track is in memory");
    const auto found = clients.find(from);
    if (found == clients.end()) return;
    Client& c = found->second;
    if (!c.run || !c.run->claim) return;
    ClientRun& run = *c.run;
    const RunClaim& claim = *run.claim;
    run.verifying = true;

    official::VerifyJob job;
    job.car = c.car_params;
    const std::size_t needed = std::size_t{claim.finish_tick} + COUNTDOWN_TICKS;
    job.inputs.assign(run.inputs.begin(), run.inputs.begin() + static_cast<std::ptrdiff_t>(needed));
    job.hashes = run.hashes;
    job.track = track;
    job.player = c.id;
    job.run = run.number;

    claims.insert_or_assign(
        std::pair{c.id, run.number},
        official::PendingClaim{c.name, claim.splits, claim.time, claim.received_ms, claim.finish_tick,
                               claim.respawns, track->name, run.started_ms, track_hash, c.room});

    if (official && c.room.kind.tag == RoomKind::Tag::TimeAttack) {
        common::log::info(
            SESSION_LOG,
            "{} run {} waits up to {} s for the records service's verdict before its re-drive here", c.id,
            run.number, BOARD_WAIT.count());
        deferred.push_back(official::DeferredCheck{std::move(job), now + BOARD_WAIT});
        return;
    }
    verify_now(std::move(job));
}

void Session::verify_now(official::VerifyJob job) {
    // The claims already with the thread; a reused run number can make the
    // count come out below zero, which shows as none.
    const std::size_t held = deferred.size() + 1;
    const std::size_t ahead = claims.size() > held ? claims.size() - held : 0;
    if (ahead > 0) {
        common::log::info(SESSION_LOG, "{} run {} waits for its re-drive behind {} others", job.player,
                          job.run, ahead);
    }
    verification.jobs.send(std::move(job));
}

void Session::release_deferred(std::optional<Instant> now) {
    std::vector<official::DeferredCheck> due;
    std::vector<official::DeferredCheck> kept;
    for (auto& check : deferred) {
        if (!now || *now >= check.deadline) {
            due.push_back(std::move(check));
        } else {
            kept.push_back(std::move(check));
        }
    }
    deferred = std::move(kept);
    for (auto& check : due) {
        common::log::info(SESSION_LOG,
                          "{} run {} has no verdict from the records service: re-driving it here",
                          check.job.player, check.job.run);
        verify_now(std::move(check.job));
    }
}

void Session::take_verdict(const official::Verdict& verdict, Instant now) {
    const auto pending_at = claims.find(std::pair{verdict.player, verdict.run});
    if (pending_at == claims.end()) return;
    const official::PendingClaim claim = std::move(pending_at->second);
    claims.erase(pending_at);

    const bool splits_agree =
        verdict.splits.size() == claim.splits.size() &&
        std::equal(verdict.splits.begin(), verdict.splits.end(), claim.splits.begin(),
                   [](const std::optional<RaceTime>& a, RaceTime b) { return a && *a == b; });
    const bool agrees = verdict.finish_tick == claim.finish_tick && verdict.time == claim.time &&
                        splits_agree && !verdict.first_mismatch;

    Client* c = client_by_id(clients, verdict.player);
    if (c && c->run && c->run->number == verdict.run) {
        c->run->verifying = false;
        c->run->settled = true;
        c->run->accepted = agrees;
        c->run->confirmed = agrees;
    }
    if (c && agrees) lower_best(*c, claim.time);

    if (agrees) {
        std::vector<RaceTime> splits;
        for (const auto& t : verdict.splits) splits.push_back(*t);
        broadcast_room(claim.room,
                       ServerMessage{ServerMessage::Finished{verdict.player, verdict.run, *verdict.time,
                                                             splits, verdict.respawns, true}},
                       std::nullopt, now);
        common::log::info(SESSION_LOG, "{} '{}' run {}: {} splits [{}] ({} respawns, verified)",
                          verdict.player, claim.name, verdict.run, to_string(claim.time), splits_text(splits),
                          verdict.respawns);
        record_time(claim.track, claim.drive_hash, claim.name, claim.time);
        return;
    }

    const std::uint32_t tick =
        verdict.first_mismatch ? *verdict.first_mismatch : claim.finish_tick + COUNTDOWN_TICKS;
    common::log::error(
        SESSION_LOG,
        "{} '{}' run {} FAILED verification (a cheat or a bug), the finish is taken back: claimed {} "
        "on race tick {} with splits [{}], re-simulation gave {} on race tick {} with splits [{}], "
        "first hash mismatch {}",
        verdict.player, claim.name, verdict.run, to_string(claim.time), claim.finish_tick,
        splits_text(claim.splits), verdict.time ? to_string(*verdict.time) : std::string("none"),
        official::optional_text(verdict.finish_tick), splits_text(verdict.splits),
        official::optional_text(verdict.first_mismatch));
    if (c) send_plain(c->addr, ServerMessage{ServerMessage::RunRejected{verdict.run, tick}});

    // The time comes out of every record the room entered it in.
    std::vector<RoomKey> keys;
    bool removed = false;
    const RoomKey& room = claim.room;
    switch (room.kind.tag) {
        case RoomKind::Tag::TimeAttack:
            removed = rooms.time_attack.retract(claim.name, claim.time);
            break;
        case RoomKind::Tag::Rounds:
        case RoomKind::Tag::Teams: {
            auto& of_kind = rooms.rounds_of(room.kind);
            if (auto r = of_kind.find(room.copy); r != of_kind.end())
                removed = r->second.retract(claim.name, claim.time);
            break;
        }
        case RoomKind::Tag::Cup:
            if (!rooms.slot) {
                removed = rooms.time_attack.retract(claim.name, claim.time);
            } else if (auto cup = rooms.cups.find(room.copy); cup != rooms.cups.end()) {
                removed = cup->second.time_attack.retract(claim.name, claim.time);
                if (cup->second.knockout) {
                    for (auto& race : cup->second.knockout->races)
                        removed = race.retract(claim.name, claim.time) || removed;
                }
            }
            break;
        case RoomKind::Tag::RankedQueue:
            break;
        case RoomKind::Tag::Match:
            if (auto match = rooms.ranked.matches.find(room.kind.match);
                match != rooms.ranked.matches.end()) {
                for (auto& race : match->second.races)
                    removed = race.retract(claim.name, claim.time) || removed;
            }
            break;
    }
    if (removed) keys.push_back(room);
    const bool qualifies = room.kind.tag == RoomKind::Tag::TimeAttack ||
                           (room.kind.tag == RoomKind::Tag::Cup && rooms.slot.has_value());
    if (qualifies && retract_qualifying(rooms.qualifying, claim.name, claim.time)) {
        for (const RoomKey& key : rooms.cup_rooms()) keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const RoomKey& key : keys) send_standings(key, now);
}

void Session::take_board_answers(Instant now) {
    while (auto answer = board_answers.rx.try_recv()) {
        board_busy = false;
        if (!answer->outcome) {
            common::log::error(
                SESSION_LOG,
                "cannot read the board of track {} from the records service, trying again in {} s: {}",
                answer->track, 10, answer->outcome.error().message);
            board_stale = true;
            board_due = now + std::chrono::seconds(10);
            continue;
        }
        if (!track || !is_campaign_track(track->name) || track->name != answer->track ||
            track_hash != answer->drive_hash)
            continue;
        const auto& rows = *answer->outcome;

        // Claims the board lists with exactly their time are verified there.
        std::vector<official::DeferredCheck> kept;
        std::vector<official::Verdict> confirmed;
        for (auto& check : deferred) {
            const auto pending = claims.find(std::pair{check.job.player, check.job.run});
            const bool listed =
                pending != claims.end() && pending->second.track == answer->track &&
                pending->second.drive_hash == answer->drive_hash &&
                std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                    return row.driver == pending->second.name && row.time == pending->second.time;
                });
            if (!listed) {
                kept.push_back(std::move(check));
                continue;
            }
            const official::PendingClaim& claim = pending->second;
            common::log::info(
                SESSION_LOG,
                "{} run {} of {} is on the records service's board: verified there, no re-drive here",
                check.job.player, check.job.run, to_string(claim.time));
            official::Verdict verdict;
            verdict.time = claim.time;
            for (const RaceTime t : claim.splits) verdict.splits.emplace_back(t);
            verdict.finish_tick = claim.finish_tick;
            verdict.player = check.job.player;
            verdict.run = check.job.run;
            verdict.respawns = claim.respawns;
            confirmed.push_back(std::move(verdict));
        }
        deferred = std::move(kept);
        for (const auto& verdict : confirmed) take_verdict(verdict, now);

        if (board && board->track == answer->track && board->hash == answer->drive_hash &&
            board->rows == rows)
            continue;
        std::vector<std::string> shown;
        for (const auto& row : rows)
            shown.push_back(fmt::format("{} {}", outside_text(row.driver), to_string(row.time)));
        common::log::info(SESSION_LOG, "the board of track {} is now: {}", answer->track,
                          fmt::join(shown, ", "));
        board = TrackBoard{answer->track, answer->drive_hash, rows};
        const ServerMessage message = board_message(*board);
        for (auto& [addr, c] : clients) {
            if (c.playing) send_reliable(addr, message, now);
        }
    }
}

void Session::start_board_read(Instant now) {
    if (!board_stale || board_busy || now < board_due) return;
    if (!official || !track || !is_campaign_track(track->name)) return;
    board_stale = false;
    board_busy = true;
    board_due = now + std::chrono::seconds(1);
    identity::start_board_read(*official, track->name, track_hash, board_answers.tx);
}

}  // namespace server::session
