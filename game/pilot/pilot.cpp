// The scripted driver's tick, in the order a driver thinks: where am I, where
// to steer, am I flying, must I brake, may I accelerate, which gear, then the
// hand and the feet.

#include "game/pilot/pilot.hpp"

#include <bit>
#include <cmath>

#include "common/panic.hpp"
#include "game/sim/assist/launch_aid.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::pilot {

namespace {

constexpr Fixed rad_per_rpm{0.10471975511965977};
constexpr Fixed rpm_per_rad{9.549296585513721};

std::uint64_t reflex_ticks(float secs) {
    return ticks_of(static_cast<double>(secs));
}

bool since(std::optional<std::uint64_t> mark, std::uint64_t now, std::uint64_t span) {
    return !mark || now >= *mark + span;
}

// The real cube root by Newton's steps from a guess made of the bits: only
// plain IEEE operations, so every machine gets the same value.
double cube_root(double x) {
    if (x == 0.0) return 0.0;
    const double a = std::fabs(x);
    double r = std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) / 3 + 0x2A9F7893782DA1CEull);
    for (int k = 0; k < 8; ++k) r = r - (r * r * r - a) / (3.0 * r * r);
    return x < 0.0 ? -r : r;
}

Fixed torque_at(const sim::car::EngineParams& engine, Fixed rpm) {
    const auto& curve = engine.torque_curve;
    if (curve.empty()) return Fixed(0.0);
    if (!(rpm > curve.front().rpm)) return curve.front().torque;
    if (!(rpm < curve.back().rpm)) return curve.back().torque;
    for (std::size_t k = 1; k < curve.size(); ++k) {
        if (rpm <= curve[k].rpm) {
            const Fixed t = (rpm - curve[k - 1].rpm) / (curve[k].rpm - curve[k - 1].rpm);
            return curve[k - 1].torque + (curve[k].torque - curve[k - 1].torque) * t;
        }
    }
    return curve.back().torque;
}

struct Driven {
    Fixed radius;
    Fixed omega;
};

Driven driven_wheels(const sim::car::CarParams& params, const sim::car::CarState& car) {
    Fixed r{0.0};
    Fixed w{0.0};
    double count = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (!params.wheels[k].driven) continue;
        r += params.wheels[k].radius;
        w += car.wheels[k].omega;
        count += 1.0;
    }
    if (count == 0.0) return {params.wheels[0].radius, Fixed(0.0)};
    return {r / Fixed(count), (w / Fixed(count)).max(Fixed(0.0))};
}

Fixed mean_load(const Line& line, std::size_t i, bool second) {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(line.size());
    Fixed sum{0.0};
    double count = 0.0;
    for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) - 8; k <= static_cast<std::ptrdiff_t>(i) + 8;
         ++k) {
        std::ptrdiff_t at = k;
        if (line.closed) {
            at = ((k % n) + n) % n;
        } else if (k < 0 || k >= n) {
            continue;
        }
        const auto& l = line.loads[static_cast<std::size_t>(at)];
        sum += second ? l.second : l.first;
        count += 1.0;
    }
    return sum / Fixed(count);
}

Fixed plan_margin(const Line& line, std::size_t p) {
    return line.limits[p] <= Fixed(1.06) * line.braked[p] ? Fixed(0.06) * line.braked[p] : Fixed(0.5);
}

bool over_plan(const Line& line, std::size_t p, Fixed v) {
    return v > line.braked[p] + plan_margin(line, p);
}

// Whether v is over the plan at any point within `reach` metres from `from`
// (the point itself included); an open line's look stops at its end.
bool over_plan_ahead(const Line& line, std::size_t from, Fixed reach, Fixed v) {
    const std::size_t n = line.size();
    std::size_t p = from;
    Fixed walked{0.0};
    for (;;) {
        if (over_plan(line, p, v)) return true;
        if (!line.closed && p + 1 >= n) return false;
        walked += line.segments[p];
        if (walked > reach) return false;
        p = (p + 1) % n;
        if (p == from) return false;
    }
}

}  // namespace

sim::controls::ShaperSettings pilot_feel() {
    sim::controls::ShaperSettings s;
    s.steer_wind_up_secs = 0.2f;
    s.steer_return_secs = 0.1f;
    s.stick_steer_secs = 0.08f;
    s.pedal_ramp = 0.12f;
    s.speed_steer = 1.0f;
    s.wheel_speed_steer = 0.0f;
    s.half_steer_speed = 12.5f;
    s.top_speed_steer = 0.08f;
    s.stick_linear = 0.5f;
    s.handbrake_strength = 1.0f;
    s.half_handbrake = 0.5f;
    s.auto_clutch = true;
    return s;
}

float human::Trigger::step(std::uint64_t tick, const std::array<float, 6>& reflexes, float wanted) {
    const bool want = wanted > 0.0f;
    if (want == pressed) {
        if (!pressed) return 0.0f;
        held = wanted;
        return wanted;
    }
    if (pressed && !since(last_change, tick, reflex_ticks(reflexes[0]))) return held;
    if (!pressed && (!since(last_change, tick, reflex_ticks(reflexes[1])) ||
                     !since(last_press, tick, reflex_ticks(reflexes[2]))))
        return 0.0f;
    pressed = want;
    last_change = tick;
    if (want) {
        last_press = tick;
        held = wanted;
        return wanted;
    }
    return 0.0f;
}

Pilot::Pilot(std::optional<Skill> skill) {
    if (skill) reaction_ticks = ticks_of(static_cast<double>(skill->reaction_secs));
}

GearPull gear_pull(const sim::car::CarParams& params, const sim::car::CarState& car, std::size_t gear,
                   Fixed v, bool boosted) {
    const auto& gears = params.drivetrain.gears;
    if (gear == 0 || gear > gears.size()) common::panic("a forward gear has a ratio");
    const Fixed g = gears[gear - 1] * params.drivetrain.final_drive;
    const Driven d = driven_wheels(params, car);
    const Fixed rpm = (v / d.radius).max(d.omega) * g * rpm_per_rad;
    const Fixed wheel_side = v / d.radius * g;
    // Low gears pull away on the launch aid's engine speed.
    const Fixed top_of_gear = Fixed(858.7019919812101) / g * d.radius;
    const Fixed floor = top_of_gear < Fixed(22.0) ? sim::assist::launch_target(params, Fixed(1.0), wheel_side)
                                                  : params.engine.idle_rpm * rad_per_rpm;
    const Fixed engine_rpm = wheel_side.max(floor) * rpm_per_rad;
    const Fixed friction = params.engine.friction_a + params.engine.friction_b * engine_rpm;
    Fixed force =
        (torque_at(params.engine, engine_rpm) - friction) * g * params.drivetrain.efficiency / d.radius;
    if (boosted) force = force * Fixed(1.6);
    return {rpm, force};
}

void Pilot::drive(sim::Controls& out, const Line& line, const sim::car::CarParams& params,
                  const race::RunState& run) {
    if (!line.road_read)
        common::panic("the driver was given a line whose road it has not read (Line::read_road)");
    if (!line.car) common::panic("a line whose road is read knows its car");
    const Car& model = *line.car;
    const auto& car = run.car;
    const std::size_t n = line.size();
    ++ticks;
    const std::uint64_t now = run.ticks;

    const sim::Quat to_car = car.orientation.conjugate();
    const Vec3 forward = car.orientation.rotate({Fixed(0.0), Fixed(0.0), Fixed(1.0)});
    const Vec3 car_up = car.orientation.rotate({Fixed(0.0), Fixed(1.0), Fixed(0.0)});
    const Vec3 ground =
        (((car.wheels[0].ground_velocity + car.wheels[1].ground_velocity) + car.wheels[2].ground_velocity) +
         car.wheels[3].ground_velocity) *
        Fixed(0.25);
    const Fixed v = forward.dot(car.velocity - ground);
    bool any_contact = false;
    bool all_contact = true;
    for (const auto& w : car.wheels) {
        any_contact = any_contact || w.in_contact;
        all_contact = all_contact && w.in_contact;
    }

    // 1. Locate.
    if (at && (car.position - line.points[*at]).length() <= Fixed(25.0)) {
        at = line.nearest_after(car.position, *at, 60);
    } else {
        std::size_t best = 0;
        Fixed best_d = (line.points[0] - car.position).length_squared();
        for (std::size_t i = 1; i < n; ++i) {
            const Fixed d = (line.points[i] - car.position).length_squared();
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        at = best;
    }
    const std::size_t here = *at;
    const Vec3 front = car.position + forward * model.front_axle;
    const std::size_t k = line.nearest_after(front, here, 60);
    std::size_t sa = k;
    std::size_t sb = k;
    Fixed f{0.0};
    {
        const Fixed d = (front - line.points[k]).dot(line.tangent(k));
        if (d < Fixed(0.0)) {
            if (line.closed || k > 0) {
                sa = (k + n - 1) % n;
                const Fixed seg = line.segments[sa];
                f = seg == Fixed(0.0) ? Fixed(0.0) : (Fixed(1.0) + d / seg).max(Fixed(0.0));
            }
        } else if (line.closed || k + 1 < n) {
            sb = (k + 1) % n;
            const Fixed seg = line.segments[k];
            f = seg == Fixed(0.0) ? Fixed(0.0) : (d / seg).min(Fixed(1.0));
        }
    }

    // 2. Steering angle.
    const Vec3 ta = line.tangent(sa);
    const Vec3 tb = line.tangent(sb);
    const Vec3 dir_local = to_car.rotate(unit(ta + (tb - ta) * f));
    const Fixed heading = sim::dmath::atan2(dir_local.x, dir_local.z);
    const Fixed kappa = line.bend_near(sa) + (line.bend_near(sb) - line.bend_near(sa)) * f;
    const Fixed ackermann = sim::dmath::atan2(kappa * model.wheelbase, Fixed(1.0));
    const Fixed load_a =
        mean_load(line, sa, false) + (mean_load(line, sb, false) - mean_load(line, sa, false)) * f;
    const Fixed load_b =
        mean_load(line, sa, true) + (mean_load(line, sb, true) - mean_load(line, sa, true)) * f;
    const Fixed normal = load_a + load_b * v * v;
    const Fixed y = v * v * kappa / normal.max(Fixed(4.905));
    const Fixed slip = y * (model.understeer / line.slip_factors[k]);
    const Fixed grip_k = line.grips[k].value_or(Fixed(1.0));
    const Fixed r = (y.abs() / (model.lateral_grip * grip_k).max(Fixed(0.01))).min(Fixed(0.97));
    const Fixed base = heading + ackermann;
    const Vec3 vel_local = to_car.rotate(car.velocity);
    bool flying_ahead = false;
    if (vel_local.z > Fixed(1.0) && v > Fixed(0.0)) {
        const Fixed reach = Fixed(0.6) * v;
        std::size_t p = k;
        Fixed walked{0.0};
        for (;;) {
            if (!line.grips[p] || line.crest_speeds[p] < v) {
                flying_ahead = true;
                break;
            }
            if (!line.closed && p + 1 >= n) break;
            walked += line.segments[p];
            if (walked > reach) break;
            p = (p + 1) % n;
            if (p == k) break;
        }
    }
    Fixed angle;
    if (flying_ahead) {
        // About to fly: the velocity, not the nose, is aimed along the line.
        angle = base - sim::dmath::atan2(vel_local.x, vel_local.z);
    } else {
        const Vec3 pa = line.points[sa];
        const Vec3 on_line = pa + (line.points[sb] - pa) * f;
        const Vec3 rel = to_car.rotate(car.position - on_line);
        const Fixed e = rel.x * dir_local.z - rel.z * dir_local.x;
        angle = base + slip / (Fixed(1.0) - r * r) -
                sim::dmath::atan2(Fixed(2.5) * e, v.max(Fixed(0.0)) + Fixed(2.0));
    }
    angle += Fixed(0.1) * (v * kappa - car.angular_velocity.dot(car_up));
    Fixed command{0.0};
    if (any_contact || run.effects.rocket_left > 0) {
        Fixed loads{0.0};
        for (const auto& w : car.wheels) loads += w.grip_load;
        const Fixed g = loads / (params.mass * Fixed(9.81) + car.downforce);
        const float x =
            static_cast<float>((v.abs() / (g - Fixed(0.5)).max(Fixed(1.0)).sqrt()).to_f64()) / 12.5f;
        const float reach = ((0.92f / (x * x + 1.0f) + 0.08f) - 1.0f) + 1.0f;
        command =
            (-angle / (Fixed::from_f32(reach) * params.steering.max_angle)).clamp(Fixed(-1.0), Fixed(1.0));
    }
    steer_delay.push_back(command);
    Fixed delayed = steer_delay.front();
    if (steer_delay.size() > reaction_ticks) steer_delay.pop_front();

    // 3. Air and landing.
    if (!any_contact) {
        if (!airborne_since) airborne_since = now;
    } else {
        if (airborne_since && now >= *airborne_since + 20) landed_at = now;
        airborne_since.reset();
    }
    const bool long_in_air = airborne_since && now >= *airborne_since + 20;
    const bool just_landed = landed_at && now < *landed_at + 20;

    // 4. Wide of the line.
    const Fixed aside = (car.position - line.points[here]).dot(line.sides[here]);
    const bool wide = line.side_bends[here] > Fixed(0.0) ? aside < Fixed(-2.0) : aside > Fixed(2.0);

    // 5. Braking phase.
    const std::uint64_t hold_ticks = reflex_ticks(reflexes[0]);
    if (!braking_to) {
        if (over_plan(line, here, v) || (wide && v > line.targets[here] + Fixed(0.5)))
            braking_to = line.targets[here];
    } else if (v <= *braking_to && brake.last_change && ticks >= *brake.last_change + hold_ticks) {
        const Fixed look = Fixed::from_f32(std::max(reflexes[1], reflexes[2])) * v.max(Fixed(0.0));
        if (!over_plan_ahead(line, here, look, v)) braking_to.reset();
    }

    // 6. Braking in the air.
    bool air_brake = false;
    const Fixed hs = (car.velocity.x * car.velocity.x + car.velocity.z * car.velocity.z).sqrt();
    if (!any_contact && !(car.velocity.dot(car_up) > Fixed(0.0)) && hs >= Fixed(1.0)) {
        if (const auto end = line.landing_end(here)) {
            const Vec3 start{car.position.x, car.position.y - Fixed(0.6), car.position.z};
            const Fixed down = Fixed(9.81) + model.downforce * car.velocity.length_squared();
            const Flight fl = line.flight(start, here, true, hs, car.velocity.y, down, car.velocity.x / hs,
                                          car.velocity.z / hs);
            bool beyond = fl.outcome == Flight::Outcome::NoLanding;
            if (fl.outcome == Flight::Outcome::Landed)
                beyond = line.closed ? 2 * ((*end + n - fl.at) % n) >= n : fl.at > *end;
            if (beyond) air_brake = line.clears_braking(here, car, model.downforce, model.brake_downforce);
        }
    }

    // 7. Throttle wanted.
    bool throttle_wanted = !(long_in_air || just_landed || air_brake || braking_to);
    const bool any_reflex = std::any_of(reflexes.begin(), reflexes.end(), [](float r) { return r != 0.0f; });
    if (throttle_wanted && !throttle.pressed && v > Fixed(0.5) && any_reflex) {
        const Fixed predicted = v + gain_per_tick.max(Fixed(0.0)) * Fixed(static_cast<double>(hold_ticks));
        const Fixed look = predicted.max(Fixed(0.0)) * Fixed::from_f32(reflexes[0]);
        if (over_plan_ahead(line, here, look, predicted)) throttle_wanted = false;
    }

    // 8. Acceleration memory.
    if (throttle.pressed && line.launch_marks[here] == 0 && all_contact) gain_per_tick = v - last_speed;
    last_speed = v;

    // 9. Brake wanted.
    const bool brake_needed =
        air_brake || (braking_to && (any_contact ||
                                     line.clears_braking(here, car, model.downforce, model.brake_downforce)));
    if (brake_needed && !brake_hold) brake_hold = now;
    const bool within_hold = brake_hold && now < *brake_hold + 80;
    const bool brake_wanted = (brake_needed || within_hold) && v > Fixed(0.5);
    if (!brake_needed && !within_hold) brake_hold.reset();
    if (brake_wanted) throttle_wanted = false;

    // 10. Gear choice.
    bool gear_up = false;
    bool gear_down = false;
    const auto gear = car.drivetrain.gear;
    const bool racing = run.phase == race::Phase::Racing;
    if (!(car.drivetrain.shift_timer > Fixed(0.0)) && gear >= 0 && !(gear == 0 && racing)) {
        const std::size_t top = params.drivetrain.gears.size();
        if (top == 0) common::panic("the top gear is always usable");
        const bool boosted = run.effects.overdrive_left > 0;
        const Driven d = driven_wheels(params, car);
        const std::size_t current = static_cast<std::size_t>(gear);
        std::size_t chosen = current == 0 ? 1 : current;
        bool driven_contact = false;
        for (std::size_t w = 0; w < 4; ++w)
            driven_contact = driven_contact || (params.wheels[w].driven && car.wheels[w].in_contact);
        if (driven_contact && line.grips[here]) {
            const Fixed traction = params.mass * grip_k * model.longitudinal_grip *
                                   (model.downforce * v * v + line.loads[k].first).max(Fixed(0.0));
            const auto score = [&](const GearPull& p) {
                return p.force.min(traction) - Fixed(0.05) * (p.force - traction).max(Fixed(0.0));
            };
            std::optional<std::size_t> best;
            Fixed best_score{0.0};
            for (std::size_t g = 1; g <= top; ++g) {
                const GearPull p = gear_pull(params, car, g, v, boosted);
                const Fixed limit = g < current ? Fixed(18500.0) : Fixed(19600.0);
                if (!(p.rpm <= limit) && g != top) continue;
                const Fixed s = score(p);
                if (!best || s >= best_score) {
                    best = g;
                    best_score = s;
                }
            }
            chosen = *best;
            if (current >= 1) {
                const GearPull p = gear_pull(params, car, current, v, boosted);
                if (p.rpm <= Fixed(19600.0) && score(p) + Fixed(0.03) * best_score.abs() >= best_score)
                    chosen = current;
            }
        } else if (current >= 1) {
            const Fixed g = params.drivetrain.gears[current - 1] * params.drivetrain.final_drive;
            if (g * v / d.radius * rpm_per_rad > Fixed(19600.0)) chosen = std::min(current + 1, top);
        }
        const std::uint64_t spacing = reflex_ticks(reflexes[5]);
        const bool spaced = since(last_shift, now, spacing);
        const bool revving = car.engine.omega * rpm_per_rad >= Fixed(19600.0);
        bool request = false;
        if (chosen > current && (spaced || revving)) {
            request = true;
            gear_up = true;
        } else if (chosen < current && current >= 2 && spaced) {
            request = true;
            gear_down = true;
        }
        if (request && !since(last_gear_request, ticks, reflex_ticks(reflexes[4]))) {
            request = false;
            gear_up = false;
            gear_down = false;
        }
        if (request) {
            last_gear_request = ticks;
            last_shift = now;
        }
    }

    // 11. Launch pads, else the pedals as wanted.
    float throttle_value = throttle_wanted ? 1.0f : 0.0f;
    float brake_value = brake_wanted ? 1.0f : 0.0f;
    bool handbrake = false;
    if (line.launch_marks[here] == 2 && !(car.velocity.dot(line.drawn_ups[here]) > Fixed(2.0))) {
        throttle_value = 0.0f;
        brake_value = v > Fixed(0.5) ? 1.0f : 0.0f;
        handbrake = v <= Fixed(0.5);
    }

    // 12. The hand on the wheel: the raw value the shaper's curve maps back
    // to the command.
    const float c = std::clamp(static_cast<float>(delayed.to_f64()), -1.0f, 1.0f);
    const float root = std::sqrt(c * c + 1.0f / 27.0f);
    const float s = std::clamp(static_cast<float>(cube_root(static_cast<double>(c + root)) +
                                                  cube_root(static_cast<double>(c - root))),
                               -1.0f, 1.0f);
    if (s != hand) {
        const int direction = s > hand ? 1 : -1;
        if (hand_direction == 0 || direction == hand_direction) {
            hand = s;
            hand_direction = direction;
        } else if (since(hand_reversed, ticks, reflex_ticks(reflexes[3]))) {
            hand = s;
            hand_direction = direction;
            hand_reversed = ticks;
        }
    }

    // 13. Feet.
    const float throttle_pedal = throttle.step(ticks, reflexes, throttle_value);
    const float brake_pedal = brake.step(ticks, reflexes, brake_value);

    // 14. Through the player's shaper.
    sim::controls::RawInput raw;
    raw.steer = hand;
    raw.throttle = throttle_pedal;
    raw.brake = brake_pedal;
    raw.device = sim::controls::SteeringDevice::Stick;
    raw.steer_cap = 1.0f;
    raw.throttle_cap = 1.0f;
    raw.handbrake = handbrake;
    raw.shift_up = gear_up;
    raw.shift_down = gear_down;
    const sim::controls::DrivenRun driven{car, run.phase, run.effects};
    shaper.sample(out, pilot_feel(), params, driven, raw);
}

}  // namespace game::pilot
