// The stock car, built in code: the GT V10.

#include <initializer_list>

#include "common/panic.hpp"
#include "game/sim/car/params.hpp"

namespace game::sim::car {

namespace {

constexpr Fixed hull_height_offset{0.18};  // m: both profile heights are lowered by it
constexpr Fixed hull_rounding{0.04};       // m

std::vector<Fixed> numbers(std::initializer_list<double> values) {
    std::vector<Fixed> out;
    for (const double v : values) out.push_back(Fixed(v));
    return out;
}

std::vector<ProfilePoint> profile(std::initializer_list<std::pair<double, double>> points) {
    std::vector<ProfilePoint> out;
    for (const auto& [z, v] : points) out.push_back({Fixed(z), Fixed(v)});
    return out;
}

Hull lofted(std::initializer_list<double> stations,
            std::initializer_list<std::pair<double, double>> half_width,
            std::initializer_list<std::pair<double, double>> floor,
            std::initializer_list<std::pair<double, double>> roof) {
    Hull h =
        Hull::loft(hull_height_offset, numbers(stations), profile(half_width), profile(floor), profile(roof));
    h.round(hull_rounding);
    return h;
}

WheelParams stock_wheel(bool front, bool plus_x) {
    const auto pick = [front](double f, double r) { return Fixed(front ? f : r); };
    WheelParams w;
    w.hardpoint = {Fixed(plus_x ? 0.85 : -0.85), Fixed(0.4), pick(1.62, -1.38)};
    w.side = Fixed(plus_x ? 1.0 : -1.0);
    w.steerable = front;
    w.driven = true;
    w.radius = Fixed(0.33);
    w.width = pick(0.3, 0.42);
    w.inertia = Fixed(1.8);
    w.spring_rate = pick(62500, 69700);
    w.damper_bump_low = pick(5100, 6640);
    w.damper_bump_high = pick(3080, 4090);
    w.damper_rebound_low = pick(12800, 16350);
    w.damper_rebound_high = pick(10200, 13280);
    w.damper_knee = Fixed(0.08);
    w.unsprung_mass = Fixed(35);
    w.tyre_rate = Fixed(866000);
    w.tyre_damping = Fixed(11000);
    w.droop_stop_rate = Fixed(144000);
    w.rest_length = Fixed(0.25);
    w.max_compression = Fixed(0.24);
    w.max_droop = Fixed(0.32);
    w.bump_stop_range = Fixed(0.14);
    w.bump_stop_rate = Fixed(19200);
    w.bump_stop_progressive = Fixed(962000);
    w.bump_stop_damping = Fixed(289000);
    w.bump_stop_damping_fade = Fixed(0.14);
    w.static_camber = Fixed(-0.035);
    w.toe = Fixed(0.0);
    w.grip_scale = pick(1, 1.15);
    w.grip_long = Fixed(4.04);
    w.grip_lat = Fixed(3.8);
    w.grip_side = Fixed(0.3);
    w.slip_long = Fixed(30);
    w.slip_lat = pick(19, 28);
    w.load_sensitivity = Fixed(0.15);
    w.slide_grip = Fixed(0.9);
    w.slide_span = Fixed(3);
    w.camber_peak = Fixed(0.035);
    w.camber_falloff = Fixed(8);
    w.camber_thrust = Fixed(0.2);
    return w;
}

}  // namespace

CarParams CarParams::gt_v10() {
    CarParams p;

    p.hull = lofted({-1.85, -1.65, -1.35, -0.95, 0.25, 1.69, 1.85},
                    {{-1.85, 0.3}, {-1.65, 0.36}, {-1.35, 0.4}, {1.85, 0.4}},
                    {{-1.85, 0.52}, {-1.65, 0.4}, {1.69, 0.4}, {1.85, 0.56}},
                    {{-1.85, 0.84}, {-1.65, 0.93}, {-1.35, 0.98}, {-0.95, 0.98}, {0.25, 0.9}, {1.85, 0.62}});
    p.extra_hulls.push_back(lofted({-1.35, -0.85, -0.45, -0.12}, {{-1.35, 0.15}, {-0.12, 0.15}},
                                   {{-1.35, 0.7}, {-0.12, 0.7}},
                                   {{-1.35, 0.99}, {-0.85, 1.125}, {-0.45, 1.17}, {-0.12, 1.155}}));
    p.extra_hulls.push_back(lofted({-1.15, -0.95, -0.85, -0.65, -0.25, 0.25},
                                   {{-1.15, 0.48}, {-0.95, 0.575}, {-0.25, 0.64}, {0.25, 0.63}},
                                   {{-1.15, 0.4}, {0.25, 0.4}},
                                   {{-1.15, 0.87}, {-0.85, 0.92}, {-0.65, 0.915}, {0.25, 0.83}}));
    p.extra_hulls.push_back(
        lofted({-1.65, -1.55, -1.45, -1.35, -1.15, -1.05}, {{-1.65, 0.47}, {-1.55, 0.57}, {-1.05, 0.57}},
               {{-1.65, 0.73}, {-1.05, 0.73}},
               {{-1.65, 0.8}, {-1.45, 0.95}, {-1.35, 0.96}, {-1.15, 0.91}, {-1.05, 0.86}}));
    p.extra_hulls.push_back(lofted({-2.05, -1.47}, {{-2.05, 0.794}, {-1.47, 0.794}},
                                   {{-2.05, 0.998}, {-1.47, 0.965}}, {{-2.05, 1.14}, {-1.47, 1.11}}));

    // Half the box around all five hulls.
    Vec3 low = p.hull.from;
    Vec3 high = p.hull.to;
    for (const Hull& h : p.extra_hulls) {
        low = {low.x.min(h.from.x), low.y.min(h.from.y), low.z.min(h.from.z)};
        high = {high.x.max(h.to.x), high.y.max(h.to.y), high.z.max(h.to.z)};
    }
    p.body_half_size = (high - low) * Fixed(0.5);

    p.name = "GT V10";
    p.mass = Fixed(950);
    p.inertia = {Fixed(1892), Fixed(2103), Fixed(344)};
    p.wheels = {stock_wheel(true, true), stock_wheel(true, false), stock_wheel(false, true),
                stock_wheel(false, false)};

    p.engine.torque_curve = {
        {Fixed(0), Fixed(0)},         {Fixed(1900), Fixed(223.6)},  {Fixed(3550), Fixed(305.9)},
        {Fixed(5900), Fixed(376.4)},  {Fixed(8200), Fixed(447.1)},  {Fixed(10550), Fixed(500)},
        {Fixed(12950), Fixed(529.3)}, {Fixed(15300), Fixed(523.5)}, {Fixed(16950), Fixed(500)},
        {Fixed(18350), Fixed(464.6)}, {Fixed(19800), Fixed(411.8)}, {Fixed(21150), Fixed(329.4)},
    };
    p.engine.friction_a = Fixed(8.5);
    p.engine.friction_b = Fixed(0.001445);
    p.engine.inertia = Fixed(0.0433);
    p.engine.idle_rpm = Fixed(2300);
    p.engine.limiter_rpm = Fixed(20000);
    p.engine.limiter_soft_rpm = Fixed(600);

    DrivetrainParams& d = p.drivetrain;
    d.layout = 2;
    d.gears = numbers({2.0, 1.55, 1.28, 1.08, 0.92, 0.7});
    d.reverse_ratio = Fixed(2.0);
    d.final_drive = Fixed(8.78);
    d.front_diff = Differential::limited_slip(Fixed(10.8), Fixed(0.15), Fixed(0.05), Fixed(4.8));
    d.rear_diff = Differential::limited_slip(Fixed(57.7), Fixed(0.3), Fixed(0.05), Fixed(14.4));
    d.centre_diff = Differential::limited_slip(Fixed(32.7), Fixed(0.35), Fixed(0.15), Fixed(4.8));
    d.front_split = Fixed(0.4);
    d.clutch_max_torque = Fixed(851);
    d.efficiency = Fixed(0.9);
    d.shift_time = Fixed(0.06);
    d.gear_torque = numbers({1.0, 1.0, 1.0, 1.0, 1.0, 1.0});

    p.brakes = {Fixed(16900), Fixed(0.56), Fixed(7600), Fixed(2.0)};
    p.aero = {Fixed(1.3),  Fixed(2.5),  Fixed(1.53), Fixed(1.8), Fixed(1.62), Fixed(-1.38), Fixed(0),
              Fixed(32.7), Fixed(21.6), Fixed(3.33), Fixed(1.5), Fixed(0.5),  Fixed(3.0)};
    p.steering = {Fixed(0.6632), Fixed(0.8)};
    p.surfaces = stock_surfaces();
    p.materials = bodies::stock_body_materials();
    p.body_solver = {Fixed(0.02), Fixed(3),    Fixed(1500), Fixed(1),
                     Fixed(1),    Fixed(0.05), Fixed(0.05), Fixed(0.1)};
    p.body_fluids = {Fixed(1.0), Fixed(0.5), Fixed(8), Fixed(3), Fixed(1.0)};
    p.water = {Fixed(0.12), Fixed(0.5), Fixed(0.6), Fixed(0.12), Fixed(0.15),
               Fixed(2.0),  Fixed(0.3), Fixed(0.6), Fixed(0.3)};
    p.ski = {Fixed(2.0), Fixed(19), Fixed(0.46), Fixed(0.1), Fixed(0.8), Fixed(1.0), Fixed(2.5), Fixed(0.15)};
    p.soft = {Fixed(0.25), Fixed(0.18), Fixed(1.08), Fixed(3.0), Fixed(0.5),
              Fixed(1.0),  Fixed(3.0),  Fixed(25),   Fixed(4.0), Fixed(0.3)};
    p.spring.lift = {Fixed(22), Fixed(29), Fixed(30), Fixed(36)};
    p.spring.lift_gain = {Fixed(0.1), Fixed(0.1), Fixed(0.2), Fixed(0.2)};
    p.spring.bump = Fixed(9);
    p.surface_motion = {Fixed(12), Fixed(30), Fixed(1.0), Fixed(1.5), Fixed(8), Fixed(0.6)};

    const Fixed zf = p.wheels[0].hardpoint.z;
    const Fixed zr = p.wheels[2].hardpoint.z;
    if (!(zf - zr > Fixed(0.1))) common::panic("front wheels must be ahead of rear wheels");

    // Each wheel's share of the body's weight, from where the axles sit about
    // the centre of mass.
    const Fixed front_share = -zr / (zf - zr);
    const Fixed weight = p.mass * gravity;
    for (std::size_t i = 0; i < p.wheels.size(); ++i) {
        WheelParams& w = p.wheels[i];
        const Fixed share = i < 2 ? front_share : Fixed(1.0) - front_share;
        w.reference_load = w.unsprung_mass * gravity + (weight * share) * Fixed(0.5);
    }
    return p;
}

Vec3 CarParams::body_max() const {
    Vec3 high = hull.to;
    for (const Hull& h : extra_hulls) high = {high.x.max(h.to.x), high.y.max(h.to.y), high.z.max(h.to.z)};
    return high;
}

}  // namespace game::sim::car
