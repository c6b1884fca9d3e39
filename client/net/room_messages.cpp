#include "client/net/room_messages.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "common/log.hpp"
#include "game/race/clock.hpp"
#include "game/race/race_time.hpp"

namespace client::net {

namespace {

constexpr std::string_view ROOM_STATE_LINE = "the room is {}, race {} of {}, {} ms to go: {}";
// A line about the room holds at most this many characters of what the
// server sent.
constexpr std::size_t ROOM_LINE_CHARS = 1000;

// A line that a message of the room causes, capped by its kind (the template
// it was made from), as every line a server can cause is.
void room_line(RoomRecords& room, common::log::Level level, std::string_view kind, std::string_view text) {
    common::log::LineLimiter& lines = room.lines;
    if (!common::log::enabled(lines.target(), level) || !lines.admit(kind, std::chrono::steady_clock::now()))
        return;
    common::log::write(lines.target(), level, common::log::outside_text(text, ROOM_LINE_CHARS));
}

// The lines the announcer gives, held under the phase they belong to.
void hold(client::audio::voice::GameVoice& voice, const std::vector<client::audio::announcer::Line>& lines,
          std::uint8_t phase) {
    for (const auto line : lines) voice.held.push_back({phase, line});
}

std::uint8_t phase_tag(std::optional<game::wire::messages::RoomPhase> phase) {
    return phase ? static_cast<std::uint8_t>(*phase) : client::audio::announcer::NO_PHASE;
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
                       common::log::outside_text(state.note, ROOM_LINE_CHARS));
}

std::string board_line(const game::wire::messages::server::Board& board) {
    std::string rows;
    for (const auto& row : board.rows) {
        if (!rows.empty()) rows += ", ";
        rows += fmt::format("{} {}", common::log::outside_text(row.driver), game::race::to_string(row.time));
        // The line is cut at ROOM_LINE_CHARS: rows past that are not written.
        if (rows.size() > ROOM_LINE_CHARS) break;
    }
    return fmt::format("the room's board of track {}: {}", common::log::outside_text(board.track, 200), rows);
}

void on_track_change(RoomRecords& room, client::audio::voice::GameVoice& voice,
                     const game::wire::messages::server::TrackChange& change) {
    common::log::limited(room.lines, common::log::Level::info, std::chrono::steady_clock::now(),
                         "the room moves on to track {} ({} bytes)",
                         common::log::outside_text(change.track, 200), change.track_bytes);
    client::audio::announcer::Announcer& a = voice.announcer;
    a.results_said.reset();
    a.one_minute_said = false;
    a.board_leader.reset();
}

void announce_next_track(client::audio::voice::GameVoice& voice) {
    voice.held.push_back(
        {client::audio::announcer::NO_PHASE, voice.announcer.pick(client::audio::announcer::Cue::of(
                                                 client::audio::announcer::Cue::Kind::NextTrack))});
}

game::race::GameMs on_room_state(RoomRecords& room, client::audio::voice::GameVoice& voice,
                                 const game::wire::messages::RoomState& state) {
    room_line(room, common::log::Level::info, ROOM_STATE_LINE, room_state_line(state));
    const game::race::GameMs now = game::race::clock::reading();
    if (room.own_id)
        hold(voice, voice.announcer.room_state(state, *room.own_id, now.ms / 1000),
             static_cast<std::uint8_t>(state.phase));
    return now;
}

void on_standings(RoomRecords& room, client::audio::voice::GameVoice& voice,
                  std::optional<game::wire::messages::RoomPhase> phase, double now,
                  std::optional<game::wire::messages::Standings>& shown,
                  game::wire::messages::Standings standings) {
    // The rows keep their names as sent, as the listed drivers do: muting
    // and the announcer match them, and what shows one (the tab screen, the
    // spectate line) cuts it there.
    if (room.own_id) hold(voice, voice.announcer.standings(standings, *room.own_id, now), phase_tag(phase));
    shown = std::move(standings);
}

bool on_finished(RoomRecords& room, double now, const game::wire::messages::server::Finished& finished) {
    const std::string line =
        fmt::format("{} finished in {}{}", room.shown_name(finished.player),
                    game::race::to_string(finished.time), finished.verified ? "" : " (unverified)");
    room_line(room, common::log::Level::info, "{} finished in {}{}", line);
    if (room.own_id && finished.player == *room.own_id) return true;
    room.add_chat(now, line);
    return false;
}

void on_run_rejected(RoomRecords& room, const game::wire::messages::server::RunRejected& rejected) {
    common::log::limited(room.lines, common::log::Level::error, std::chrono::steady_clock::now(),
                         "VERIFICATION FAILED for run {} at tick {}: the server's re-simulation of this run "
                         "does not match",
                         rejected.run, rejected.tick);
}

void on_board(RoomRecords& room, client::account::DriverFlags& flags,
              const game::wire::messages::server::Board& board) {
    room_line(room, common::log::Level::info, "the room's board of track {}: {}", board_line(board));
    for (const auto& row : board.rows) flags.learn(row.driver, row.flag);
}

}  // namespace client::net
