// The announcer's lines of the update step through a recording voice link:
// the countdown's numbers, lines held through the start, the one-minute and
// cup warnings once per window, and lines of another room phase dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "client/audio/announcer/announcer_lines.hpp"
#include "game/race/cup.hpp"

namespace client::audio::announcer {
namespace {

using game::wire::messages::RoomPhase;
using voice::Line;
using voice::Order;

struct Said {
    bool then;  // false: `Say`
    Line line;
    double at;
    bool operator==(const Said&) const = default;
};

// A voice link that keeps every order with the game's time.
struct Recorder {
    std::vector<Said> said;
    double now = 0.0;
    VoiceChannel channel() {
        return {.send =
                    [this](Order o) {
                        for (Line l : o.lines) said.push_back({o.kind == Order::Kind::Then, l, now});
                    },
                .busy = false};
    }
    std::vector<Line> lines() const {
        std::vector<Line> out;
        for (const Said& s : said) out.push_back(s.line);
        return out;
    }
};

constexpr double STEP = 1.0 / 120.0;

// What the announcer reads of a session: its countdown, the player's run
// and the room's last state.
struct Race {
    Countdown countdown;
    std::optional<game::race::RunState> run;
    std::optional<std::pair<game::wire::messages::RoomState, game::race::GameMs>> room_state;
    const game::race::RunState* run_of() const { return run ? &*run : nullptr; }
    CueMoment moment(bool playing, double now, std::uint64_t now_ms, double rate = 1.0) const {
        return {.countdown = &countdown,
                .run = run_of(),
                .room_state = room_state ? &*room_state : nullptr,
                .playing = playing,
                .now = now,
                .now_ms = now_ms,
                .clock_rate = rate};
    }
};

// A solo start as the game runs it: the countdown shown until its end, then
// the run's own 240 ticks of countdown, then racing, at 200 ticks a second.
struct Start {
    Race s;
    double now = 10.0;
    double tick_time = 0.0;
    explicit Start(double shown_s) {
        s.run.emplace();
        s.countdown.until = now + shown_s;
        s.countdown.showing = true;
    }
    void advance() {
        now += STEP;
        if (now < s.countdown.until) return;
        tick_time += STEP;
        while (tick_time >= 1.0 / 200.0) {
            tick_time -= 1.0 / 200.0;
            ++s.run->ticks;
            if (s.run->phase == game::race::Phase::Racing) ++s.run->racing_ticks;
            if (s.run->ticks == RUN_COUNTDOWN_TICKS) s.run->phase = game::race::Phase::Racing;
        }
    }
};

TEST(CountdownVoice, ThreeTwoOnceEachAndNoGo) {
    Recorder voice;
    const VoiceChannel channel = voice.channel();
    // 2.3 s shown and the run's 1.2 s: 3.5 s in all.
    Start start(2.3);
    const double began = start.now;
    for (int i = 0; i < 120 * 6; ++i) {
        voice.now = start.now;
        say_countdown(start.s.countdown, start.s.run_of(), start.now, 1.0, &channel);
        start.advance();
    }
    ASSERT_EQ(voice.lines(), (std::vector<Line>{Line::Three, Line::Two, Line::One}));
    for (const Said& s : voice.said) EXPECT_FALSE(s.then);
    // Each as the rounded-up seconds left reach it: 0.5, 1.5 and 2.5 s in.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(voice.said[i].at - began, 0.5 + i, 0.02) << i;
    // No channel: the count moves on, nothing breaks.
    Start quiet(2.3);
    for (int i = 0; i < 120 * 4; ++i) {
        say_countdown(quiet.s.countdown, quiet.s.run_of(), quiet.now, 1.0, nullptr);
        quiet.advance();
    }
    EXPECT_EQ(quiet.s.countdown.said, 1u);
}

TEST(CountdownVoice, TheRoomCountdownWaitsForTheVoice) {
    Race s;
    s.run.emplace();
    s.countdown.held = true;
    s.countdown.until = 12.0;
    Recorder voice;
    VoiceChannel channel = voice.channel();
    channel.busy = true;
    // Busy: the end moves on to 2.8 s from now, never back.
    hold_countdown(s.countdown, 10.0, 1.0, &channel, {});
    EXPECT_DOUBLE_EQ(s.countdown.until, 12.8);
    hold_countdown(s.countdown, 9.0, 1.0, &channel, {});
    EXPECT_DOUBLE_EQ(s.countdown.until, 12.8);
    EXPECT_TRUE(s.countdown.held);
    // A line still waiting is busy too.
    channel.busy = false;
    hold_countdown(s.countdown, 10.5, 1.0, &channel, {HeldLine{NO_PHASE, Line::Finish}});
    EXPECT_DOUBLE_EQ(s.countdown.until, 13.3);
    // Quiet, but more than 1.8 s left: held; then let go.
    hold_countdown(s.countdown, 11.0, 1.0, &channel, {});
    EXPECT_TRUE(s.countdown.held);
    hold_countdown(s.countdown, 11.6, 1.0, &channel, {});
    EXPECT_FALSE(s.countdown.held);
    // Without any channel nothing is busy.
    s.countdown.held = true;
    s.countdown.until = 20.0;
    hold_countdown(s.countdown, 19.0, 1.0, nullptr, {HeldLine{NO_PHASE, Line::Finish}});
    EXPECT_DOUBLE_EQ(s.countdown.until, 20.0);
    EXPECT_FALSE(s.countdown.held);
}

TEST(RoomCues, LinesQueuedInTheCountdownsLastSecondGoFourSecondsIntoTheRun) {
    Recorder voice;
    const VoiceChannel channel = voice.channel();
    Announcer a;
    std::vector<HeldLine> held;
    Start start(1.8);
    const double racing_from = start.s.countdown.until + 1.2;
    bool queued = false;
    for (int i = 0; i < 120 * 10; ++i) {
        voice.now = start.now;
        if (!queued && start.now > start.s.countdown.until - 0.9) {
            held.push_back({NO_PHASE, Line::PersonalBest});
            held.push_back({NO_PHASE, Line::TopFive});
            queued = true;
        }
        room_cues(start.s.moment(true, start.now, 0), a, held, &channel);
        start.advance();
    }
    ASSERT_EQ(voice.said.size(), 2u);
    EXPECT_EQ(voice.lines(), (std::vector<Line>{Line::PersonalBest, Line::TopFive}));
    EXPECT_TRUE(voice.said[0].then && voice.said[1].then);
    EXPECT_NEAR(voice.said[0].at - racing_from, 4.0, 0.02);
    EXPECT_TRUE(held.empty());
}

TEST(RoomCues, ARoomCountdownWithLinesWaitingEndsAtAnyClockRate) {
    // A line waits as the room's countdown begins: it is said, the countdown
    // waits for the voice, and then ends. At a fast clock the quiet last
    // second must not keep the line, and so the run, waiting for ever.
    for (const double rate : {1.0, 2.0, 4.0, 8.0}) {
        SCOPED_TRACE(rate);
        Race s;
        s.run.emplace();
        double now = 10.0;
        s.countdown.held = true;
        s.countdown.showing = true;
        s.countdown.until = now + 2.8 / rate;
        Recorder voice;
        VoiceChannel channel = voice.channel();
        Announcer a;
        std::vector<HeldLine> held{{NO_PHASE, Line::TopFive}};
        double speaking_until = 0.0;
        bool started = false;
        for (int i = 0; i < 120 * 20 && !started; ++i) {
            voice.now = now;
            channel.busy = now < speaking_until;
            hold_countdown(s.countdown, now, rate, &channel, held);
            say_countdown(s.countdown, s.run_of(), now, rate, &channel);
            const std::size_t before = voice.said.size();
            room_cues(s.moment(true, now, 0, rate), a, held, &channel);
            if (voice.said.size() > before) speaking_until = now + 1.5;  // the line takes 1.5 s to say
            started = now >= s.countdown.until && !s.countdown.held;
            now += STEP;
        }
        EXPECT_TRUE(started) << "the countdown never ended";
        EXPECT_NE(std::find(voice.lines().begin(), voice.lines().end(), Line::TopFive), voice.lines().end());
        EXPECT_TRUE(held.empty());
    }
}

TEST(RoomCues, WhatHoldsTheQueueBack) {
    struct Case {
        const char* name;
        bool run;
        game::race::Phase phase;
        std::uint64_t racing_ticks;
        bool playing;
        bool sent;
    };
    for (const Case& c : std::vector<Case>{
             {"no run", false, game::race::Phase::Racing, 0, true, false},
             {"the first 4 s of racing", true, game::race::Phase::Racing, 799, true, false},
             {"after them", true, game::race::Phase::Racing, 800, true, true},
             {"finished", true, game::race::Phase::Finished, 10, true, true},
             {"not playing", true, game::race::Phase::Racing, 900, false, false},
         }) {
        SCOPED_TRACE(c.name);
        Race s;
        if (c.run) {
            s.run.emplace();
            s.run->phase = c.phase;
            s.run->racing_ticks = c.racing_ticks;
        }
        Recorder voice;
        const VoiceChannel channel = voice.channel();
        Announcer a;
        std::vector<HeldLine> held{{NO_PHASE, Line::Finish}};
        room_cues(s.moment(c.playing, 5.0, 0), a, held, &channel);
        EXPECT_EQ(voice.said.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(held.empty(), c.sent);
    }
    // With no voice channel an allowed queue is dropped.
    Race s;
    s.run.emplace();
    s.run->phase = game::race::Phase::Finished;
    Announcer a;
    std::vector<HeldLine> held{{NO_PHASE, Line::Finish}};
    room_cues(s.moment(true, 0.0, 0), a, held, nullptr);
    EXPECT_TRUE(held.empty());
}

// A racing run in a room's free drive, past its quiet start.
struct FreeDrive {
    Race s;
    Announcer a;
    std::vector<HeldLine> held;
    Recorder voice;
    VoiceChannel channel = voice.channel();
    FreeDrive() {
        s.run.emplace();
        s.run->phase = game::race::Phase::Racing;
        s.run->racing_ticks = 5000;
        a.room_phase = static_cast<std::uint8_t>(RoomPhase::FreeDrive);
        a.clock_ms = [] { return std::uint64_t{12345}; };
    }
    void cues(std::uint64_t now_ms) { room_cues(s.moment(true, 100.0, now_ms), a, held, &channel); }
};

TEST(RoomCues, ACupSoonOncePerStartInACupRoom) {
    // 11:00 UTC on day 20,000, less 55 s.
    const std::uint64_t start_s = 20'000ull * 86400 + 11 * 3600;
    for (const std::uint8_t kind : {std::uint8_t{3}, std::uint8_t{0}}) {
        SCOPED_TRACE(int(kind));
        FreeDrive f;
        f.a.room_kind = kind;
        f.cues((start_s - 55) * 1000);
        f.cues((start_s - 54) * 1000);
        f.cues((start_s - 52) * 1000);
        if (kind != 3) {
            EXPECT_TRUE(f.voice.said.empty()) << "only a cup room hears it";
            continue;
        }
        ASSERT_EQ(f.voice.said.size(), 1u);
        EXPECT_TRUE(f.voice.said[0].then);
        EXPECT_EQ(f.a.cup_soon_said, start_s);
    }
    // Outside the window, or outside free drive: nothing.
    for (const std::uint64_t ahead : {61ull, 50ull}) {
        FreeDrive f;
        f.a.room_kind = 3;
        f.cues((start_s - ahead) * 1000);
        EXPECT_TRUE(f.voice.said.empty()) << ahead;
    }
    FreeDrive racing;
    racing.a.room_kind = 3;
    racing.a.room_phase = static_cast<std::uint8_t>(RoomPhase::Race);
    racing.cues((start_s - 55) * 1000);
    EXPECT_TRUE(racing.voice.said.empty());
}

TEST(RoomCues, OneMinuteLeftOnceFromTheRoomsClock) {
    struct Case {
        std::uint64_t left_ms;
        std::uint64_t since_ms;  // since the room state came
        bool said;
    };
    for (const Case& c : std::vector<Case>{{60'999, 0, true},
                                           {62'000, 0, false},
                                           {61'000, 0, true},  // 60 s left at the second step
                                           {90'000, 35'000, true},
                                           {51'000, 0, true},
                                           {50'999, 0, false},
                                           {40'000, 90'000, false}}) {
        SCOPED_TRACE(c.left_ms);
        FreeDrive f;
        game::wire::messages::RoomState state;
        state.phase = RoomPhase::FreeDrive;
        state.phase_left_ms = c.left_ms;
        f.s.room_state.emplace(state, game::race::GameMs{1'000'000});
        f.cues(1'000'000 + c.since_ms);
        f.cues(1'000'000 + c.since_ms + 1000);
        EXPECT_EQ(f.voice.said.size(), c.said ? 1u : 0u);
        EXPECT_EQ(f.a.one_minute_said, c.said);
    }
}

TEST(RoomCues, APendingCueWaitsForItsMomentOfTheResults) {
    FreeDrive f;
    f.a.room_phase = static_cast<std::uint8_t>(RoomPhase::Results);
    game::wire::messages::RoomState state;
    state.phase = RoomPhase::Results;
    f.s.room_state.emplace(state, game::race::GameMs{0});
    f.a.pending_cue = audio::announcer::Cue::place(1);
    f.a.pending_at = 100;
    f.cues(99'999);
    EXPECT_TRUE(f.voice.said.empty());
    EXPECT_TRUE(f.a.pending_cue);
    f.cues(100'000);
    EXPECT_EQ(f.voice.said.size(), 1u);
    EXPECT_FALSE(f.a.pending_cue);
    // In any other phase it is dropped unsaid.
    FreeDrive other;
    other.a.pending_cue = audio::announcer::Cue::place(1);
    other.cues(200'000);
    EXPECT_FALSE(other.a.pending_cue);
    EXPECT_TRUE(other.voice.said.empty());
}

TEST(RoomCues, LinesOfAnotherRoomPhaseAreDropped) {
    FreeDrive f;
    game::wire::messages::RoomState state;
    state.phase = RoomPhase::Race;
    f.s.room_state.emplace(state, game::race::GameMs{0});
    f.held = {{static_cast<std::uint8_t>(RoomPhase::Results), Line::FirstPlace},
              {static_cast<std::uint8_t>(RoomPhase::Race), Line::LastRound},
              {NO_PHASE, Line::Finish}};
    f.cues(0);
    EXPECT_EQ(f.voice.lines(), (std::vector<Line>{Line::LastRound, Line::Finish}));
}

}  // namespace
}  // namespace client::audio::announcer
