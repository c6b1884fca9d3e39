// The body work after the car step: joints worn and broken, winches reeled,
// bodies written back, put to sleep or lost, ropes stepped, still pieces
// counted and put to sleep away from the car.

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <limits>
#include <variant>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/sim/bodies/links.hpp"
#include "game/sim/bodies/work.hpp"

namespace game::sim::bodies {

namespace {

constexpr Fixed ticks_per_second{200.0};    // 1/s
constexpr Fixed gravity_per_tick{0.04905};  // m/s: 9.81 over one tick
constexpr std::uint32_t most_quiet = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t sleepy_body = 20;   // still ticks before a body may sleep
constexpr std::uint32_t sleepy_piece = 40;  // still ticks before a piece may sleep
constexpr int rope_passes = 8;

Vec3 anchor_of(const solver::Body& b, Vec3 anchor) {
    return b.position + b.orientation.rotate(anchor);
}

class Finish {
public:
    Finish(Work& w, const Pieces& pieces, PiecesRun& run, const CarReach& reach,
           const car::BodySolverParams& settings, Fixed lowest)
        : w_(w),
          s_(w.solver),
          pieces_(pieces),
          run_(run),
          near_(reach.grown(settings.wake_margin)),
          settings_(settings),
          floor_(lowest - Fixed(100.0)) {}

    void run() {
        for (const ActiveJoint& joint : s_.joints) wear_and_reel(joint);
        for (const std::size_t p : w_.active_pieces) write_piece(p);
        for (std::uint32_t i = 0; i < s_.active_count; ++i) s_.slot_of.at(s_.slots[i].body) = no_slot;
    }

private:
    void wear_and_reel(const ActiveJoint& active) {
        Shared<PieceRun>& shared = run_.pieces.at(active.piece);
        if (shared->held) return;
        const JointSpec& spec = pieces_.joints.at(active.joint);
        JointRun& joint = shared.make_unique().joints.at(active.joint_in_piece);
        if (spec.breaks_tire) {
            const Fixed over = active.load - spec.breaks_tire_above * tick_length;
            joint.fatigue += over.max(Fixed(0.0));
        }
        if ((spec.breaks_hit && active.load > *spec.breaks_hit) ||
            (spec.breaks_tire && *spec.breaks_tire < joint.fatigue)) {
            joint.broken = true;
        }
        const auto* rope = std::get_if<RopeSpec>(&spec.kind);
        if (rope == nullptr || !rope->winch) return;
        const Winch& winch = *rope->winch;
        const Vec3 near = anchor_of(s_.bodies.at(active.slot), spec.first.anchor);
        const Vec3 far =
            active.other ? anchor_of(s_.bodies.at(*active.other), spec.second.anchor) : spec.second.anchor;
        Fixed length = (far - near).length() + winch.speed * tick_length;
        if (length < winch.shortest) {
            length = winch.shortest;
        } else if (length > winch.longest) {
            length = winch.longest;
        }
        joint.length = length;
    }

    void write_piece(std::size_t p) {
        Shared<PieceRun>& shared = run_.pieces.at(p);
        if (shared->held) return;
        PieceRun& piece = shared.make_unique();
        const PieceSpec& spec = pieces_.pieces.at(p);
        const bool bodies_still = write_bodies(spec, piece);
        const bool winches_at_rest = winches_rest(spec, piece);
        const bool ropes_still = step_ropes(spec, piece);
        if (pushed(spec)) {
            piece.quiet_ticks = 0;
        } else if (bodies_still && ropes_still && winches_at_rest) {
            piece.quiet_ticks = common::checked_add(piece.quiet_ticks, 1u, "a piece's quiet ticks overflow");
        } else {
            piece.quiet_ticks = 0;
        }
        std::tie(piece.bounds_min, piece.bounds_max) = piece_bounds(pieces_, spec, piece.bodies);
        if (piece.quiet_ticks >= sleepy_piece && !near_.meets(piece.bounds_min, piece.bounds_max)) {
            piece.awake = false;
            piece.quiet_ticks = 0;
            for (BodyState& b : piece.bodies) {
                b.velocity = {};
                b.angular_velocity = {};
                b.quiet = 0;
                b.asleep = false;
            }
            for (LinkState& point : piece.links) point.velocity = {};
        }
    }

    // Gives whether every body with a slot was still.
    bool write_bodies(const PieceSpec& spec, PieceRun& piece) {
        bool still_all = true;
        const std::size_t count = std::min(spec.bodies.size(), piece.bodies.size());
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t body = spec.bodies.first + i;
            const std::uint32_t index = s_.slot_of.at(body);
            if (index == no_slot) continue;
            const Slot& slot = s_.slots.at(index);
            const solver::Body& b = s_.bodies.at(index);
            const BodySpec& desc = pieces_.bodies.at(body);
            BodyState& state = piece.bodies[i];
            const bool still = b.velocity.length() < settings_.sleep_speed &&
                               b.angular_velocity.length() < settings_.sleep_spin && !slot.touched;
            still_all = still_all && still;
            state.position = b.position;
            state.orientation = b.orientation;
            state.velocity = b.velocity;
            state.angular_velocity = b.angular_velocity;
            state.quiet = still ? (state.quiet == most_quiet ? most_quiet : state.quiet + 1) : 0;
            state.lost = false;
            state.on_track = slot.asleep ? state.on_track : false;
            state.asleep = slot.asleep;
            const Fixed r = desc.polytope.radius;
            if (!state.asleep && state.quiet >= sleepy_body && !desc.jointed &&
                !near_.meets(state.position - same(r), state.position + same(r))) {
                state.velocity = {};
                state.angular_velocity = {};
                state.asleep = true;
                state.lost = false;
                state.on_track = std::any_of(slot.contacts.begin(), slot.contacts.end(),
                                             [](const solver::Contact& c) { return !c.other.has_value(); });
            }
            if (state.position.y < floor_) {
                state.velocity = {};
                state.angular_velocity = {};
                state.lost = true;
                state.asleep = false;
                state.on_track = false;
            }
        }
        return still_all;
    }

    bool winches_rest(const PieceSpec& spec, const PieceRun& piece) const {
        const std::size_t count = std::min(spec.joints.size(), piece.joints.size());
        for (std::size_t j = 0; j < count; ++j) {
            const JointRun& joint = piece.joints[j];
            const auto* rope = std::get_if<RopeSpec>(&pieces_.joints.at(spec.joints.first + j).kind);
            if (rope == nullptr || !rope->winch || joint.broken) continue;
            const Winch& winch = *rope->winch;
            const Fixed target = winch.speed < Fixed(0.0) ? winch.shortest : winch.longest;
            if (!(joint.length == target)) return false;
        }
        return true;
    }

    // Gives whether every point of every rope was still.
    bool step_ropes(const PieceSpec& spec, PieceRun& piece) const {
        bool still = true;
        std::size_t first_point = 0;
        const std::size_t count = std::min(spec.joints.size(), piece.joints.size());
        for (std::size_t j = 0; j < count; ++j) {
            const JointSpec& joint = pieces_.joints.at(spec.joints.first + j);
            const RopeLinks* rope = links::links_of(joint);
            if (rope == nullptr) continue;
            const std::size_t n = rope->count;
            if (n > links::most_links) {
                common::panic(
                    fmt::format("a rope of {} links is more than the {} simulated", n, links::most_links));
            }
            const std::size_t end = first_point + n + 1;
            if (end > piece.links.size()) {
                common::panic(fmt::format("a piece's rope points end at {}, beyond its {} points", end,
                                          piece.links.size()));
            }
            const std::span<LinkState> points(piece.links.data() + first_point, n + 1);
            still =
                step_rope(joint, *rope, piece.joints[j], spec.bodies.first, piece.bodies, points) && still;
            first_point = end;
        }
        return still;
    }

    bool step_rope(const JointSpec& joint, const RopeLinks& rope, const JointRun& run, std::size_t first_body,
                   std::span<const BodyState> bodies, std::span<LinkState> p) const {
        const std::size_t n = p.size() - 1;
        const Fixed links_n(static_cast<double>(n));
        const Fixed length = run.length;
        const Fixed rest = (Fixed(1.0) / links_n) * length;
        const Fixed keep =
            ((rope.drag * (Fixed(1.0) / rope.mass)) * Fixed(-0.005) + Fixed(1.0)).max(Fixed(0.0));
        const auto [near, far] = links::ends(joint, first_body, bodies);
        const bool broken = run.broken;

        std::array<Vec3, links::most_links + 1> previous{};
        for (std::size_t k = 0; k <= n; ++k) previous[k] = p[k].position;

        for (std::size_t k = 0; k <= n; ++k) {
            if (k == n) {
                p[k].position = far;
                continue;
            }
            if (k == 0 && !broken) {
                p[k].position = near;
                continue;
            }
            const Vec3 v = p[k].velocity;
            p[k].velocity = {v.x * keep, (v.y - gravity_per_tick) * keep, v.z * keep};
            p[k].position += p[k].velocity * tick_length;
        }

        if (!broken && length <= (far - near).length()) {
            for (std::size_t k = 0; k <= n; ++k) {
                p[k].position = near + (far - near) * (Fixed(static_cast<double>(k)) / links_n);
            }
        } else {
            for (int pass = 0; pass < rope_passes; ++pass) relax(p, rest, broken, pass % 2 == 1, near, far);
        }

        bool still = true;
        for (std::size_t k = 0; k <= n; ++k) {
            p[k].velocity = (p[k].position - previous[k]) * ticks_per_second;
            still = still && p[k].velocity.length() < settings_.sleep_speed;
        }
        return still;
    }

    // One pass of the rope's distance rules: neighbours no farther apart than
    // a link, then every point within its reach of either end.
    static void relax(std::span<LinkState> p, Fixed rest, bool broken, bool descending, Vec3 near, Vec3 far) {
        const std::size_t n = p.size() - 1;
        for (std::size_t step = 0; step < n; ++step) {
            const std::size_t i = descending ? n - 1 - step : step;
            const Fixed wi(i == 0 && !broken ? 0.0 : 1.0);
            const Fixed wj(i + 1 == n ? 0.0 : 1.0);
            const Vec3 d = p[i + 1].position - p[i].position;
            const Fixed dist = d.length();
            if (!(wi + wj > Fixed(0.0)) || !(dist > rest)) continue;
            const Fixed k = ((Fixed(1.0) / dist) * (dist - rest)) * (Fixed(1.0) / (wi + wj));
            p[i].position += wi * (d * k);
            p[i + 1].position -= wj * (d * k);
        }
        if (n == 1) return;
        if (!broken) {
            for (std::size_t m = 1; m < n; ++m)
                tether(p[m].position, near, Fixed(static_cast<double>(m)) * rest);
        }
        for (std::size_t m = 1; m < n; ++m)
            tether(p[m].position, far, Fixed(static_cast<double>(n - m)) * rest);
    }

    // Pulls a point farther than `reach` from `centre` onto that sphere.
    static void tether(Vec3& point, Vec3 centre, Fixed reach) {
        const Vec3 off = point - centre;
        const Fixed dist = off.length();
        if (!(dist > reach)) return;
        point = centre + off * (reach / dist);
    }

    // Whether a feature pushes one of the piece's bodies this tick.
    bool pushed(const PieceSpec& spec) const {
        return std::any_of(s_.pushes.begin(), s_.pushes.end(),
                           [&](const Push& push) { return spec.bodies.contains(push.body); });
    }

    Work& w_;
    Solver& s_;
    const Pieces& pieces_;
    PiecesRun& run_;
    CarReach near_;
    const car::BodySolverParams& settings_;
    Fixed floor_;
};

}  // namespace

void Work::finish(const Pieces& pieces, PiecesRun& run, const CarReach& reach,
                  const car::BodySolverParams& settings, Fixed lowest) {
    Finish(*this, pieces, run, reach, settings, lowest).run();
}

}  // namespace game::sim::bodies
