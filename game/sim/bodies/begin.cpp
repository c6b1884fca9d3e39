// The body work before the car step: which pieces take part, their bodies
// turned into solver slots, candidate pairs, wake rules, active joints, the
// bodies' nearby track triangles and the car's list of movers.

#include <fmt/format.h>
#include <algorithm>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/sim/bodies/work.hpp"
#include "game/sim/num/sym3.hpp"

namespace game::sim::bodies {

namespace {

// Small lists sort by insertion; larger ones in place. Every key here is
// distinct, so an unstable sort gives the same order everywhere.
template <class T, class Less>
void sort_keys(std::vector<T>& list, Less less) {
    if (list.size() <= 20) {
        for (std::size_t i = 1; i < list.size(); ++i) {
            T item = list[i];
            std::size_t j = i;
            for (; j > 0 && less(item, list[j - 1]); --j) list[j] = list[j - 1];
            list[j] = item;
        }
        return;
    }
    std::sort(list.begin(), list.end(), less);
}

// Ordered by key, then by slot; a key that is not a number stops the program.
bool key_less(const std::pair<Fixed, std::uint32_t>& a, const std::pair<Fixed, std::uint32_t>& b) {
    const auto order = a.first.cmp(b.first);
    if (order != 0) return order < 0;
    return a.second < b.second;
}

Fixed sweep_speed(const solver::Body& b, Fixed radius) {
    return b.velocity.length() + b.angular_velocity.length() * radius;
}

class Begin {
public:
    Begin(Work& w, const Pieces& pieces, std::span<const movers::Mover> track_movers,
          const collision::CollisionWorld& world, PiecesRun& run, const CarReach& reach,
          const car::BodySolverParams& settings)
        : w_(w),
          s_(w.solver),
          pieces_(pieces),
          track_movers_(track_movers),
          world_(world),
          run_(run),
          car_(reach),
          near_(reach.grown(settings.wake_margin)),
          settings_(settings) {}

    bool run() {
        clear();
        if (pieces_.pieces.empty()) return false;
        choose_pieces();
        spread_wakefulness();
        if (w_.active_pieces.empty()) return false;
        sort_keys(w_.active_pieces, std::less<>{});
        if (s_.slot_of.size() < pieces_.bodies.size()) s_.slot_of.resize(pieces_.bodies.size(), no_slot);
        fill_slots();
        gather_joints();
        sweep_and_prune();
        wake_by_car();
        wake_unsupported();
        wake_by_neighbours();
        filter_pairs();
        still_bodies_and_triangles();
        car_movers();
        return true;
    }

private:
    const PieceRun& piece(std::size_t i) const { return *run_.pieces.at(i); }

    const BodySpec& spec_of(std::uint32_t slot) const { return pieces_.bodies[s_.slots[slot].body]; }

    void clear() {
        s_.active_count = 0;
        w_.active_pieces.clear();
        s_.pairs.clear();
        s_.mover_slots.clear();
        s_.joints.clear();
        s_.rows.clear();
        s_.packed.clear();
        s_.row_slots.clear();
        s_.spinning.clear();
        s_.kicked.clear();
        s_.bodies.clear();
        s_.car_touched = false;
        s_.pose_base = 0;
        w_.movers.clear();
    }

    void choose_pieces() {
        const std::size_t count = std::min(pieces_.pieces.size(), run_.pieces.size());
        for (std::size_t i = 0; i < count; ++i) {
            const PieceRun& p = piece(i);
            if (p.held) {
                if (near_.meets(p.bounds_min, p.bounds_max)) w_.active_pieces.push_back(i);
            } else if (p.awake) {
                w_.active_pieces.push_back(i);
            } else if (near_.meets(p.bounds_min, p.bounds_max)) {
                wake(run_.pieces[i]);
                w_.active_pieces.push_back(i);
            }
        }
    }

    // Awake pieces wake the sleeping pieces their boxes touch, and those in
    // turn theirs.
    void spread_wakefulness() {
        const std::size_t count = std::min(pieces_.pieces.size(), run_.pieces.size());
        for (std::size_t k = 0; k < w_.active_pieces.size(); ++k) {
            const PieceRun& a = piece(w_.active_pieces[k]);
            if (!a.awake) continue;
            const Vec3 lo = a.bounds_min;
            const Vec3 hi = a.bounds_max;
            for (std::size_t i = 0; i < count; ++i) {
                const PieceRun& p = piece(i);
                if (p.awake || p.held || !boxes_meet(lo, hi, p.bounds_min, p.bounds_max)) continue;
                wake(run_.pieces[i]);
                w_.active_pieces.push_back(i);
            }
        }
    }

    std::uint32_t next_slot() {
        const std::uint32_t slot = s_.active_count;
        if (slot >= s_.slots.size()) s_.slots.emplace_back();
        s_.active_count = common::checked_add(s_.active_count, 1u, "the tick's body slots overflow");
        return slot;
    }

    void fill_slots() {
        for (const std::size_t p : w_.active_pieces) {
            const PieceSpec& spec = pieces_.pieces.at(p);
            const PieceRun& state = piece(p);
            const std::size_t count = std::min(spec.bodies.size(), state.bodies.size());
            for (std::size_t i = 0; i < count; ++i) {
                const BodyState& b = state.bodies[i];
                if (b.lost) continue;
                const std::size_t body = common::checked_add(spec.bodies.first, i, "a body index overflows");
                const BodySpec& desc = pieces_.bodies.at(body);
                const std::uint32_t index = next_slot();
                Slot& slot = s_.slots[index];
                slot.body = body;
                slot.piece = p;
                slot.held = state.held;
                slot.asleep = b.asleep;
                slot.on_track = b.on_track;
                slot.woken = false;
                slot.touched = false;
                slot.triangles.clear();
                slot.contacts.clear();
                slot.previous_contacts.clear();
                slot.triangles.reserve(64);
                slot.contacts.reserve(64);
                slot.previous_contacts.reserve(64);
                slot.bounces.reserve(64);
                const Fixed r = desc.polytope.radius;
                slot.reach = (b.velocity.length() + b.angular_velocity.length() * r) * tick_length + r;
                solver::Body sb;
                sb.orientation = b.orientation;
                sb.position = b.position;
                sb.velocity = b.velocity;
                sb.angular_velocity = b.angular_velocity;
                sb.inv_mass = desc.inv_mass;
                sb.inv_inertia_local = desc.inv_inertia;
                sb.inv_inertia = Sym3::rotated_diagonal(b.orientation, desc.inv_inertia);
                s_.bodies.push_back(sb);
                s_.slot_of.at(body) = index;
            }
        }
    }

    void gather_joints() {
        for (const std::size_t p : w_.active_pieces) {
            const PieceRun& state = piece(p);
            if (state.held) continue;
            const PieceSpec& spec = pieces_.pieces[p];
            const std::size_t count = std::min(spec.joints.size(), state.joints.size());
            for (std::size_t j = 0; j < count; ++j) {
                const JointRun& jr = state.joints[j];
                if (jr.broken) continue;
                const std::size_t global = spec.joints.first + j;
                const JointSpec& joint = pieces_.joints.at(global);
                const std::uint32_t first = s_.slot_of.at(joint.a);
                if (first == no_slot) continue;
                std::optional<std::uint32_t> other;
                if (joint.b) {
                    other = s_.slot_of.at(*joint.b);
                    if (*other == no_slot) continue;
                }
                ActiveJoint& a = s_.joints.emplace_back();
                a.other = other;
                a.joint = global;
                a.piece = p;
                a.joint_in_piece = j;
                a.length = jr.length;
                a.slot = first;
                a.row_count = std::holds_alternative<RopeSpec>(joint.kind) ? 1 : max_joint_rows;
            }
        }
    }

    void sweep_and_prune() {
        w_.sweep.clear();
        for (std::uint32_t i = 0; i < s_.active_count; ++i) {
            w_.sweep.emplace_back(s_.bodies[i].position.x - s_.slots[i].reach, i);
        }
        sort_keys(w_.sweep, key_less);
        const Fixed margin = settings_.contact_margin;
        for (std::size_t i = 0; i < w_.sweep.size(); ++i) {
            const std::uint32_t a = w_.sweep[i].second;
            const Slot& sa = s_.slots[a];
            const Vec3 pa = s_.bodies[a].position;
            const Fixed grown = sa.reach + margin;
            const Fixed hi = pa.x + grown;
            for (std::size_t j = i + 1; j < w_.sweep.size() && w_.sweep[j].first <= hi; ++j) {
                const std::uint32_t b = w_.sweep[j].second;
                const Slot& sb = s_.slots[b];
                if (sa.held && sb.held) continue;
                const Fixed apart = sb.reach + grown;
                if ((pa - s_.bodies[b].position).length_squared() > apart * apart) continue;
                s_.pairs.emplace_back(std::min(a, b), std::max(a, b));
            }
        }
        sort_keys(s_.pairs, std::less<>{});
    }

    void wake_by_car() {
        for (std::uint32_t i = 0; i < s_.active_count; ++i) {
            Slot& slot = s_.slots[i];
            if (!slot.asleep || slot.held) continue;
            const Vec3 p = s_.bodies[i].position;
            if (near_.meets(p - same(slot.reach), p + same(slot.reach))) slot.asleep = false;
        }
    }

    // A sleeping body off the track stays asleep only on something lower.
    void wake_unsupported() {
        for (std::uint32_t i = 0; i < s_.active_count; ++i) {
            Slot& slot = s_.slots[i];
            if (!slot.asleep || slot.held || slot.on_track) continue;
            const Fixed y = s_.bodies[i].position.y;
            bool supported = false;
            for (const auto& [a, b] : s_.pairs) {
                if (a != i && b != i) continue;
                const std::uint32_t other = a == i ? b : a;
                if (s_.bodies[other].position.y < y) {
                    supported = true;
                    break;
                }
            }
            if (supported) continue;
            slot.asleep = false;
            slot.woken = true;
        }
    }

    bool wakes(std::uint32_t sleeper, std::uint32_t waker) const {
        const Slot& w = s_.slots[waker];
        const Fixed s = sweep_speed(s_.bodies[waker], spec_of(waker).polytope.radius);
        if (spec_of(waker).jointed || s > settings_.wake_speed) return true;
        return s_.bodies[sleeper].position.y > s_.bodies[waker].position.y &&
               (s > settings_.sleep_speed || w.woken);
    }

    void wake_by_neighbours() {
        const auto sleeping = [&](std::uint32_t i) { return s_.slots[i].asleep && !s_.slots[i].held; };
        const auto live = [&](std::uint32_t i) { return !s_.slots[i].asleep && !s_.slots[i].held; };
        for (bool woke = true; woke;) {
            woke = false;
            for (const auto& [a, b] : s_.pairs) {
                std::uint32_t sleeper = 0;
                std::uint32_t waker = 0;
                if (sleeping(a) && live(b)) {
                    sleeper = a;
                    waker = b;
                } else if (sleeping(b) && live(a)) {
                    sleeper = b;
                    waker = a;
                } else {
                    continue;
                }
                if (!wakes(sleeper, waker)) continue;
                s_.slots[sleeper].asleep = false;
                s_.slots[sleeper].woken = true;
                woke = true;
            }
        }
    }

    // Bodies joined by a joint never collide; pairs of two resting bodies
    // give nothing to solve.
    void filter_pairs() {
        w_.joint_pairs.clear();
        for (const ActiveJoint& j : s_.joints) {
            if (!j.other) continue;
            w_.joint_pairs.emplace_back(std::min(j.slot, *j.other), std::max(j.slot, *j.other));
        }
        sort_keys(w_.joint_pairs, std::less<>{});
        const auto live = [&](std::uint32_t i) { return s_.slots[i].active(); };
        std::size_t kept = 0;
        for (const auto& pair : s_.pairs) {
            if (!live(pair.first) && !live(pair.second)) continue;
            if (std::binary_search(w_.joint_pairs.begin(), w_.joint_pairs.end(), pair)) continue;
            s_.pairs[kept++] = pair;
        }
        s_.pairs.resize(kept);
    }

    void still_bodies_and_triangles() {
        for (std::uint32_t i = 0; i < s_.active_count; ++i) {
            Slot& slot = s_.slots[i];
            solver::Body& b = s_.bodies[i];
            if (!slot.active()) {
                b.velocity = {};
                b.angular_velocity = {};
                b.inv_mass = Fixed(0.0);
                b.inv_inertia_local = {};
                b.inv_inertia = {};
                continue;
            }
            const Vec3 d = same(slot.reach + settings_.contact_margin);
            world_.triangles_overlapping({b.position - d, b.position + d}, slot.triangles);
        }
    }

    // The track's movers, then the bodies the car can reach this tick. The
    // list has room for `most_car_movers` entries; when more bodies come
    // within reach, the nearest to the car's box take the room and the
    // farthest sit this tick out (equal distances by slot).
    void car_movers() {
        for (const movers::Mover& m : track_movers_) w_.movers.push_back(m);
        s_.pose_base = static_cast<std::uint32_t>(w_.movers.size());
        const Vec3 centre = (car_.min + car_.max) * Fixed(0.5);
        w_.near_car.clear();
        for (std::uint32_t i = 0; i < s_.active_count; ++i) {
            const solver::Body& b = s_.bodies[i];
            const Fixed r = spec_of(i).polytope.radius;
            const Fixed reach = sweep_speed(b, r) * tick_length + r;
            if (!car_.meets(b.position - same(reach), b.position + same(reach))) continue;
            w_.near_car.emplace_back((b.position - centre).length_squared(), i);
        }
        const std::size_t room = most_car_movers - std::min(most_car_movers, w_.movers.size());
        if (w_.near_car.size() > room) {
            std::sort(w_.near_car.begin(), w_.near_car.end(), key_less);
            w_.near_car.resize(room);
            std::sort(w_.near_car.begin(), w_.near_car.end(),
                      [](const auto& a, const auto& b) { return a.second < b.second; });
        }
        for (const auto& [distance, slot] : w_.near_car) add_body_mover(slot);
    }

    void add_body_mover(std::uint32_t slot) {
        const BodySpec& desc = spec_of(slot);
        const solver::Body& b = s_.bodies[slot];
        const Fixed r = desc.polytope.radius;
        movers::Carried carried;
        carried.pose = {b.orientation, b.position, b.velocity, b.angular_velocity};
        carried.top_speed = sweep_speed(b, r);
        movers::Mover& m = w_.movers.emplace_back();
        m.name = desc.name;
        m.motion = carried;
        m.world = desc.world;
        m.pivot = b.position;
        m.axis = {Fixed(0.0), Fixed(1.0), Fixed(0.0)};
        m.radius = r;
        s_.mover_slots.push_back(slot);
    }

    Work& w_;
    Solver& s_;
    const Pieces& pieces_;
    std::span<const movers::Mover> track_movers_;
    const collision::CollisionWorld& world_;
    PiecesRun& run_;
    CarReach car_;
    CarReach near_;
    const car::BodySolverParams& settings_;
};

}  // namespace

bool Work::begin(const Pieces& pieces, std::span<const movers::Mover> track_movers,
                 const collision::CollisionWorld& world, PiecesRun& run, const CarReach& reach,
                 const car::BodySolverParams& settings) {
    return Begin(*this, pieces, track_movers, world, run, reach, settings).run();
}

}  // namespace game::sim::bodies
