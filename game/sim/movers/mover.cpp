#include "game/sim/movers/mover.hpp"

#include <type_traits>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::sim::movers {

namespace {

using dmath::two_pi;
constexpr Fixed zero(0.0);
constexpr Vec3 up{Fixed(0.0), Fixed(1.0), Fixed(0.0)};

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out: clang 16 does not yet deduce an aggregate's arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

Fixed count_of(std::uint64_t n) {
    return Fixed(static_cast<double>(n));
}

// Cycles per second of a period, which a broken mover could leave at zero.
Fixed rate_of(std::uint64_t period) {
    if (period == 0) common::panic("ratio with zero denominator");
    return Fixed(200.0) / count_of(period);
}

MoverPose translated(const Mover& m, Fixed by, Fixed speed) {
    return {Quat::identity(), m.pivot + m.axis * by, m.axis * speed, {}};
}

MoverPose turned_or_translated(const Mover& m, bool slide, Sample s) {
    return slide ? translated(m, s.value, s.rate) : m.turned(s.value, s.rate);
}

// Where the cycle stands: e substeps into it.
std::uint64_t cycle_substep(const Mover& m, std::uint64_t tick, std::uint32_t substep) {
    constexpr std::string_view overflow = "a mover's place in its cycle overflows 64 bits";
    const std::uint64_t length = common::checked_mul(m.period, substeps_per_tick, overflow);
    const std::uint64_t into = common::checked_mul(tick % m.period, substeps_per_tick, overflow);
    const std::uint64_t sum =
        common::checked_add(common::checked_add(m.phase, into, overflow), std::uint64_t{substep}, overflow);
    return sum % length;
}

MoverPose holder_pose(const Mover& m, const Holder& h, std::uint64_t tick, std::uint32_t substep) {
    constexpr std::string_view overflow = "a holder's opening time overflows 64 bits";
    const std::uint64_t t = common::checked_add(common::checked_mul(tick, substeps_per_tick, overflow),
                                                std::uint64_t{substep}, overflow);
    const std::uint64_t start = common::checked_mul(h.delay, substeps_per_tick, overflow);
    Sample s{zero, zero};
    if (t >= start) {
        const std::uint64_t since = t - start;
        const std::uint64_t length = std::uint64_t{h.open_ticks} * substeps_per_tick;
        if (since < length) {
            const Stage slam{StageKind::Slam, h.open_ticks, h.open, zero, 0};
            s = shaped(slam, zero, count_of(since) / count_of(length));
        } else {
            s = {h.open, zero};
        }
    }
    return turned_or_translated(m, h.slide, s);
}

// The cube around the pivot with the given half size.
collision::Box cube(Vec3 pivot, Fixed half) {
    const Vec3 h{half, half, half};
    return {pivot - h, pivot + h};
}

// The farthest a profile's value gets from 0, a shake's wobble included.
Fixed reach_of(const Profile& p) {
    Fixed before = zero;
    Fixed reach = zero;
    for (std::size_t i = 0; i < p.count && i < max_stages; ++i) {
        const Stage& stage = p.stages[i];
        const Fixed target = stage.kind == StageKind::Hold ? before : stage.target;
        const Fixed wobble = stage.kind == StageKind::Shake ? stage.size : zero;
        reach = reach.max(before.abs().max(target.abs()) + wobble);
        before = target;
    }
    return reach;
}

}  // namespace

std::string_view kind_word(const Motion& motion) {
    static constexpr std::string_view words[] = {"spin", "shuttle", "swing", "snap",   "stamp",
                                                 "cam",  "stream",  "roll",  "holder", "carried"};
    static_assert(std::size(words) == std::variant_size_v<Motion>);
    return words[motion.index()];
}

MoverPose Mover::turned(Fixed angle, Fixed rate) const {
    const dmath::SinCos half = dmath::sin_cos(angle * Fixed(0.5));
    const Vec3 v = axis * half.sin;
    return {{v.x, v.y, v.z, half.cos}, pivot, {}, axis * rate};
}

MoverPose Mover::pose(std::uint64_t tick, std::uint32_t substep) const {
    if (const auto* h = std::get_if<Holder>(&motion)) return holder_pose(*this, *h, tick, substep);
    if (const auto* c = std::get_if<Carried>(&motion)) return c->pose;

    const std::uint64_t e = cycle_substep(*this, tick, substep);
    const Fixed p = count_of(e) / count_of(period * substeps_per_tick);
    const Fixed g = p * two_pi;
    const Fixed r = rate_of(period);
    const Fixed h = two_pi * r;

    return std::visit(
        Overloaded{
            [&](const Spin&) {
                const dmath::SinCos half = dmath::sin_cos(g * Fixed(0.5));
                const Vec3 v = axis * half.sin;
                return MoverPose{{v.x, v.y, v.z, half.cos}, pivot, {}, axis * h};
            },
            [&](const Shuttle& s) {
                const Fixed half = s.travel * Fixed(0.5);
                const dmath::SinCos sc = dmath::sin_cos(g);
                return translated(*this, sc.sin * half, (h * half) * sc.cos);
            },
            [&](const Swing& s) {
                const Fixed half = s.sweep * Fixed(0.5);
                const dmath::SinCos sc = dmath::sin_cos(g);
                return turned(sc.sin * half, (h * half) * sc.cos);
            },
            [&](const Snap& s) {
                const Sample v = s.profile.sample(e);
                return turned(v.value, v.rate);
            },
            [&](const Stamp& s) {
                const Sample v = s.profile.sample(e);
                return translated(*this, v.value, v.rate);
            },
            [&](const Cam& c) { return turned_or_translated(*this, c.slide, c.profile.sample(e)); },
            [&](const Stream& s) { return translated(*this, p * s.travel, r * s.travel); },
            [&](const Roll& roll) {
                const Vec3 d = up.cross(axis).normalized();
                const Fixed half = roll.travel * Fixed(0.5);
                const dmath::SinCos sc = dmath::sin_cos(g);
                const Fixed s = sc.sin * half;
                const Fixed u = (h * half) * sc.cos;
                const Fixed k = (s / roll.roll_radius) * Fixed(0.5);
                const dmath::SinCos turn = dmath::sin_cos(k);
                const Vec3 q = d * turn.sin;
                return MoverPose{
                    {q.x, q.y, q.z, turn.cos}, pivot + axis * s, axis * u, d * (u / roll.roll_radius)};
            },
            [&](const Holder&) { return MoverPose{}; },   // handled above
            [&](const Carried&) { return MoverPose{}; },  // handled above
        },
        motion);
}

collision::Box Mover::world_bounds() const {
    return std::visit(
        Overloaded{
            [&](const Shuttle& s) { return cube(pivot, s.travel * Fixed(0.5) + radius); },
            [&](const Roll& r) { return cube(pivot, r.travel * Fixed(0.5) + radius); },
            [&](const Stamp& s) { return cube(pivot, radius + reach_of(s.profile)); },
            [&](const Cam& c) { return cube(pivot, c.slide ? radius + reach_of(c.profile) : radius); },
            [&](const Holder& h) { return cube(pivot, h.slide ? h.open.abs() + radius : radius); },
            [&](const Stream& s) {
                const Vec3 end = pivot + axis * s.travel;
                collision::Box box = collision::Box::empty();
                if (!world || world->triangles.empty()) {
                    box.grow(pivot);
                    box.grow(end);
                    return box;
                }
                box.grow({pivot + world->bounds.min, pivot + world->bounds.max});
                box.grow({end + world->bounds.min, end + world->bounds.max});
                return box;
            },
            [&](const auto&) { return cube(pivot, radius); },
        },
        motion);
}

Fixed Mover::top_surface_speed() const {
    return std::visit(
        Overloaded{
            [&](const Spin&) { return (two_pi * rate_of(period)) * radius; },
            [&](const Shuttle& s) { return (two_pi * rate_of(period)) * (s.travel * Fixed(0.5)); },
            [&](const Swing& s) { return ((two_pi * rate_of(period)) * (s.sweep * Fixed(0.5))) * radius; },
            [&](const Snap& s) { return s.profile.top_rate() * radius; },
            [&](const Stamp& s) { return s.profile.top_rate(); },
            [&](const Cam& c) { return c.slide ? c.profile.top_rate() : c.profile.top_rate() * radius; },
            [&](const Stream& s) { return rate_of(period) * s.travel; },
            [&](const Roll& r) {
                return ((two_pi * rate_of(period)) * (r.travel * Fixed(0.5))) *
                       (radius / r.roll_radius + Fixed(1.0));
            },
            [&](const Holder& h) {
                const Fixed q = (rate_of(h.open_ticks) * (h.open.abs() * Fixed(2.0))) * Fixed(1.0001);
                return h.slide ? q : q * radius;
            },
            [&](const Carried& c) { return c.top_speed; },
        },
        motion);
}

}  // namespace game::sim::movers
