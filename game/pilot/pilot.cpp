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

namespace {

// The car as the driver feels it this tick.
struct Sensed {
    sim::Quat to_car;
    Vec3 forward;
    Vec3 car_up;
    Fixed v;  // m/s, ground speed
    bool any_contact = false;
    bool all_contact = true;
};

Sensed sense(const sim::car::CarState& car) {
    Sensed s;
    s.to_car = car.orientation.conjugate();
    s.forward = car.orientation.rotate({Fixed(0.0), Fixed(0.0), Fixed(1.0)});
    s.car_up = car.orientation.rotate({Fixed(0.0), Fixed(1.0), Fixed(0.0)});
    const Vec3 ground =
        (((car.wheels[0].ground_velocity + car.wheels[1].ground_velocity) + car.wheels[2].ground_velocity) +
         car.wheels[3].ground_velocity) *
        Fixed(0.25);
    s.v = s.forward.dot(car.velocity - ground);
    for (const auto& w : car.wheels) {
        s.any_contact = s.any_contact || w.in_contact;
        s.all_contact = s.all_contact && w.in_contact;
    }
    return s;
}

// Where the front axle projects onto the line: the segment (a, b), the
// fraction along it, and k, the point nearest the front.
struct Projection {
    std::size_t k = 0;
    std::size_t a = 0;
    std::size_t b = 0;
    Fixed f;
};

std::size_t nearest_over_line(const Line& line, Vec3 position) {
    std::size_t best = 0;
    Fixed best_d = (line.points[0] - position).length_squared();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const Fixed d = (line.points[i] - position).length_squared();
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// 1. Locate: the point matched to the car, then the front axle's projection.
Projection locate(Pilot& pilot, const Line& line, const Car& model, const sim::car::CarState& car,
                  const Sensed& sensed) {
    const std::size_t n = line.size();
    if (pilot.at && (car.position - line.points[*pilot.at]).length() <= Fixed(25.0)) {
        pilot.at = line.nearest_after(car.position, *pilot.at, 60);
    } else {
        pilot.at = nearest_over_line(line, car.position);
    }
    const std::size_t here = *pilot.at;
    const Vec3 front = car.position + sensed.forward * model.front_axle;
    const std::size_t k = line.nearest_after(front, here, 60);
    Projection p{k, k, k, Fixed(0.0)};
    const Fixed d = (front - line.points[k]).dot(line.tangent(k));
    if (d < Fixed(0.0)) {
        if (line.closed || k > 0) {
            p.a = (k + n - 1) % n;
            const Fixed seg = line.segments[p.a];
            p.f = seg == Fixed(0.0) ? Fixed(0.0) : (Fixed(1.0) + d / seg).max(Fixed(0.0));
        }
    } else if (line.closed || k + 1 < n) {
        p.b = (k + 1) % n;
        const Fixed seg = line.segments[k];
        p.f = seg == Fixed(0.0) ? Fixed(0.0) : (d / seg).min(Fixed(1.0));
    }
    return p;
}

// Whether the road ahead, within 0.6 s of travel, has a gap or a crest the
// car will fly off.
bool flying_ahead(const Line& line, std::size_t k, Fixed v) {
    const std::size_t n = line.size();
    const Fixed reach = Fixed(0.6) * v;
    std::size_t p = k;
    Fixed walked{0.0};
    for (;;) {
        if (!line.grips[p] || line.crest_speeds[p] < v) return true;
        if (!line.closed && p + 1 >= n) return false;
        walked += line.segments[p];
        if (walked > reach) return false;
        p = (p + 1) % n;
        if (p == k) return false;
    }
}

// 2.1 to 2.6: the steering angle (rad) that follows the line.
Fixed steer_angle(const Line& line, const Car& model, const sim::car::CarState& car, const Sensed& sensed,
                  const Projection& at) {
    const Fixed v = sensed.v;
    const Fixed f = at.f;
    const Vec3 ta = line.tangent(at.a);
    const Vec3 tb = line.tangent(at.b);
    const Vec3 dir_local = sensed.to_car.rotate(unit(ta + (tb - ta) * f));
    const Fixed heading = sim::dmath::atan2(dir_local.x, dir_local.z);
    const Fixed kappa = line.bend_near(at.a) + (line.bend_near(at.b) - line.bend_near(at.a)) * f;
    const Fixed ackermann = sim::dmath::atan2(kappa * model.wheelbase, Fixed(1.0));
    const Fixed load_a =
        mean_load(line, at.a, false) + (mean_load(line, at.b, false) - mean_load(line, at.a, false)) * f;
    const Fixed load_b =
        mean_load(line, at.a, true) + (mean_load(line, at.b, true) - mean_load(line, at.a, true)) * f;
    const Fixed normal = load_a + load_b * v * v;
    const Fixed y = v * v * kappa / normal.max(Fixed(4.905));
    const Fixed slip = y * (model.understeer / line.slip_factors[at.k]);
    const Fixed grip_k = line.grips[at.k].value_or(Fixed(1.0));
    const Fixed r = (y.abs() / (model.lateral_grip * grip_k).max(Fixed(0.01))).min(Fixed(0.97));
    const Fixed base = heading + ackermann;
    const Vec3 vel_local = sensed.to_car.rotate(car.velocity);
    const bool flying = vel_local.z > Fixed(1.0) && v > Fixed(0.0) && flying_ahead(line, at.k, v);
    Fixed angle;
    if (flying) {
        // About to fly: the velocity, not the nose, is aimed along the line.
        angle = base - sim::dmath::atan2(vel_local.x, vel_local.z);
    } else {
        const Vec3 pa = line.points[at.a];
        const Vec3 on_line = pa + (line.points[at.b] - pa) * f;
        const Vec3 rel = sensed.to_car.rotate(car.position - on_line);
        const Fixed e = rel.x * dir_local.z - rel.z * dir_local.x;
        angle = base + slip / (Fixed(1.0) - r * r) -
                sim::dmath::atan2(Fixed(2.5) * e, v.max(Fixed(0.0)) + Fixed(2.0));
    }
    angle += Fixed(0.1) * (v * kappa - car.angular_velocity.dot(sensed.car_up));
    return angle;
}

// 2.7: the steering command over the reach the grip allows; none in the air.
Fixed steer_command(Fixed angle, const sim::car::CarParams& params, const race::RunState& run,
                    const Sensed& sensed) {
    const auto& car = run.car;
    if (!(sensed.any_contact || run.effects.rocket_left > 0)) return Fixed(0.0);
    Fixed loads{0.0};
    for (const auto& w : car.wheels) loads += w.grip_load;
    const Fixed g = loads / (params.mass * Fixed(9.81) + car.downforce);
    const float x =
        static_cast<float>((sensed.v.abs() / (g - Fixed(0.5)).max(Fixed(1.0)).sqrt()).to_f64()) / 12.5f;
    const float reach = ((0.92f / (x * x + 1.0f) + 0.08f) - 1.0f) + 1.0f;
    return (-angle / (Fixed::from_f32(reach) * params.steering.max_angle)).clamp(Fixed(-1.0), Fixed(1.0));
}

// 2.8: the command waits out the reaction delay.
Fixed delayed_command(Pilot& pilot, Fixed command) {
    pilot.steer_delay.push_back(command);
    const Fixed delayed = pilot.steer_delay.front();
    if (pilot.steer_delay.size() > pilot.reaction_ticks) pilot.steer_delay.pop_front();
    return delayed;
}

struct AirTimes {
    bool long_in_air = false;
    bool just_landed = false;
};

// 3. Air and landing times.
AirTimes air_times(Pilot& pilot, std::uint64_t now, bool any_contact) {
    if (!any_contact) {
        if (!pilot.airborne_since) pilot.airborne_since = now;
    } else {
        if (pilot.airborne_since && now >= *pilot.airborne_since + 20) pilot.landed_at = now;
        pilot.airborne_since.reset();
    }
    return {pilot.airborne_since && now >= *pilot.airborne_since + 20,
            pilot.landed_at && now < *pilot.landed_at + 20};
}

// 4. Wide of the line, on the outside of the bend.
bool wide_of_line(const Line& line, std::size_t here, const sim::car::CarState& car) {
    const Fixed aside = (car.position - line.points[here]).dot(line.sides[here]);
    return line.side_bends[here] > Fixed(0.0) ? aside < Fixed(-2.0) : aside > Fixed(2.0);
}

// 5. The braking phase starts over the plan or wide and fast, and ends once
// the car is down to its speed and nothing close ahead asks for more.
void braking_phase(Pilot& pilot, const Line& line, std::size_t here, Fixed v, bool wide) {
    const std::uint64_t hold_ticks = reflex_ticks(pilot.reflexes[0]);
    if (!pilot.braking_to) {
        if (over_plan(line, here, v) || (wide && v > line.targets[here] + Fixed(0.5)))
            pilot.braking_to = line.targets[here];
    } else if (v <= *pilot.braking_to && pilot.brake.last_change &&
               pilot.ticks >= *pilot.brake.last_change + hold_ticks) {
        const Fixed look =
            Fixed::from_f32(std::max(pilot.reflexes[1], pilot.reflexes[2])) * v.max(Fixed(0.0));
        if (!over_plan_ahead(line, here, look, v)) pilot.braking_to.reset();
    }
}

// 6. Braking in the air: falling, and the flight would land beyond the
// landing zone.
bool brakes_in_air(const Line& line, const Car& model, const sim::car::CarState& car, std::size_t here,
                   const Sensed& sensed) {
    const std::size_t n = line.size();
    const Fixed hs = (car.velocity.x * car.velocity.x + car.velocity.z * car.velocity.z).sqrt();
    if (sensed.any_contact || car.velocity.dot(sensed.car_up) > Fixed(0.0) || !(hs >= Fixed(1.0)))
        return false;
    const auto end = line.landing_end(here);
    if (!end) return false;
    const Vec3 start{car.position.x, car.position.y - Fixed(0.6), car.position.z};
    const Fixed down = Fixed(9.81) + model.downforce * car.velocity.length_squared();
    const Flight fl =
        line.flight(start, here, true, hs, car.velocity.y, down, car.velocity.x / hs, car.velocity.z / hs);
    bool beyond = fl.outcome == Flight::Outcome::NoLanding;
    if (fl.outcome == Flight::Outcome::Landed)
        beyond = line.closed ? 2 * ((*end + n - fl.at) % n) >= n : fl.at > *end;
    return beyond && line.clears_braking(here, car, model.downforce, model.brake_downforce);
}

// 7. Throttle wanted, unless the speed a held pedal would reach is over the
// plan within the pedal's hold.
bool throttle_wanted(const Pilot& pilot, const Line& line, std::size_t here, Fixed v, AirTimes air,
                     bool air_brake) {
    if (air.long_in_air || air.just_landed || air_brake || pilot.braking_to) return false;
    const auto& reflexes = pilot.reflexes;
    const bool any_reflex = std::any_of(reflexes.begin(), reflexes.end(), [](float r) { return r != 0.0f; });
    if (pilot.throttle.pressed || !(v > Fixed(0.5)) || !any_reflex) return true;
    const std::uint64_t hold_ticks = reflex_ticks(reflexes[0]);
    const Fixed predicted = v + pilot.gain_per_tick.max(Fixed(0.0)) * Fixed(static_cast<double>(hold_ticks));
    const Fixed look = predicted.max(Fixed(0.0)) * Fixed::from_f32(reflexes[0]);
    return !over_plan_ahead(line, here, look, predicted);
}

// 8. Acceleration memory: what a tick of throttle gains with all wheels down.
void remember_acceleration(Pilot& pilot, const Line& line, std::size_t here, const Sensed& sensed) {
    if (pilot.throttle.pressed && line.launch_marks[here] == 0 && sensed.all_contact)
        pilot.gain_per_tick = sensed.v - pilot.last_speed;
    pilot.last_speed = sensed.v;
}

// 9. Brake wanted: while needed, and through the least braking time.
bool brake_wanted(Pilot& pilot, const Line& line, const Car& model, const sim::car::CarState& car,
                  std::uint64_t now, std::size_t here, const Sensed& sensed, bool air_brake) {
    const bool brake_needed =
        air_brake ||
        (pilot.braking_to &&
         (sensed.any_contact || line.clears_braking(here, car, model.downforce, model.brake_downforce)));
    if (brake_needed && !pilot.brake_hold) pilot.brake_hold = now;
    const bool within_hold = pilot.brake_hold && now < *pilot.brake_hold + 80;
    const bool wanted = (brake_needed || within_hold) && sensed.v > Fixed(0.5);
    if (!brake_needed && !within_hold) pilot.brake_hold.reset();
    return wanted;
}

struct GearRequest {
    bool up = false;
    bool down = false;
};

// 10.1 to 10.3: the best-scoring gear for the grip the road gives.
std::size_t best_gear(const Line& line, const Car& model, const sim::car::CarParams& params,
                      const sim::car::CarState& car, std::size_t k, Fixed v, bool boosted,
                      std::size_t current) {
    const std::size_t top = params.drivetrain.gears.size();
    const Fixed grip_k = line.grips[k].value_or(Fixed(1.0));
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
    if (current >= 1) {
        const GearPull p = gear_pull(params, car, current, v, boosted);
        if (p.rpm <= Fixed(19600.0) && score(p) + Fixed(0.03) * best_score.abs() >= best_score)
            return current;
    }
    return *best;
}

// 10.4: off the road, the gear goes up only at the rev limit.
std::size_t held_gear(const sim::car::CarParams& params, const sim::car::CarState& car, Fixed v,
                      std::size_t current) {
    std::size_t chosen = current == 0 ? 1 : current;
    if (current >= 1) {
        const Driven d = driven_wheels(params, car);
        const std::size_t top = params.drivetrain.gears.size();
        const Fixed g = params.drivetrain.gears[current - 1] * params.drivetrain.final_drive;
        if (g * v / d.radius * rpm_per_rad > Fixed(19600.0)) chosen = std::min(current + 1, top);
    }
    return chosen;
}

// 10.5: a shift is asked for only with the spacings of a person's hand.
GearRequest request_shift(Pilot& pilot, const sim::car::CarState& car, std::uint64_t now, std::size_t current,
                          std::size_t chosen) {
    const auto& reflexes = pilot.reflexes;
    const std::uint64_t spacing = reflex_ticks(reflexes[5]);
    const bool spaced = since(pilot.last_shift, now, spacing);
    const bool revving = car.engine.omega * rpm_per_rad >= Fixed(19600.0);
    GearRequest request;
    if (chosen > current && (spaced || revving)) {
        request.up = true;
    } else if (chosen < current && current >= 2 && spaced) {
        request.down = true;
    }
    if (!request.up && !request.down) return request;
    if (!since(pilot.last_gear_request, pilot.ticks, reflex_ticks(reflexes[4]))) return {};
    pilot.last_gear_request = pilot.ticks;
    pilot.last_shift = now;
    return request;
}

// 10. Gear choice, skipped while a shift runs, in reverse, and in neutral
// once the race is on.
GearRequest choose_gear(Pilot& pilot, const Line& line, const Car& model, const sim::car::CarParams& params,
                        const race::RunState& run, std::size_t here, std::size_t k, Fixed v) {
    const auto& car = run.car;
    const auto gear = car.drivetrain.gear;
    const bool racing = run.phase == race::Phase::Racing;
    if (car.drivetrain.shift_timer > Fixed(0.0) || gear < 0 || (gear == 0 && racing)) return {};
    if (params.drivetrain.gears.empty()) common::panic("the top gear is always usable");
    const bool boosted = run.effects.overdrive_left > 0;
    const std::size_t current = static_cast<std::size_t>(gear);
    bool driven_contact = false;
    for (std::size_t w = 0; w < 4; ++w)
        driven_contact = driven_contact || (params.wheels[w].driven && car.wheels[w].in_contact);
    const std::size_t chosen = driven_contact && line.grips[here]
                                   ? best_gear(line, model, params, car, k, v, boosted, current)
                                   : held_gear(params, car, v, current);
    return request_shift(pilot, car, run.ticks, current, chosen);
}

struct Pedals {
    float throttle = 0.0f;
    float brake = 0.0f;
    bool handbrake = false;
};

// 11. On a launch pad the driver waits to be thrown; elsewhere the pedals go
// as wanted.
Pedals pedal_values(const Line& line, std::size_t here, const sim::car::CarState& car, Fixed v, bool throttle,
                    bool brake) {
    if (line.launch_marks[here] == 2 && !(car.velocity.dot(line.drawn_ups[here]) > Fixed(2.0)))
        return {0.0f, v > Fixed(0.5) ? 1.0f : 0.0f, v <= Fixed(0.5)};
    return {throttle ? 1.0f : 0.0f, brake ? 1.0f : 0.0f, false};
}

// 12. The hand on the wheel: the raw value the shaper's curve maps back to
// the command, reversing no more often than the hand may.
void move_hand(Pilot& pilot, Fixed delayed) {
    const float c = std::clamp(static_cast<float>(delayed.to_f64()), -1.0f, 1.0f);
    const float root = std::sqrt(c * c + 1.0f / 27.0f);
    const float s = std::clamp(static_cast<float>(cube_root(static_cast<double>(c + root)) +
                                                  cube_root(static_cast<double>(c - root))),
                               -1.0f, 1.0f);
    if (s == pilot.hand) return;
    const int direction = s > pilot.hand ? 1 : -1;
    if (pilot.hand_direction == 0 || direction == pilot.hand_direction) {
        pilot.hand = s;
        pilot.hand_direction = direction;
    } else if (since(pilot.hand_reversed, pilot.ticks, reflex_ticks(pilot.reflexes[3]))) {
        pilot.hand = s;
        pilot.hand_direction = direction;
        pilot.hand_reversed = pilot.ticks;
    }
}

// 14. The raw input, as a player's would be.
sim::controls::RawInput raw_input(float hand, float throttle, float brake, bool handbrake, GearRequest gear) {
    sim::controls::RawInput raw;
    raw.steer = hand;
    raw.throttle = throttle;
    raw.brake = brake;
    raw.device = sim::controls::SteeringDevice::Stick;
    raw.steer_cap = 1.0f;
    raw.throttle_cap = 1.0f;
    raw.handbrake = handbrake;
    raw.shift_up = gear.up;
    raw.shift_down = gear.down;
    return raw;
}

}  // namespace

void Pilot::drive(sim::Controls& out, const Line& line, const sim::car::CarParams& params,
                  const race::RunState& run) {
    if (!line.road_read)
        common::panic("the driver was given a line whose road it has not read (Line::read_road)");
    if (!line.car) common::panic("a line whose road is read knows its car");
    const Car& model = *line.car;
    const auto& car = run.car;
    ++ticks;
    const std::uint64_t now = run.ticks;
    const Sensed sensed = sense(car);
    const Fixed v = sensed.v;

    const Projection projected = locate(*this, line, model, car, sensed);
    const std::size_t here = *at;
    const Fixed angle = steer_angle(line, model, car, sensed, projected);
    const Fixed delayed = delayed_command(*this, steer_command(angle, params, run, sensed));
    const AirTimes air = air_times(*this, now, sensed.any_contact);
    const bool wide = wide_of_line(line, here, car);
    braking_phase(*this, line, here, v, wide);
    const bool air_brake = brakes_in_air(line, model, car, here, sensed);
    bool throttle_on = throttle_wanted(*this, line, here, v, air, air_brake);
    remember_acceleration(*this, line, here, sensed);
    const bool brake_on = brake_wanted(*this, line, model, car, now, here, sensed, air_brake);
    if (brake_on) throttle_on = false;
    const GearRequest gear = choose_gear(*this, line, model, params, run, here, projected.k, v);
    const Pedals wanted = pedal_values(line, here, car, v, throttle_on, brake_on);
    move_hand(*this, delayed);

    // 13. Feet.
    const float throttle_pedal = throttle.step(ticks, reflexes, wanted.throttle);
    const float brake_pedal = brake.step(ticks, reflexes, wanted.brake);

    const sim::controls::DrivenRun driven{car, run.phase, run.effects};
    shaper.sample(out, pilot_feel(), params, driven,
                  raw_input(hand, throttle_pedal, brake_pedal, wanted.handbrake, gear));
}

}  // namespace game::pilot
