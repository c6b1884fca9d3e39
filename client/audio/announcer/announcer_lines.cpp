#include "client/audio/announcer/announcer_lines.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/panic.hpp"
#include "game/race/cup.hpp"

namespace client::audio::announcer {

namespace {

using game::wire::messages::RoomPhase;
using voice::Line;
using voice::Order;

constexpr std::uint8_t FREE_DRIVE = static_cast<std::uint8_t>(RoomPhase::FreeDrive);
constexpr std::uint8_t RESULTS = static_cast<std::uint8_t>(RoomPhase::Results);
constexpr std::uint8_t CUP_ROOM = 3;

bool waiting_at_start(const game::race::RunState* run) {
    return run && run->phase == game::race::Phase::Countdown;
}

}  // namespace

void hold_countdown(Countdown& c, double now, double clock_rate, const VoiceChannel* channel,
                    const std::vector<HeldLine>& held) {
    if (!c.held) return;
    const bool busy = channel && (!held.empty() || channel->busy);
    if (busy) {
        c.until = std::max(c.until, now + 2.8 / clock_rate);
    } else if (c.until - now <= 1.8 / clock_rate) {
        c.held = false;
    }
}

void say_countdown(Countdown& c, const game::race::RunState* run, double now, double clock_rate,
                   const VoiceChannel* channel) {
    if (!c.showing || !waiting_at_start(run)) return;
    const double left =
        std::round(std::max(0.0, c.until - now) * clock_rate * static_cast<double>(TICKS_PER_S));
    if (!(left < 1.8e19)) common::panic("the countdown's ticks overflow");
    const std::uint64_t run_left = run->ticks <= RUN_COUNTDOWN_TICKS ? RUN_COUNTDOWN_TICKS - run->ticks : 0;
    const std::uint64_t remaining = static_cast<std::uint64_t>(left) + run_left;
    const std::uint64_t count = (remaining + TICKS_PER_S - 1) / TICKS_PER_S;
    if (count >= 1 && count <= 3) c.held = false;
    if (count == c.said) return;
    c.said = count;
    static constexpr Line NUMBERS[] = {Line::One, Line::Two, Line::Three};
    if (count >= 1 && count <= 3 && channel && channel->send)
        channel->send(Order{Order::Kind::Say, {NUMBERS[count - 1]}});
}

void room_cues(const CueMoment& moment, Announcer& a, std::vector<HeldLine>& held,
               const VoiceChannel* channel) {
    if (!moment.countdown) return;
    const Countdown& c = *moment.countdown;
    const game::race::RunState* run = moment.run;
    const std::uint64_t now_s = moment.now_ms / 1000;
    bool blocked = !run;
    // The last second before the start is kept quiet, a second of the
    // countdown's own clock: held lines keep the countdown 2.8 of those
    // seconds from its end, so an unscaled real second would block them for
    // good at a clock rate above 2.8 and the run would never start.
    if (waiting_at_start(run) && c.showing && moment.now > c.until - 1.0 / moment.clock_rate) blocked = true;
    if (run && run->phase == game::race::Phase::Racing && run->racing_ticks < QUIET_RACING_TICKS)
        blocked = true;
    const std::uint8_t tag =
        moment.room_state ? static_cast<std::uint8_t>(moment.room_state->first.phase) : NO_PHASE;

    std::vector<Line> lines;
    if (a.pending_cue) {
        if (a.room_phase == RESULTS) {
            if (now_s >= a.pending_at) {
                lines.push_back(a.pick(*a.pending_cue));
                a.pending_cue.reset();
            }
        } else {
            a.pending_cue.reset();
        }
    }
    if (a.room_phase == FREE_DRIVE && moment.room_state) {
        const auto& [state, received_ms] = *moment.room_state;
        const std::uint64_t since = received_ms.until(game::race::GameMs{moment.now_ms});
        const std::uint64_t left_s = (state.phase_left_ms > since ? state.phase_left_ms - since : 0) / 1000;
        if (left_s >= 51 && left_s <= 60 && !a.one_minute_said) {
            a.one_minute_said = true;
            lines.push_back(a.pick(Cue::of(Cue::Kind::OneMinuteLeft)));
        }
    }
    if (a.room_phase == FREE_DRIVE && a.room_kind == CUP_ROOM) {
        const game::race::Cup cup = game::race::Cup::at(now_s);
        if (cup.state != game::race::Cup::Running && cup.start_s >= now_s) {
            const std::uint64_t ahead = cup.start_s - now_s;
            if (ahead >= 51 && ahead <= 60 && a.cup_soon_said != cup.start_s) {
                a.cup_soon_said = cup.start_s;
                lines.push_back(a.pick(Cue::of(Cue::Kind::CupSoon)));
            }
        }
    }
    for (const Line line : lines) held.push_back({tag, line});
    std::erase_if(held, [tag](const HeldLine& h) { return h.phase != NO_PHASE && h.phase != tag; });
    if (held.empty() || blocked || !moment.playing) return;
    if (channel && channel->send)
        for (const HeldLine& h : held) channel->send(Order{Order::Kind::Then, {h.line}});
    held.clear();
}

}  // namespace client::audio::announcer
