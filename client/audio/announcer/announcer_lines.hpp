#pragma once
// The announcer's lines that come from time passing, once per update step:
// the countdown's three-two-one (the green light's Go is the tick's), the
// countdown held while the voice still talks, a cue kept for a moment of the
// results, the one-minute warning and the cup warning in free driving; and
// the waiting lines sent once nothing holds them back.
//
//   VoiceChannel channel{.send = ..., .busy = link->saying().has_value()};
//   hold_countdown(countdown, now, rate, &channel, held);
//   say_countdown(countdown, run, now, rate, &channel);
//   room_cues({...}, announcer, held, &channel);

#include <cstdint>
#include <functional>
#include <vector>

#include <utility>

#include "client/audio/announcer/announcer.hpp"
#include "client/audio/voice/voice_mix.hpp"
#include "game/race/run_state.hpp"
#include "game/race/clock.hpp"
#include "game/wire/messages/room_state.hpp"

namespace client::audio::announcer {

// The start countdown as the announcer holds and counts it: the session's
// own fields, read in before the step's lines and written back after them.
struct Countdown {
    double until = 0.0;      // s of the game's running time: the countdown's end
    bool showing = false;    // the countdown is shown
    bool held = false;       // the room's countdown waits on the voice
    std::uint64_t said = 0;  // the last number counted
    bool operator==(const Countdown&) const = default;
};

// Where the orders go, and whether a line is heard now.
struct VoiceChannel {
    std::function<void(voice::Order)> send;
    bool busy = false;
};

// 200 ticks a second; the run's own countdown is its first 240 ticks.
inline constexpr std::uint64_t TICKS_PER_S = 200;
inline constexpr std::uint64_t RUN_COUNTDOWN_TICKS = 240;
// Nothing is said in the first 4 s of racing.
inline constexpr std::uint64_t QUIET_RACING_TICKS = 800;

// The room countdown waits while a line is heard or waits to be (none: no
// channel, never busy), and lets go once it is near its end.
void hold_countdown(Countdown& countdown, double now, double clock_rate, const VoiceChannel* channel,
                    const std::vector<HeldLine>& held);

// Three, Two and One as the rounded-up seconds left reach them, once each.
// `run` is the player's run; none counts nothing.
void say_countdown(Countdown& countdown, const game::race::RunState* run, double now, double clock_rate,
                   const VoiceChannel* channel);

// What the room cues read of the game.
struct CueMoment {
    const Countdown* countdown = nullptr;       // the session's; none without a session: no cues at all
    const game::race::RunState* run = nullptr;  // the player's run
    // The room's last state and the shared clock's ms it came at; none solo.
    const std::pair<game::wire::messages::RoomState, game::race::GameMs>* room_state = nullptr;
    bool playing = false;      // the game is in its Playing state
    double now = 0.0;          // s of the game's running time
    std::uint64_t now_ms = 0;  // the shared clock's reading
    double clock_rate = 1.0;   // the countdown's clock against real time
};

// The pending cue, one minute left and cup soon queued with the room's
// phase; lines of another phase dropped; the queue sent when not blocked.
void room_cues(const CueMoment& moment, Announcer& announcer, std::vector<HeldLine>& held,
               const VoiceChannel* channel);

}  // namespace client::audio::announcer
