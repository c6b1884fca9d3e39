#include "game/sim/tuning/knobs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "game/tests/sim/panic_text.hpp"

namespace {

using game::sim::Fixed;
using game::sim::car::CarParams;
using game::sim::car::Differential;
using game::sim::testing::panic_text;
using game::sim::tuning::changed;
using game::sim::tuning::Knob;
using game::sim::tuning::knobs;
using game::sim::tuning::KnobTableBuilder;

const Knob& knob(const std::string& name) {
    for (const Knob& k : knobs()) {
        if (k.name == name) return k;
    }
    throw std::runtime_error("no knob " + name);
}

std::vector<std::string> names(const std::vector<std::reference_wrapper<const Knob>>& list) {
    std::vector<std::string> out;
    for (const Knob& k : list) out.push_back(k.name);
    return out;
}

TEST(KnobTable, Holds548KnobsInItsOrder) {
    const auto& table = knobs();
    ASSERT_EQ(table.size(), 548u);

    // Where each family starts and ends.
    const struct {
        std::size_t index;
        const char* name;
        const char* section;
        const char* unit;
        bool log;
    } marks[] = {
        {0, "mass", "Car body", "kg", true},
        {1, "inertia.roll", "Car body", "kg m²", true},
        {4, "body.rounding", "Car body", "m", false},
        {5, "wheels.front.track_half", "Front wheels", "m", false},
        {43, "wheels.front.camber_thrust", "Front wheels", "share", false},
        {44, "wheels.rear.track_half", "Rear wheels", "m", false},
        {51, "wheels.rear.damper_bump_low", "Rear wheels", "N s/m", true},
        {83, "engine.torque_at_0_rpm", "Engine", "N m", false},
        {94, "engine.torque_at_21150_rpm", "Engine", "N m", false},
        {95, "engine.friction_a", "Engine", "N m", false},
        {101, "drivetrain.gear_1", "Drivetrain", ":1", true},
        {102, "drivetrain.gear_1_torque", "Drivetrain", "share", false},
        {112, "drivetrain.gear_6_torque", "Drivetrain", "share", false},
        {113, "drivetrain.reverse_ratio", "Drivetrain", ":1", false},
        {119, "drivetrain.front_diff.preload", "Drivetrain", "N m", false},
        {123, "drivetrain.centre_diff.preload", "Drivetrain", "N m", false},
        {130, "drivetrain.rear_diff.viscous", "Drivetrain", "N m s/rad", false},
        {131, "brakes.max_torque_total", "Brakes", "N m", true},
        {135, "aero.drag_cda", "Aero", "m²", false},
        {146, "steering.max_angle", "Steering", "rad", false},
        {148, "bodies.cardboard.friction", "Bodies: cardboard", "mu", false},
        {174, "bodies.rubber_foam.rolling", "Bodies: rubber foam", "share", false},
        {175, "bodies.iron.friction", "Bodies: iron", "mu", false},
        {178, "body_solver.contact_margin", "Bodies: solver", "m", false},
        {186, "body_fluids.water_drag", "Bodies: water and wind", "cd", false},
        {191, "surfaces.asphalt.grip", "Surface: asphalt", "share", false},
        {233, "surfaces.kerb.grip", "Surface: curb", "share", false},
        {505, "surfaces.mud.coat_packed", "Surface: mud", "share", false},
        {506, "water.wheel_drag", "Water", "cd", false},
        {515, "soft.tyre_patch_length", "Soft ground", "m", false},
        {525, "ski.edge_grip", "Skis", "mu", false},
        {533, "spring.bump", "Springs", "m/s", false},
        {534, "spring.lift_1_level", "Springs", "m/s", false},
        {541, "spring.lift_gain_4_levels", "Springs", "per m/s", false},
        {542, "conveyor.speed", "Conveyors and bumpers", "m/s", false},
        {547, "bumper.restitution", "Conveyors and bumpers", "ratio", false},
    };
    for (const auto& m : marks) {
        SCOPED_TRACE(m.name);
        const Knob& k = table[m.index];
        EXPECT_EQ(k.name, m.name);
        EXPECT_EQ(k.section, m.section);
        EXPECT_EQ(k.unit, m.unit);
        EXPECT_EQ(k.log, m.log);
    }

    std::set<std::string> unique;
    for (const Knob& k : table) {
        EXPECT_TRUE(unique.insert(k.name).second) << k.name;
        EXPECT_EQ(k.stock, k.get(CarParams::gt_v10())) << k.name;
    }
}

TEST(KnobTable, TheTorqueKnobsAreNamedAfterTheStockCurvesRpm) {
    std::vector<std::string> torque;
    for (const Knob& k : knobs()) {
        if (k.name.starts_with("engine.torque_at_")) torque.push_back(k.name);
    }
    EXPECT_EQ(torque,
              (std::vector<std::string>{
                  "engine.torque_at_0_rpm", "engine.torque_at_1900_rpm", "engine.torque_at_3550_rpm",
                  "engine.torque_at_5900_rpm", "engine.torque_at_8200_rpm", "engine.torque_at_10550_rpm",
                  "engine.torque_at_12950_rpm", "engine.torque_at_15300_rpm", "engine.torque_at_16950_rpm",
                  "engine.torque_at_18350_rpm", "engine.torque_at_19800_rpm", "engine.torque_at_21150_rpm"}));
}

TEST(TuningChanged, SettingAnyOneKnobChangesExactlyThatKnob) {
    const CarParams stock = CarParams::gt_v10();
    EXPECT_TRUE(changed(stock).empty());

    // Every knob, so that a setter writing the wrong number or a getter
    // reading the wrong one shows up.
    for (const Knob& k : knobs()) {
        SCOPED_TRACE(k.name);
        const Fixed value = k.stock == k.max ? k.min : (k.stock + k.max) * Fixed(0.5);
        CarParams tuned = stock;
        k.set(tuned, value);
        EXPECT_EQ(k.get(tuned), value);
        EXPECT_EQ(names(changed(tuned)), std::vector<std::string>{k.name});
    }
}

TEST(TuningChanged, ListsChangesInTableOrderAndCountsNonNumbersAsChanged) {
    CarParams tuned = CarParams::gt_v10();
    knob("wheels.rear.spring_rate").set(tuned, Fixed(70000.0));
    knob("mass").set(tuned, Fixed(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(names(changed(tuned)), (std::vector<std::string>{"mass", "wheels.rear.spring_rate"}));

    // Setting a knob back to its stock value leaves it unchanged.
    knob("mass").set(tuned, knob("mass").stock);
    EXPECT_EQ(names(changed(tuned)), std::vector<std::string>{"wheels.rear.spring_rate"});
}

TEST(KnobSetters, KnobsThatAreNoPlainFieldWriteEverythingTheyStandFor) {
    CarParams car = CarParams::gt_v10();

    knob("wheels.front.track_half").set(car, Fixed(0.9));
    EXPECT_EQ(car.wheels[0].hardpoint.x.to_f64(), 0.9);
    EXPECT_EQ(car.wheels[1].hardpoint.x.to_f64(), -0.9);
    EXPECT_EQ(car.wheels[2].hardpoint.x.to_f64(), 0.85) << "the rear axle keeps its track";

    knob("wheels.rear.axle_z").set(car, Fixed(-1.5));
    EXPECT_EQ(car.wheels[2].hardpoint.z.to_f64(), -1.5);
    EXPECT_EQ(car.wheels[3].hardpoint.z.to_f64(), -1.5);
    EXPECT_EQ(car.aero.downforce_rear_z.to_f64(), -1.5);
    EXPECT_EQ(car.aero.downforce_front_z.to_f64(), 1.62);

    knob("body.rounding").set(car, Fixed(0.05));
    EXPECT_EQ(car.hull.radius.to_f64(), 0.05);
    ASSERT_EQ(car.extra_hulls.size(), 4u);
    for (const auto& hull : car.extra_hulls) EXPECT_EQ(hull.radius.to_f64(), 0.05);

    knob("inertia.roll").set(car, Fixed(400.0));
    EXPECT_EQ(car.inertia.z.to_f64(), 400.0);
}

TEST(KnobSetters, ADifferentialNumberMakesTheDifferentialLimitedSlip) {
    const struct {
        Differential::Kind kind;
        double preload, power_ramp, coast_ramp;
    } cases[] = {
        {Differential::Kind::open, 0.0, 0.0, 0.0},
        {Differential::Kind::locked, 0.0, 0.0, 0.0},
        {Differential::Kind::limited_slip, 57.7, 0.3, 0.05},
    };
    for (const auto& c : cases) {
        CarParams car = CarParams::gt_v10();
        if (c.kind != Differential::Kind::limited_slip) {
            car.drivetrain.rear_diff = Differential{};
            car.drivetrain.rear_diff.kind = c.kind;
        }
        const Knob& viscous = knob("drivetrain.rear_diff.viscous");
        EXPECT_EQ(viscous.get(car).to_f64(), c.kind == Differential::Kind::limited_slip ? 14.4 : 0.0);

        viscous.set(car, Fixed(7.0));
        const Differential& d = car.drivetrain.rear_diff;
        EXPECT_EQ(d.kind, Differential::Kind::limited_slip);
        EXPECT_EQ(d.preload.to_f64(), c.preload);
        EXPECT_EQ(d.power_ramp.to_f64(), c.power_ramp);
        EXPECT_EQ(d.coast_ramp.to_f64(), c.coast_ramp);
        EXPECT_EQ(d.viscous.to_f64(), 7.0);
    }
}

TEST(KnobTableBuilder, RefusesKnobsThatCannotBeRight) {
    const auto reading = [](double value) { return [value](const CarParams&) { return Fixed(value); }; };
    const auto plain = [&](const char* name, double min, double max, double stock, bool log = false) {
        return Knob{.name = name,
                    .section = "Test",
                    .unit = "m",
                    .get = reading(stock),
                    .set = [](CarParams&, Fixed) {},
                    .min = Fixed(min),
                    .max = Fixed(max),
                    .log = log};
    };
    const struct {
        Knob knob;
        const char* message;
    } cases[] = {
        {plain("flat", 2.0, 2.0, 2.0), "knob flat has an empty range 2.0000..2.0000"},
        {plain("upside_down", 3.0, 1.0, 2.0), "knob upside_down has an empty range 3.0000..1.0000"},
        {plain("log_zero", 0.0, 1.0, 0.5, true),
         "knob log_zero is logarithmic with a non-positive minimum 0.0000"},
        {plain("low", 1.0, 2.0, 1.0 - 1e-8), "knob low has its stock value 1.0000 outside 1.0000..2.0000"},
        {plain("high", 1.0, 2.0, 2.5), "knob high has its stock value 2.5000 outside 1.0000..2.0000"},
        {plain("nan", 1.0, 2.0, std::nan("")), "knob nan has its stock value NaN outside 1.0000..2.0000"},
        {plain("mass", 1.0, 2.0, 1.5), "knob mass is listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        KnobTableBuilder table(CarParams::gt_v10());
        table.add(plain("mass", 1.0, 2.0, 1.5));
        EXPECT_EQ(panic_text([&] { table.add(c.knob); }), c.message);
    }

    // Within a rounding error of the range is inside it.
    KnobTableBuilder table(CarParams::gt_v10());
    table.add(plain("a_hair_low", 1.0, 2.0, 1.0 - 1e-10));
    table.add(plain("a_hair_high", 1.0, 2.0, 2.0 + 1e-10));
    const auto built = std::move(table).finish();
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0].stock.to_f64(), 1.0 - 1e-10);
}

}  // namespace
