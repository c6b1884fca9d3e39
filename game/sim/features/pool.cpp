#include "game/sim/features/pool.hpp"

#include <variant>

#include "common/numeric.hpp"
#include "game/sim/features/index.hpp"
#include "game/sim/features/pool_rounds.hpp"
#include "game/sim/features/timing.hpp"
#include "game/sim/num/quat.hpp"

namespace game::sim::features {
namespace {

const Fixed zero(0.0);

// The least launch speed is raised by this much so that a throw at the car
// never has to be the single, slowest one.
const Fixed direct_lob_over(1.15);

// A turret's solution is refined this many times in all, each time aiming
// from where the barrel's tip would be and at where the target will be.
constexpr int lob_passes = 8;

bool same_bits(Vec3 a, Vec3 b) {
    return a.x.to_bits() == b.x.to_bits() && a.y.to_bits() == b.y.to_bits() && a.z.to_bits() == b.z.to_bits();
}

Fixed count(std::uint64_t n) {
    return Fixed(static_cast<double>(n));
}

const bodies::PieceSpec& piece_of(const PoolSpec& pool, const bodies::Pieces& pieces) {
    return pieces.pieces[checked_index(pool.piece, pieces.pieces.size(), "piece")];
}

// Back at its description pose, lost to the solver until it is fired again.
bodies::BodyState parked_body(const bodies::BodySpec& spec) {
    bodies::BodyState body;
    body.position = spec.position;
    body.orientation = spec.orientation;
    body.lost = true;
    return body;
}

void park_rounds(const PoolSpec& pool, std::size_t index, std::size_t rounds, const bodies::Pieces& pieces,
                 Shared<bodies::PieceRun>& piece, Shared<FeaturesRun>& features, std::uint64_t t) {
    const bodies::PieceSpec& spec = piece_of(pool, pieces);
    const std::size_t n = pool.round_bodies;
    for (std::size_t r = 0; r < rounds; ++r) {
        const std::size_t first = r * n;  // rounds × n never exceeds the piece's bodies
        const bodies::BodyState& lead = piece->bodies[checked_index(first, piece->bodies.size(), "body")];
        if (lead.lost) continue;
        const std::optional<std::uint64_t> shot = features->pools[index].round_shots[r];
        const bool due =
            shot && pool.life &&
            t >= common::checked_add(*shot, *pool.life, "a round's life ends beyond the race clock");
        const bool parked = pool.park && pool.park->contains(lead.position);
        if (!due && !parked) continue;
        bodies::PieceRun& state = piece.make_unique();
        for (std::size_t k = first; k < first + n && k < state.bodies.size(); ++k) {
            const std::size_t body = checked_index(spec.bodies.first + k, pieces.bodies.size(), "body");
            state.bodies[k] = parked_body(pieces.bodies[body]);
        }
        if (shot) features.make_unique().pools[index].round_shots[r] = std::nullopt;
    }
}

// The round the pool fires next, if it may fire one.
std::optional<std::size_t> choose_round(const PoolSpec& pool, const PoolRun& state, std::size_t rounds,
                                        const bodies::PieceRun& piece) {
    if (rounds == 0) return std::nullopt;
    if (!pool.reuse_parked) {
        if (state.next_round >= rounds) return std::nullopt;
        return state.next_round;
    }
    for (std::size_t i = 0; i < rounds; ++i) {
        const std::size_t r = (state.next_round + i) % rounds;
        if (piece.bodies[checked_index(r * pool.round_bodies, piece.bodies.size(), "body")].lost) return r;
    }
    return std::nullopt;
}

// The car itself, led by `turret_ahead` metres along its way and by its
// travel during the flight.
std::optional<Lob> direct_shot(const PoolSpec& pool, const TurretSpec& turret, Vec3 aim,
                               const car::CarState& car) {
    const Fixed speed = car.velocity.length();
    Vec3 base = car.position + Vec3{zero, turret.lift, zero};
    if (speed > Fixed(1.0)) base = base + car.velocity * (turret.ahead / speed);
    std::optional<Lob> lob =
        Lob::least(pool.position + aim * turret.reach, base, pool.speed, direct_lob_over);
    for (int pass = 1; pass < lob_passes && lob; ++pass) {
        lob = Lob::least(pool.position + lob->direction * turret.reach, base + car.velocity * lob->time,
                         pool.speed, direct_lob_over);
    }
    return lob;
}

// A throw from `from` that lands on `target`, refined from the barrel's tip.
std::optional<Lob> lob_onto(const PoolSpec& pool, const TurretSpec& turret, Vec3 from, Vec3 target) {
    std::optional<Lob> lob = Lob::least(from, target, pool.speed, turret.lob_over);
    for (int pass = 1; pass < lob_passes && lob; ++pass) {
        lob = Lob::least(pool.position + lob->direction * turret.reach, target, pool.speed, turret.lob_over);
    }
    return lob;
}

// The road where the car will be: its arc followed ahead, then the first
// spot along it (from the far end back) with the same ground as under the
// car, level enough and no wall.
std::optional<Lob> road_shot(const PoolSpec& pool, const TurretSpec& turret, Vec3 aim, bool ready,
                             const collision::CollisionWorld& world, const car::CarState& car) {
    const Fixed yaw_rate = car.angular_velocity.y;
    // The arc turns no further than `ahead_turn` in the time predicted.
    const auto rate_for = [&](Fixed s) {
        const Fixed turned = (yaw_rate * s).abs();
        return turned > turret.ahead_turn ? yaw_rate * (turret.ahead_turn / turned) : yaw_rate;
    };
    const Vec3 lift{zero, turret.lift, zero};
    Vec3 direction = aim;
    Fixed time = zero;
    std::optional<Lob> lob;
    for (int pass = 0; pass < lob_passes; ++pass) {
        const Fixed s = turret.ahead_secs + time;
        const Vec3 q = along_arc(car.position, car.velocity, rate_for(s), s) + lift;
        lob = Lob::least(pool.position + direction * turret.reach, q, pool.speed, turret.lob_over);
        if (!lob) return std::nullopt;
        direction = lob->direction;
        time = lob->time;
    }
    // Not reloaded: the barrel only follows the lead.
    if (!ready) return lob;

    const Vec3 up{zero, turret.road_search, zero};
    const Vec3 down{zero, Fixed(-1.0), zero};
    const Fixed length = Fixed(2.0) * turret.road_search;
    const std::optional<collision::RayHit> under = world.raycast(car.position + up, down, length);
    if (!under) return std::nullopt;
    const track::SurfaceKind ground = under->surface;

    const Fixed s = turret.ahead_secs + time;
    const Vec3 from = pool.position + direction * turret.reach;
    const std::uint64_t m = turret.ahead_steps;
    for (std::uint64_t j = 0; j <= m; ++j) {
        const Fixed rate = rate_for(s) * count(m - j) / count(m);
        const Vec3 q = along_arc(car.position, car.velocity, rate, s);
        const std::optional<collision::RayHit> hit = world.raycast(q + up, down, length);
        if (!hit || hit->surface != ground || ground == track::SurfaceKind::Wall) continue;
        if (hit->normal.y.abs() < turret.road_slope_cos) continue;
        const Vec3 target = hit->point + Vec3{zero, turret.road_lift, zero};
        if (std::optional<Lob> onto = lob_onto(pool, turret, from, target)) return onto;
    }
    return std::nullopt;
}

void turret_tick(const PoolSpec& pool, std::size_t index, std::size_t rounds, const bodies::Pieces& pieces,
                 const collision::CollisionWorld& world, bodies::PiecesRun& run,
                 Shared<bodies::PieceRun>& piece, const car::CarState& car, std::optional<std::size_t> chosen,
                 std::uint64_t t) {
    const TurretSpec& turret = *pool.turret;
    if (pool.timer &&
        !run.features->timers[checked_index(*pool.timer, run.features->timers.size(), "timer")].fired) {
        return;
    }
    if (!((car.position - pool.position).length() <= turret.range)) return;
    const PoolRun& state = run.features->pools[index];
    const bool ready = !state.last_shot || t >= common::checked_add(*state.last_shot, turret.reload,
                                                                    "a turret reloads beyond the race clock");
    const std::optional<Lob> lob = turret_solution(pool, turret, state, ready, world, car);
    if (!lob) return;
    if (lob->direction.dot(firing_axis(pool)) < turret.cone_cos) return;
    const Vec3 turned = turn_barrel(state.aim, lob->direction, turret);
    const bool on_target = ready && turned.dot(lob->direction) >= turret.aim_cos;
    const Vec3 aim = on_target ? lob->direction : turned;
    const bool shoots = on_target && chosen.has_value();
    // A barrel that stays put and holds its fire writes nothing.
    if (same_bits(aim, state.aim) && !shoots) return;
    PoolRun& written = run.features.make_unique().pools[index];
    written.aim = aim;
    if (shoots) fire(pool, rounds, pieces, piece, written, lob->direction, lob->speed, *chosen, t);
}

}  // namespace

bodies::BodyState round(const PoolSpec& pool, std::size_t k, Vec3 d, Fixed speed, Fixed extra) {
    const Vec3 axis = firing_axis(pool);
    Quat q = Quat::identity();
    if (!(d == axis)) {
        const Fixed w = Fixed(1.0) + axis.dot(d);
        if (w > Fixed(1e-9)) {
            const Vec3 c = axis.cross(d);
            q = Quat{c.x, c.y, c.z, w}.normalized();
        } else if (axis.y.abs() < Fixed(0.9)) {
            q = {zero, Fixed(1.0), zero, zero};  // half a turn about the world's y
        } else {
            q = {Fixed(1.0), zero, zero, zero};  // about its x
        }
    }
    const RestPose& rest = pool.rest[checked_index(k, pool.rest.size(), "body")];
    const Fixed barrel = pool.turret ? pool.turret->reach : zero;
    bodies::BodyState body;
    body.position = pool.position + q.rotate(rest.position) + d * (extra + barrel);
    body.orientation = (q * rest.orientation).normalized();
    body.velocity = d * speed;
    return body;
}

void fire(const PoolSpec& pool, std::size_t rounds, const bodies::Pieces& pieces,
          Shared<bodies::PieceRun>& piece, PoolRun& run, Vec3 d, Fixed speed, std::size_t r,
          std::uint64_t t) {
    const bodies::PieceSpec& spec = piece_of(pool, pieces);
    const std::size_t n = pool.round_bodies;
    const std::size_t first = common::checked_mul(r, n, "a round's first body overflows");
    bodies::PieceRun& state = piece.make_unique();
    for (std::size_t k = first; k < first + n; ++k) {
        state.bodies[checked_index(k, state.bodies.size(), "body")] = round(pool, k, d, speed, zero);
    }
    // The joints that hold the round's bodies come back whole.
    const std::size_t lead = spec.bodies.first + first;
    for (std::size_t j = spec.joints.first; j < spec.joints.end; ++j) {
        const bodies::JointSpec& joint = pieces.joints[checked_index(j, pieces.joints.size(), "joint")];
        if (joint.a < lead || joint.a >= lead + n) continue;
        const bodies::RopeSpec* rope = std::get_if<bodies::RopeSpec>(&joint.kind);
        state.joints[checked_index(j - spec.joints.first, state.joints.size(), "joint")] = {
            .fatigue = zero, .length = rope ? rope->length : zero, .broken = false};
    }
    run.round_shots[checked_index(r, run.round_shots.size(), "round")] = t;
    run.next_round = r + 1 == rounds ? 0 : static_cast<std::uint32_t>(r + 1);
    run.last_shot = t;
    bodies::wake(piece);
}

std::optional<Lob> turret_solution(const PoolSpec& pool, const TurretSpec& turret, const PoolRun& state,
                                   bool ready, const collision::CollisionWorld& world,
                                   const car::CarState& car) {
    const bool moving = car.velocity.length() > Fixed(1.0);
    const bool road_turn = turret.ahead_every != 0 &&
                           (static_cast<std::uint64_t>(state.next_round) + 1) % turret.ahead_every == 0;
    if (road_turn && moving) {
        if (std::optional<Lob> lob = road_shot(pool, turret, state.aim, ready, world, car)) return lob;
    }
    return direct_shot(pool, turret, state.aim, car);
}

Vec3 turn_barrel(Vec3 aim, Vec3 want, const TurretSpec& turret) {
    const Fixed along = aim.dot(want);
    if (along >= turret.turn_cos) return want;
    Vec3 side = want - aim * along;
    const Fixed straight(1e-6);
    // Straight behind the barrel: turn sideways, or, for a barrel pointing
    // up or down, over the top.
    if (side.length_squared() <= straight) side = {-aim.z, zero, aim.x};
    if (side.length_squared() <= straight) side = {zero, aim.z, -aim.y};
    side = side.normalized();
    return (aim * turret.turn_cos + side * turret.turn_sin).normalized();
}

void pools_tick(const bodies::Pieces& pieces, const collision::CollisionWorld& world, bodies::PiecesRun& run,
                const car::CarState& car, std::uint64_t t) {
    const std::vector<PoolSpec>& pools = pieces.features.pools;
    for (std::size_t i = 0; i < pools.size(); ++i) {
        const PoolSpec& pool = pools[i];
        const std::size_t rounds = round_count(pool, pieces);
        Shared<bodies::PieceRun>& piece = run.pieces[checked_index(pool.piece, run.pieces.size(), "piece")];
        checked_index(i, run.features->pools.size(), "pool");
        park_rounds(pool, i, rounds, pieces, piece, run.features, t);
        const std::optional<std::size_t> chosen = choose_round(pool, run.features->pools[i], rounds, *piece);
        if (pool.turret) {
            turret_tick(pool, i, rounds, pieces, world, run, piece, car, chosen, t);
            continue;
        }
        if (!pool.timer || !chosen) continue;
        const TimerRun& timer =
            run.features->timers[checked_index(*pool.timer, run.features->timers.size(), "timer")];
        if (!timing::fired_just_before(timer, t)) continue;
        fire(pool, rounds, pieces, piece, run.features.make_unique().pools[i], firing_axis(pool), pool.speed,
             *chosen, t);
    }
}

}  // namespace game::sim::features
