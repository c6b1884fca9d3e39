// The scripted driver tick by tick on a straight road built in code, the
// car put where each case needs it: the reaction queue, a hand that reverses
// at most once in 0.1 s, the brake held 80 ticks and the gear requests.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/pilot/line.hpp"
#include "game/pilot/pilot.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/tests/support/road_builder.hpp"

namespace game::pilot {
namespace {

constexpr double rad_per_rpm = 0.10471975511965977;

// A straight of 200 m along +z, its line read and laid as the pilot drives
// it, and a racing run on it whose car each case places.
struct Straight {
    tests::RoadSpec road;
    track::Track track;
    sim::car::CarParams params = sim::car::CarParams::gt_v10();
    Line line;
    race::RunState run;

    // `cap`: a speed cap at every point of the line file.
    explicit Straight(std::optional<double> cap = std::nullopt)
        : road(spec()), track(tests::road_track(road)), line(file_line(road, cap)) {
        const auto read = Line::read_road(line, track, params);
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
        run = race::RunState::at_start(params, track);
        run.phase = race::Phase::Racing;
        run.ticks = 1000;
        place(20, 0.0, 0.0);
    }

    static tests::RoadSpec spec() {
        tests::RoadSpec road;
        road.centre = tests::straight_centre(101, 2.0);
        road.half_width = 6.0;
        road.name = "straight";
        return road;
    }

    static Line file_line(const tests::RoadSpec& road, std::optional<double> cap) {
        nlohmann::json file = nlohmann::json::parse(tests::road_line_json(road));
        if (cap) file["caps"] = std::vector<double>(road.centre.size(), *cap);
        const std::string text = file.dump();
        auto line = Line::from_bytes(std::vector<std::uint8_t>(text.begin(), text.end()), road.name);
        EXPECT_TRUE(line.has_value()) << (line ? "" : line.error().message);
        return std::move(*line);
    }

    // The car over line point i, turned `yaw` (rad) about the vertical from
    // straight ahead (+z), at `speed` m/s along its nose, every wheel on the
    // ground.
    void place(std::size_t i, double yaw, double speed) {
        auto& car = run.car;
        car.position = Vec3{line.points[i].x, car.position.y, line.points[i].z};
        car.orientation =
            sim::Quat{Fixed(0.0), Fixed(std::sin(yaw / 2.0)), Fixed(0.0), Fixed(std::cos(yaw / 2.0))};
        car.velocity = car.orientation.rotate(Vec3{Fixed(0.0), Fixed(0.0), Fixed(speed)});
        car.angular_velocity = Vec3{};
        for (auto& w : car.wheels) {
            w.in_contact = true;
            w.ground_velocity = Vec3{};
        }
    }

    sim::Controls drive(Pilot& pilot) {
        sim::Controls out;
        pilot.drive(out, line, params, run);
        ++run.ticks;
        return out;
    }
};

TEST(PilotDriving, AReactionDelayOfThreeTicksUsesTheFirstCommandFourTicks) {
    Straight road;
    Pilot instant;
    Pilot delayed(Skill{.reaction_secs = 0.015f});
    ASSERT_EQ(delayed.reaction_ticks, 3u);
    // The car turns further off the line every tick, so every command is new
    // and the hand never reverses.
    std::vector<float> at_once, late;
    for (int t = 0; t < 12; ++t) {
        road.place(20, 0.002 * t, 0.0);
        road.drive(instant);
        road.run.ticks -= 1;
        road.drive(delayed);
        at_once.push_back(instant.hand);
        late.push_back(delayed.hand);
    }
    for (std::size_t t = 1; t < at_once.size(); ++t) ASSERT_NE(at_once[t], at_once[t - 1]) << t;
    for (std::size_t t = 0; t < late.size(); ++t)
        EXPECT_EQ(late[t], at_once[t < 3 ? 0 : t - 3]) << "tick " << t;
}

TEST(PilotDriving, TheHandReversesAtMostOnceInATenthOfASecond) {
    Straight road;
    Pilot pilot;
    // The car swings from one side of the line to the other every tick.
    std::vector<std::size_t> reversals;
    int direction = 0;
    float hand = 0.0f;
    for (std::size_t t = 0; t < 50; ++t) {
        road.place(20, t % 2 == 0 ? 0.02 : -0.02, 0.0);
        road.drive(pilot);
        if (pilot.hand != hand) {
            const int moved = pilot.hand > hand ? 1 : -1;
            if (direction != 0 && moved != direction) reversals.push_back(t);
            direction = moved;
            hand = pilot.hand;
        }
    }
    // The first reversal at once, then one as soon as 20 ticks allow.
    ASSERT_EQ(reversals.size(), 3u);
    EXPECT_EQ(reversals[0], 1u);
    for (std::size_t r = 1; r < reversals.size(); ++r) {
        EXPECT_GE(reversals[r] - reversals[r - 1], 20u);
        EXPECT_LE(reversals[r] - reversals[r - 1], 21u);
    }
}

TEST(PilotDriving, TheBrakeStaysDownEightyTicksAfterItWentDown) {
    // Capped at 20 m/s everywhere: a car at 40 m/s brakes, then slows to
    // 10 m/s at once, which ends the braking phase on the next tick.
    Straight road(20.0);
    Pilot pilot;
    // Pedals without a person's least times, so that the pedal shows the
    // brake as wanted.
    pilot.reflexes[0] = pilot.reflexes[1] = pilot.reflexes[2] = 0.0f;
    std::vector<bool> down;
    for (int t = 0; t < 100; ++t) {
        road.place(20, 0.0, t == 0 ? 40.0 : 10.0);
        road.drive(pilot);
        if (t == 0) {
            EXPECT_EQ(pilot.braking_to, std::optional<Fixed>(Fixed(20.0)));
            EXPECT_EQ(pilot.brake_hold, std::optional<std::uint64_t>(1000));
        }
        if (t == 1) {
            EXPECT_FALSE(pilot.braking_to.has_value());
        }
        down.push_back(pilot.brake.pressed);
    }
    for (std::size_t t = 0; t < down.size(); ++t) EXPECT_EQ(down[t], t < 80) << "tick " << t;
    EXPECT_FALSE(pilot.brake_hold.has_value());
}

TEST(PilotDriving, RequestsGearsBySpacingUnlessTheEngineRevsOut) {
    struct Case {
        const char* label;
        std::int8_t gear;
        double rpm;                                  // of the engine, and the wheels turning with it
        std::uint64_t since_shift;                   // run ticks since the last shift
        std::optional<std::uint64_t> since_request;  // pilot ticks since the last request
        int request;                                 // +1 up, −1 down, 0 none
    };
    const std::vector<Case> cases{
        {"gear 3 at 19700 rpm shifts up at once", 3, 19700.0, 10, std::nullopt, +1},
        {"gear 3 at 19700 rpm long after a shift", 3, 19700.0, 200, std::nullopt, +1},
        {"gear 3 at 19700 rpm a request too soon after the last", 3, 19700.0, 10, 10, 0},
        {"gear 5 at 4000 rpm never shifts down early", 5, 4000.0, 10, std::nullopt, 0},
        {"gear 5 at 4000 rpm shifts down once spaced", 5, 4000.0, 200, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Straight road;
        const auto& dt = road.params.drivetrain;
        const double ratio = (dt.gears[static_cast<std::size_t>(c.gear - 1)] * dt.final_drive).to_f64();
        double radius = 0.0;
        int driven = 0;
        for (const auto& w : road.params.wheels)
            if (w.driven) {
                radius += w.radius.to_f64();
                ++driven;
            }
        radius /= driven;
        const double omega = c.rpm * rad_per_rpm;  // engine, rad/s
        road.place(20, 0.0, omega / ratio * radius);
        road.run.car.drivetrain.gear = c.gear;
        road.run.car.drivetrain.shift_timer = Fixed(0.0);
        road.run.car.engine.omega = Fixed(omega);
        for (auto& w : road.run.car.wheels) w.omega = Fixed(omega / ratio);
        Pilot pilot;
        const std::uint64_t now = road.run.ticks;
        pilot.last_shift = now - c.since_shift;
        pilot.ticks = 100;
        if (c.since_request) pilot.last_gear_request = pilot.ticks + 1 - *c.since_request;
        const sim::Controls out = road.drive(pilot);
        EXPECT_EQ(out.shift_up, c.request > 0);
        EXPECT_EQ(out.shift_down, c.request < 0);
        EXPECT_EQ(pilot.last_shift, c.request != 0 ? now : now - c.since_shift);
    }
}

}  // namespace
}  // namespace game::pilot
