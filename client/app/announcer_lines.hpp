#pragma once
// The announcer's lines that come from time passing, once per update step:
// the countdown's three-two-one (the green light's Go is the tick's), the
// countdown held while the voice still talks, a cue kept for a moment of the
// results, the one-minute warning and the cup warning in free driving; and
// the waiting lines sent once nothing holds them back.
//
//   app::VoiceChannel channel{.send = ..., .busy = link->saying().has_value()};
//   app::hold_countdown(session, now, rate, &channel, held);
//   app::say_countdown(session, now, rate, &channel);
//   app::room_cues({...}, announcer, held, &channel);

#include <cstdint>
#include <functional>
#include <vector>

#include "client/audio/announcer/announcer.hpp"
#include "client/audio/voice/voice_mix.hpp"

namespace client::session {
struct Session;
}

namespace client::app {

// Where the orders go, and whether a line is heard now.
struct VoiceChannel {
    std::function<void(audio::voice::Order)> send;
    bool busy = false;
};

// 200 ticks a second; the run's own countdown is its first 240 ticks.
inline constexpr std::uint64_t TICKS_PER_S = 200;
inline constexpr std::uint64_t RUN_COUNTDOWN_TICKS = 240;
// Nothing is said in the first 4 s of racing.
inline constexpr std::uint64_t QUIET_RACING_TICKS = 800;

// The room countdown waits while a line is heard or waits to be (none: no
// channel, never busy), and lets go once it is near its end.
void hold_countdown(session::Session& session, double now, double clock_rate, const VoiceChannel* channel,
                    const std::vector<audio::announcer::HeldLine>& held);

// Three, Two and One as the rounded-up seconds left reach them, once each.
void say_countdown(session::Session& session, double now, double clock_rate, const VoiceChannel* channel);

// What the room cues read of the game.
struct CueMoment {
    const session::Session* session = nullptr;  // none: no cues at all
    bool playing = false;                       // the game is in its Playing state
    double now = 0.0;                           // s of the game's running time
    std::uint64_t now_ms = 0;                   // the shared clock
    double clock_rate = 1.0;                    // the countdown's clock against real time
};

// The pending cue, one minute left and cup soon queued with the room's
// phase; lines of another phase dropped; the queue sent when not blocked.
void room_cues(const CueMoment& moment, audio::announcer::Announcer& announcer,
               std::vector<audio::announcer::HeldLine>& held, const VoiceChannel* channel);

}  // namespace client::app
