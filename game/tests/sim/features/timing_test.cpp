#include <gtest/gtest.h>

#include <functional>

#include "game/sim/features/timing.hpp"
#include "game/tests/sim/features/feature_scene.hpp"
#include "game/tests/sim/panic_text.hpp"

namespace game::sim::features {
namespace {

using testing::body_at;
using testing::when;
using Ticks = std::vector<std::uint64_t>;

TimerSpec after(After::Kind kind, std::size_t index, std::uint64_t delay = 0) {
    TimerSpec timer = when(std::nullopt, delay);
    timer.after = After{kind, index};
    return timer;
}

// One piece of one body at the origin.
std::vector<Shared<bodies::PieceRun>> one_piece() {
    bodies::PieceRun piece;
    piece.bodies.push_back({});
    return {Shared<bodies::PieceRun>(piece)};
}

// Race ticks 0 … last, each timer moved on in list order as after every
// racing tick; `before` may change the pieces first. The ticks each timer
// fired at.
std::vector<Ticks> firings(const std::vector<TimerSpec>& specs, std::vector<Shared<bodies::PieceRun>>& pieces,
                           std::uint64_t last, const std::function<void(std::uint64_t)>& before = {}) {
    std::vector<TimerRun> timers(specs.size());
    std::vector<Ticks> fired(specs.size());
    for (std::uint64_t t = 0; t <= last; ++t) {
        if (before) before(t);
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const std::optional<TimerRun> next = timing::next(specs[i], i, timers, pieces, t);
            if (!next) continue;
            if (next->fired && (!timers[i].fired || next->last != timers[i].last)) fired[i].push_back(t);
            timers[i] = *next;
        }
    }
    return fired;
}

TEST(Timer, FiresAfterItsTimeAndDelay) {
    struct Case {
        const char* name;
        TimerSpec timer;
        Ticks fired;
    };
    const Case cases[] = {
        {"2 s with a 1 s delay", when(400, 200), {600}},
        {"at the first racing tick", when(0), {0}},
        {"every 100 ticks from 50", when(50, 0, 100), {50, 150, 250, 350, 450, 550, 650}},
        {"every 30 after a delay of 20", when(580, 20, 30), {600, 630, 660, 690}},
        {"a delay with nothing to start it", when(std::nullopt, 10), {}},
    };
    for (const Case& c : cases) {
        std::vector<Shared<bodies::PieceRun>> pieces = one_piece();
        EXPECT_EQ(firings({c.timer}, pieces, 700)[0], c.fired) << c.name;
    }
}

TEST(Timer, ArmedByAnotherTimerOrAPiece) {
    std::vector<Shared<bodies::PieceRun>> pieces = one_piece();
    const std::vector<TimerSpec> timers{
        when(100),
        // Later in the list: sees the first fire in the same tick.
        after(After::Kind::Timer, 0, 5),
        after(After::Kind::Piece, 0),
    };
    const std::vector<Ticks> fired = firings(timers, pieces, 400, [&](std::uint64_t t) {
        if (t == 300) pieces[0].make_unique().released = true;
    });
    EXPECT_EQ(fired, (std::vector<Ticks>{{100}, {105}, {300}}));
}

TEST(Timer, ArmedByABodyInItsBox) {
    const track::Obb box{{Fixed(10.0), Fixed(0.0), Fixed(0.0)},
                         {Fixed(1.0), Fixed(0.0), Fixed(0.0)},
                         {Fixed(0.0), Fixed(1.0), Fixed(0.0)},
                         {Fixed(0.0), Fixed(0.0), Fixed(1.0)},
                         Fixed(1.0),
                         Fixed(1.0),
                         Fixed(1.0)};
    TimerSpec triggered = when(std::nullopt, 3);
    triggered.trigger = box;
    std::vector<Shared<bodies::PieceRun>> pieces = one_piece();
    // A lost body in the box does not count; one on its face does.
    const std::vector<Ticks> fired = firings({triggered}, pieces, 100, [&](std::uint64_t t) {
        bodies::BodyState& body = pieces[0].make_unique().bodies[0];
        if (t == 20) body = body_at({Fixed(10.0), Fixed(0.0), Fixed(0.0)}, true);
        if (t == 40) body = body_at({Fixed(9.0), Fixed(1.0), Fixed(0.0)});
        if (t == 41) body = {};
    });
    EXPECT_EQ(fired[0], Ticks{43});
}

TEST(Timer, KeepsItsStateWhenNothingChanges) {
    std::vector<Shared<bodies::PieceRun>> pieces = one_piece();
    const TimerSpec once = when(10);
    std::vector<TimerRun> timers(1);
    EXPECT_EQ(timing::next(once, 0, timers, pieces, 9), std::nullopt);
    timers[0] = *timing::next(once, 0, timers, pieces, 10);
    EXPECT_EQ(timers[0], (TimerRun{.started = true, .start = 10, .fired = true, .last = 10}));
    EXPECT_EQ(timing::next(once, 0, timers, pieces, 11), std::nullopt);
    EXPECT_TRUE(timing::fired_just_before(timers[0], 11));
    EXPECT_FALSE(timing::fired_just_before(timers[0], 10));
    EXPECT_FALSE(timing::fired_just_before(timers[0], 12));
}

TEST(Timer, ImpossibleDescriptionsStop) {
    std::vector<Shared<bodies::PieceRun>> pieces = one_piece();
    std::vector<TimerRun> timers(1);
    EXPECT_EQ(sim::testing::panic_text([&] { timing::next(when(0, 0, 0), 0, timers, pieces, 5); }),
              "a timer repeats with a period of zero ticks");
    EXPECT_EQ(
        sim::testing::panic_text([&] { timing::next(when(1, 18446744073709551615u), 0, timers, pieces, 5); }),
        "a timer's due tick overflows");
    EXPECT_EQ(
        sim::testing::panic_text([&] { timing::next(after(After::Kind::Timer, 3), 0, timers, pieces, 5); }),
        "timer 3 lies beyond a list of 1");
}

}  // namespace
}  // namespace game::sim::features
