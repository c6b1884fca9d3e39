// Placing the car on the ground at a spawn point: the ground under it, the
// first height from the static loads, then a few passes that settle it so
// that each tyre carries its share of the weight.

#include <array>
#include <vector>

#include <fmt/format.h>

#include "common/error.hpp"
#include "common/panic.hpp"
#include "game/sim/car/param_checks.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/debug_form.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::sim::car {

namespace {

constexpr Fixed rpm_to_rad_per_s{0.10471975511965977};  // 2π / 60
constexpr Fixed two_pi{6.283185307179586};
constexpr Fixed tyre_rounding{0.045};  // m
constexpr int settle_passes = 12;

const Vec3 x_axis{Fixed(1.0), Fixed(0.0), Fixed(0.0)};
const Vec3 y_axis{Fixed(0.0), Fixed(1.0), Fixed(0.0)};
const Vec3 z_axis{Fixed(0.0), Fixed(0.0), Fixed(1.0)};

Fixed sum4(const std::array<Fixed, 4>& v) {
    return ((v[0] + v[1]) + v[2]) + v[3];
}

// How deep wheel w's tyre presses into the ground facing its hub, or nothing
// when no such ground is under it.
std::optional<Fixed> tyre_depth(const CarState& state, const CarParams& params,
                                const collision::CollisionWorld& world, std::size_t w,
                                std::vector<std::uint32_t>& candidates,
                                std::vector<collision::Contact>& contacts) {
    const WheelParams& p = params.wheels[w];
    const Vec3 centre = state.wheel_center(params, w);
    const Quat hub = state.orientation * wheel_turn(state.wheels[w].steer_angle, p.side, p.static_camber);
    const Fixed reach = p.radius + Fixed(0.3);
    const Vec3 half{reach, reach, reach};
    world.triangles_overlapping({centre - half, centre + half}, candidates);
    const collision::RoundTyre tyre{centre, hub.rotate(x_axis), p.radius - tyre_rounding,
                                    Fixed(0.5) * p.width - tyre_rounding, tyre_rounding};
    world.tyre_contacts_among(candidates, tyre, centre, contacts, Fixed(0.3));

    const Vec3 up = hub.rotate(y_axis);
    std::optional<Fixed> deepest;
    for (const collision::Contact& c : contacts) {
        if (!(c.normal.dot(up) > Fixed(0.7))) continue;
        Fixed depth = c.depth;
        const SurfaceProps& surface = params.surfaces[static_cast<std::size_t>(c.surface)];
        if (surface.roughness > Fixed(0.0)) {
            const Fixed k = two_pi * surface.roughness_frequency;
            const Fixed u = k * c.point.x;
            const Fixed v = (Fixed(1.37) * k) * c.point.z + Fixed(0.7);
            depth = depth + (surface.roughness * dmath::sin_cos(u).sin) * dmath::sin_cos(v).sin;
        }
        if (!deepest || depth.cmp(*deepest) > 0) deepest = depth;
    }
    return deepest;
}

// Moves and tilts the body by the plane through the four wheels' errors.
// Returns true once the car has settled.
bool settle_once(CarState& state, const CarParams& params, const std::array<Fixed, 4>& error) {
    std::array<Fixed, 4> xs{};
    std::array<Fixed, 4> zs{};
    for (std::size_t w = 0; w < 4; ++w) {
        xs[w] = params.wheels[w].hardpoint.x;
        zs[w] = params.wheels[w].hardpoint.z;
    }
    const Fixed quarter(0.25);
    const Fixed mean_x = sum4(xs) * quarter;
    const Fixed mean_z = sum4(zs) * quarter;
    const Fixed mean_error = sum4(error) * quarter;
    Fixed sxx(0.0), szz(0.0), sxz(0.0), sex(0.0), sez(0.0);
    for (std::size_t w = 0; w < 4; ++w) {
        const Fixed dx = xs[w] - mean_x;
        const Fixed dz = zs[w] - mean_z;
        const Fixed de = error[w] - mean_error;
        sxx = sxx + dx * dx;
        szz = szz + dz * dz;
        sxz = sxz + dx * dz;
        sex = sex + de * dx;
        sez = sez + de * dz;
    }
    const Fixed det = sxx * szz - sxz * sxz;
    if (!(det > Fixed(0.01))) {
        std::vector<Vec3> hardpoints;
        for (const WheelParams& w : params.wheels) hardpoints.push_back(w.hardpoint);
        common::panic(fmt::format("the wheels do not span the car: {}", debug_text(hardpoints)));
    }
    const Fixed a = (szz * sex - sxz * sez) / det;  // error per m across
    const Fixed b = (sxx * sez - sxz * sex) / det;  // error per m along
    const Fixed e = mean_error - (a * mean_x + b * mean_z);

    const Vec3 across = state.orientation.rotate(x_axis);
    const Vec3 up = state.orientation.rotate(y_axis);
    const Vec3 ahead = state.orientation.rotate(z_axis);
    state.position = state.position + up * e;
    const Vec3 x2 = across + up * a;
    const Vec3 z2 = ahead + up * b;
    const Vec3 new_up = z2.cross(x2).normalized();
    const Vec3 new_ahead = (z2 - new_up * z2.dot(new_up)).normalized();
    state.orientation = Quat::from_basis(new_up.cross(new_ahead), new_up, new_ahead);

    const Fixed still(1e-5);
    return e.abs() < still && a.abs() < still && b.abs() < still;
}

}  // namespace

namespace {

// The ground a car spawned at `spawn` stands on, and its forward direction
// along that ground; or why there is none.
struct SpawnGround {
    collision::RayHit hit;
    Vec3 normal;  // facing up
    Vec3 along;   // unit
};

common::Result<SpawnGround> spawn_ground(const collision::CollisionWorld& world, Vec3 spawn, Vec3 forward) {
    const Vec3 from = spawn + y_axis * Fixed(2.0);
    const std::optional<collision::RayHit> hit = world.raycast(from, -y_axis, Fixed(52.0));
    if (!hit) return common::fail(fmt::format("no ground below spawn point {}", spawn.debug()));
    const Vec3 n = hit->normal.y < Fixed(0.0) ? -hit->normal : hit->normal;

    const Vec3 along = (forward - n * forward.dot(n)).normalized();
    if (!(along.length_squared() > Fixed(0.5))) {
        return common::fail(
            fmt::format("spawn forward {} is parallel to the ground normal {}", forward.debug(), n.debug()));
    }
    return SpawnGround{*hit, n, along};
}

}  // namespace

std::optional<std::string> CarState::spawn_problem(const collision::CollisionWorld& world, Vec3 spawn,
                                                   Vec3 forward) {
    const common::Result<SpawnGround> ground = spawn_ground(world, spawn, forward);
    if (ground) return std::nullopt;
    return ground.error().message;
}

CarState CarState::spawn_on_ground(const CarParams& params, const collision::CollisionWorld& world,
                                   Vec3 spawn, Vec3 forward) {
    const common::Result<SpawnGround> ground = spawn_ground(world, spawn, forward);
    if (!ground) common::panic(ground.error().message);
    const collision::RayHit* hit = &ground->hit;
    const Vec3 n = ground->normal;
    const Vec3 along = ground->along;

    const Quat orientation = Quat::from_basis(n.cross(along), n, along);

    const Fixed zf = params.wheels[0].hardpoint.z;
    const Fixed zr = params.wheels[2].hardpoint.z;
    if (!(zf - zr > Fixed(0.1))) common::panic("front wheels must be ahead of rear wheels");

    // Static loads: the body's weight shared by where the axles sit about the
    // centre of mass.
    const Fixed front_share = -zr / (zf - zr);
    std::array<Fixed, 4> static_load{};
    for (std::size_t w = 0; w < 4; ++w) {
        const Fixed share = w < 2 ? front_share : Fixed(1.0) - front_share;
        static_load[w] = ((Fixed(0.5) * params.mass) * gravity) * share;
    }
    const WheelParams& first = params.wheels[0];
    const Fixed first_load = sum4(static_load) * Fixed(0.25) + first.unsprung_mass * gravity;
    const Fixed first_sag = first_load / first.tyre_rate;

    check_params(params);

    CarState state;
    state.orientation = orientation;
    const Fixed height = (first.radius - first_sag) - (first.hardpoint.y - first.rest_length);
    state.position = hit->point + n * height;
    for (std::size_t w = 0; w < 4; ++w) {
        state.wheels[w].load = static_load[w] + params.wheels[w].unsprung_mass * gravity;
    }
    state.engine.omega = params.engine.idle_rpm * rpm_to_rad_per_s;

    std::vector<std::uint32_t> candidates;
    std::vector<collision::Contact> contacts;
    for (int pass = 0; pass < settle_passes; ++pass) {
        std::array<Fixed, 4> error{};
        for (std::size_t w = 0; w < 4; ++w) {
            const std::optional<Fixed> depth = tyre_depth(state, params, world, w, candidates, contacts);
            if (!depth) return state;  // a wheel over a hole: keep the first height and tilt
            const WheelParams& p = params.wheels[w];
            error[w] = *depth - (p.unsprung_mass * gravity + static_load[w]) / p.tyre_rate;
        }
        if (settle_once(state, params, error)) break;
    }
    return state;
}

}  // namespace game::sim::car
