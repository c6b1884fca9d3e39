// The pilot's car model of the stock car, pinned number by number, and the
// one outside factor on it, `PILOT_GRIP`.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/pilot/car.hpp"
#include "game/tests/pilot/warnings.hpp"
#include "game/tests/sim/car/step/golden.hpp"

namespace game::pilot {
namespace {

std::string listed(const Car& c) {
    std::string out;
    const std::pair<const char*, Fixed> fields[] = {
        {"max_steer", c.max_steer},
        {"ackermann", c.ackermann},
        {"lateral_grip", c.lateral_grip},
        {"longitudinal_grip", c.longitudinal_grip},
        {"downforce", c.downforce},
        {"brake_downforce", c.brake_downforce},
        {"drag", c.drag},
        {"brake_decel", c.brake_decel},
        {"half_width", c.half_width},
        {"wheelbase", c.wheelbase},
        {"front_axle", c.front_axle},
        {"understeer", c.understeer},
    };
    for (const auto& [name, value] : fields) out += fmt::format("{} {:.17g}\n", name, value.to_f64());
    return out;
}

// Sets PILOT_GRIP for one scope and puts the old value back.
struct GripVariable {
    explicit GripVariable(const char* value) {
        if (const char* old = std::getenv("PILOT_GRIP")) before = old;
        if (value) {
            setenv("PILOT_GRIP", value, 1);
        } else {
            unsetenv("PILOT_GRIP");
        }
    }
    ~GripVariable() {
        if (before) {
            setenv("PILOT_GRIP", before->c_str(), 1);
        } else {
            unsetenv("PILOT_GRIP");
        }
    }
    std::optional<std::string> before;
};

TEST(PilotCar, TheStockCarsTwelveNumbersAreTheCommittedOnes) {
    const GripVariable unset(nullptr);
    const std::string path = std::string(VELARKIN_SOURCE_DIR) + "/game/tests/golden/pilot_car_gt_v10.txt";
    const std::string got = listed(Car::of(sim::car::CarParams::gt_v10()));
    if (sim::car::step::testing::regenerating_golden()) {
        std::ofstream(path) << got;
        GTEST_SKIP() << "golden car model written";
    }
    std::ifstream in(path);
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, golden);
}

TEST(PilotCar, PilotGripScalesTheLateralGripOnly) {
    const auto params = sim::car::CarParams::gt_v10();
    Car plain;
    {
        const GripVariable unset(nullptr);
        plain = Car::of(params);
    }
    struct Case {
        const char* value;
        double factor;
    };
    const Case cases[] = {
        {"2", 2.0}, {"0.9", 0.89999997615814208984375}, {"abc", 1.0}, {"inf", 1.0}, {"", 1.0}};
    tests::Warnings log;
    for (const Case& c : cases) {
        const GripVariable set(c.value);
        Car scaled = Car::of(params);
        EXPECT_EQ(scaled.lateral_grip.to_f64(), plain.lateral_grip.to_f64() * c.factor) << c.value;
        scaled.lateral_grip = plain.lateral_grip;
        EXPECT_EQ(scaled, plain) << c.value;
    }
    // The first value that is no number is named once; the others after it
    // are not.
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{"PILOT_GRIP=abc is not a number: the pilot's grip is not scaled"});
}

TEST(PilotCar, TheWeakestWheelSetsTheLateralGrip) {
    const GripVariable unset(nullptr);
    auto params = sim::car::CarParams::gt_v10();
    for (auto& w : params.wheels) w.grip_lat = Fixed(1.0);
    params.wheels[2].grip_lat = Fixed(0.8);
    params.wheels[0].hardpoint.z = Fixed(1.2);
    params.wheels[1].hardpoint.z = Fixed(1.2);
    params.wheels[2].hardpoint.z = Fixed(-1.3);
    params.wheels[3].hardpoint.z = Fixed(-1.3);
    const Car car = Car::of(params);
    EXPECT_EQ(car.lateral_grip, Fixed(0.8) * params.wheels[2].grip_scale);
    EXPECT_EQ(car.wheelbase, Fixed(2.5));
    EXPECT_EQ(car.front_axle, Fixed(1.2));
    params.wheels[1].grip_lat = Fixed(3.0);  // not the weakest: no change
    EXPECT_EQ(Car::of(params).lateral_grip, car.lateral_grip);
}

}  // namespace
}  // namespace game::pilot
