#include "client/net/room_messages.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/scenario/hooks.hpp"
#include "client/session/spectate/spectate.hpp"
#include "common/log.hpp"
#include "game/race/clock.hpp"
#include "game/race/race_time.hpp"

namespace client::net {

namespace {

constexpr double REFUSED_NOTICE_S = 8.0;
constexpr std::string_view ROOM_STATE_LINE = "the room is {}, race {} of {}, {} ms to go: {}";
// A line about the room holds at most this many characters of what the
// server sent.
constexpr std::size_t ROOM_LINE_CHARS = 1000;

// A line that a message of the room causes, capped by its kind (the template
// it was made from), as every line a server can cause is.
void room_line(Game& game, common::log::Level level, std::string_view kind, std::string_view text) {
    common::log::LineLimiter& lines = game.net_room.lines;
    if (!common::log::enabled(lines.target(), level) || !lines.admit(kind, std::chrono::steady_clock::now()))
        return;
    common::log::write(lines.target(), level, common::log::outside_text(text, ROOM_LINE_CHARS));
}

// The lines the announcer gives, held under the phase they belong to.
void hold(Game& game, const std::vector<client::audio::announcer::Line>& lines, std::uint8_t phase) {
    for (const auto line : lines) game.voice.held.push_back({phase, line});
}

std::uint8_t phase_tag(const client::session::Session& s) {
    return s.room_state ? static_cast<std::uint8_t>(s.room_state->first.phase)
                        : client::audio::announcer::NO_PHASE;
}

}  // namespace

std::string_view phase_name(game::wire::messages::RoomPhase phase) {
    static constexpr std::array<std::string_view, game::wire::messages::ROOM_PHASE_COUNT> NAMES{
        "FreeDrive", "Loading", "Grid", "Race", "Results", "WaterBreak", "Queue", "Warmup"};
    const auto index = static_cast<std::size_t>(phase);
    return index < NAMES.size() ? NAMES[index] : "Unknown";
}

std::string room_state_line(const game::wire::messages::RoomState& state) {
    return fmt::format("the room is {}, race {} of {}, {} ms to go: {}", phase_name(state.phase),
                       static_cast<std::uint64_t>(state.race) + 1, state.races, state.phase_left_ms,
                       state.note);
}

std::string board_line(const game::wire::messages::server::Board& board) {
    std::string rows;
    for (const auto& row : board.rows) {
        if (!rows.empty()) rows += ", ";
        rows += fmt::format("{} {}", row.driver, game::race::to_string(row.time));
    }
    return fmt::format("the room's board of track {}: {}", board.track, rows);
}

void on_track_change(Game& game, game::wire::messages::server::TrackChange change,
                     kelvane_impl::engine::PluginContext& context) {
    common::log::limited(game.net_room.lines, common::log::Level::info, std::chrono::steady_clock::now(),
                         "the room moves on to track {} ({} bytes)",
                         common::log::outside_text(change.track, 200), change.track_bytes);
    client::audio::announcer::Announcer& a = game.voice.announcer;
    a.results_said.reset();
    a.one_minute_said = false;
    a.board_leader.reset();
    // The link and what the room told stay; the rest of the session goes
    // with the old track. The room's members, looks and chat are kept with
    // the room records, outside the session.
    client::session::Session& old = *game.session;
    std::optional<NetworkClient> link = std::move(old.net);
    old.net.reset();
    auto room_state = std::move(old.room_state);
    const auto own_id = old.own_id;
    const std::uint32_t room_number = old.room_number;
    game.leave(context.scenes);
    // Said once the next track shows; the leave above hushed the old track's lines.
    game.voice.held.push_back(
        {client::audio::announcer::NO_PHASE,
         a.pick(client::audio::announcer::Cue::of(client::audio::announcer::Cue::Kind::NextTrack))});
    game.session.emplace(std::move(link));
    client::session::Session& s = *game.session;
    s.room_state = std::move(room_state);
    s.own_id = own_id;
    s.room_number = room_number;
    game.net_room.notes = std::move(change.circuit);
    if (game.scenario) game.scenario->facts.track_changes.push_back(change.track);
    game.enter_room_track(context.resource_manager, std::move(change.track), change.track_hash, true);
}

void on_room_state(Game& game, game::wire::messages::RoomState state) {
    room_line(game, common::log::Level::info, ROOM_STATE_LINE, room_state_line(state));
    if (game.scenario) game.scenario->facts.room.record_state(state);
    const std::uint64_t now_ms = game::race::clock::current().now_ms();
    if (game.net_room.own_id)
        hold(game, game.voice.announcer.room_state(state, *game.net_room.own_id, now_ms / 1000),
             static_cast<std::uint8_t>(state.phase));
    game.session->room_state = std::pair{std::move(state), now_ms};
    client::session::spectate::follow_room(game, game.hud_records.standings);
}

void on_standings(Game& game, game::wire::messages::Standings standings) {
    if (game.scenario) game.scenario->facts.room.standings(standings.rows, game.net_room.own_id);
    if (game.net_room.own_id)
        hold(game, game.voice.announcer.standings(standings, *game.net_room.own_id, game.now),
             phase_tag(*game.session));
    game.hud_records.standings = std::move(standings);
    client::session::spectate::follow_room(game, game.hud_records.standings);
}

void on_finished(Game& game, const game::wire::messages::server::Finished& finished) {
    const std::string line =
        fmt::format("{} finished in {}{}", game.net_room.shown_name(finished.player),
                    game::race::to_string(finished.time), finished.verified ? "" : " (unverified)");
    room_line(game, common::log::Level::info, "{} finished in {}{}", line);
    if (!game.net_room.own_id || finished.player != *game.net_room.own_id) {
        game.net_room.add_chat(game.now, line);
        return;
    }
    client::session::Session& s = *game.session;
    if (finished.verified && (!s.own_best_confirmed || finished.time < *s.own_best_confirmed))
        s.own_best_confirmed = finished.time;
    scenario::on_server_finish(game, finished);
    s.own_finish = finished;
}

void on_run_rejected(Game& game, const game::wire::messages::server::RunRejected& rejected) {
    common::log::limited(game.net_room.lines, common::log::Level::error, std::chrono::steady_clock::now(),
                         "VERIFICATION FAILED for run {} at tick {}: the server's re-simulation of this run "
                         "does not match",
                         rejected.run, rejected.tick);
    client::session::Session& s = *game.session;
    s.verification_failed = true;
    scenario::on_run_rejected(game, rejected);
    s.notice = "The server could not check this run, so it won't count.";
    s.notice_until = game.now + REFUSED_NOTICE_S;
    s.notice_color.reset();
}

void on_progress(Game& game, const game::wire::messages::server::Progress& progress) {
    client::session::Session& s = *game.session;
    if (progress.reset) s.car_progress.clear();
    for (const auto& entry : progress.cars) {
        if (game.net_room.own_id && entry.player == *game.net_room.own_id) continue;
        s.car_progress[entry.player.value] = entry.progress;
    }
}

void on_board(Game& game, game::wire::messages::server::Board board) {
    room_line(game, common::log::Level::info, "the room's board of track {}: {}", board_line(board));
    for (const auto& row : board.rows) game.account.flags.learn(row.driver, row.flag);
    client::session::take_board(*game.session, board.track, std::move(board.rows));
}

}  // namespace client::net
