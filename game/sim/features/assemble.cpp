#include "game/sim/features/assemble.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "game/track/node_name.hpp"

namespace game::sim::features {
namespace {

// Map node names are matched as written or without the modelling tool's
// copy number.
bool names(std::string_view node_name, std::string_view wanted) {
    return node_name == wanted || track::strip_blender_suffix(node_name) == wanted;
}

enum class Mark : std::uint8_t { Unvisited, Visiting, Done };

const Vec3 z_axis{Fixed(0.0), Fixed(0.0), Fixed(1.0)};

// What the assembly learns of each node on its way, by node index.
struct Known {
    std::optional<std::size_t> timer;
    bool fires = false;   // its timer has a way to start
    bool broken = false;  // a problem was reported for it
};

class Assembly {
public:
    Assembly(std::span<const FeatureNode> nodes, std::span<const Trigger> triggers, bodies::Pieces& pieces)
        : nodes_(nodes), triggers_(triggers), pieces_(pieces), known_(nodes.size()) {
        for (std::size_t i = 0; i < nodes.size(); ++i) first_named_.try_emplace(nodes[i].name, i);
    }

    std::vector<std::string> run(const std::vector<std::size_t>& order) {
        auto& f = pieces_.features;
        f.timers.clear();
        f.thrusters.clear();
        f.pools.clear();
        f.zones.clear();
        f.breaks.clear();
        for (std::size_t i : order) {
            timer(i);
            std::visit([&](const auto& kind) { add(i, kind); }, nodes_[i].kind);
        }
        return std::move(problems_);
    }

private:
    void problem(std::size_t i, std::string text) {
        known_[i].broken = true;
        problems_.push_back(std::move(text));
    }

    std::optional<track::Obb> trigger_box(std::size_t i, const std::string& wanted) {
        for (const Trigger& t : triggers_) {
            if (names(t.name, wanted)) return t.box;
        }
        problem(i, fmt::format("'{}': '{}' is no `phys_trigger_` box of the track", nodes_[i].name, wanted));
        return std::nullopt;
    }

    std::optional<std::size_t> piece_named(std::string_view wanted) const {
        for (std::size_t p = 0; p < pieces_.pieces.size(); ++p) {
            if (names(*pieces_.pieces[p].name, wanted)) return p;
        }
        return std::nullopt;
    }

    std::optional<std::size_t> body_named(std::string_view wanted) const {
        for (std::size_t b = 0; b < pieces_.bodies.size(); ++b) {
            if (*pieces_.bodies[b].name == wanted) return b;
        }
        return std::nullopt;
    }

    std::optional<std::size_t> joint_named(std::string_view wanted) const {
        for (std::size_t j = 0; j < pieces_.joints.size(); ++j) {
            if (*pieces_.joints[j].name == wanted) return j;
        }
        return std::nullopt;
    }

    std::optional<After> after(std::size_t i, const std::string& wanted) {
        const std::string& name = nodes_[i].name;
        if (const auto it = first_named_.find(wanted); it != first_named_.end()) {
            const Known& source = known_[it->second];
            if (source.timer && (source.fires || source.broken))
                return After{After::Kind::Timer, *source.timer};
            if (!source.broken) problem(i, fmt::format("'{}': `when_after` {} never fires", name, wanted));
            return std::nullopt;
        }
        if (const auto p = piece_named(wanted)) {
            if (pieces_.pieces[*p].release) return After{After::Kind::Piece, *p};
            problem(i, fmt::format("'{}': `when_after` {} never fires", name, wanted));
            return std::nullopt;
        }
        problem(i, fmt::format("'{}': `when_after` {} is no feature or piece of the track", name, wanted));
        return std::nullopt;
    }

    void timer(std::size_t i) {
        const WhenNode& when = nodes_[i].when;
        if (!when.any()) return;
        TimerSpec t;
        if (when.body_trigger) t.trigger = trigger_box(i, *when.body_trigger);
        t.at = when.secs;
        if (when.after) t.after = after(i, *when.after);
        t.delay = when.delay.value_or(0);
        t.every = when.every;
        known_[i].fires = t.at || t.trigger || t.after;
        known_[i].timer = pieces_.features.timers.size();
        pieces_.features.timers.push_back(t);
    }

    // p's position and the z axis of its orientation, in the frame of body b.
    std::pair<Vec3, Vec3> in_body(const bodies::BodySpec& b, const track::Placement& p) const {
        const Quat inverse = b.orientation.conjugate();
        return {inverse.rotate(p.position - b.position), inverse.rotate(p.orientation.rotate(z_axis))};
    }

    // The first hinge that holds the body to the track.
    const bodies::JointSpec* hinge_to_track(std::size_t body) const {
        for (const bodies::JointSpec& j : pieces_.joints) {
            if (j.a == body && !j.b && std::holds_alternative<bodies::HingeSpec>(j.kind)) return &j;
        }
        return nullptr;
    }

    void add(std::size_t i, const ThrusterNode& node) {
        const std::string& name = nodes_[i].name;
        const std::optional<std::size_t> body = body_named(node.body);
        if (!body)
            problem(i, fmt::format("'{}': `thruster_body` {} is no body of the track", name, node.body));
        if (!known_[i].timer && !node.hit && !node.touch) {
            problem(i, fmt::format(
                           "'{}': a thruster needs a `when_`, a `thruster_hit` or a `thruster_touch_secs` to "
                           "light it",
                           name));
        }
        const bool by_touch = node.touch || node.throw_angle;
        if (by_touch && !(node.touch && node.throw_angle && *node.throw_angle > Fixed(0.0))) {
            problem(i, fmt::format("'{}': a thruster lit by touch needs both `thruster_touch_secs` and a "
                                   "`thruster_throw_deg` above zero",
                                   name));
        }
        if (!body) return;
        const bodies::JointSpec* hinge = by_touch ? hinge_to_track(*body) : nullptr;
        if (by_touch && hinge == nullptr) {
            problem(i,
                    fmt::format(
                        "'{}': a thruster lit by touch fires a bat hinged to the track, and {} has no hinge "
                        "to the track",
                        name, node.body));
        }
        if (known_[i].broken) return;

        const bodies::BodySpec& b = pieces_.bodies[*body];
        ThrusterSpec t;
        t.body = *body;
        t.piece = b.piece;
        std::tie(t.point, t.direction) = in_body(b, *nodes_[i].placement);
        t.force = node.force;
        t.burn = node.burn;
        t.timer = known_[i].timer;
        t.hit = node.hit;
        if (by_touch) {
            // The bat turns about its hinge the way the thrust pushes it.
            const Vec3 axis = hinge->first.axis;
            const Fixed torque = axis.dot((t.point - hinge->first.anchor).cross(t.direction));
            const Fixed angle = torque < Fixed(0.0) ? -*node.throw_angle : *node.throw_angle;
            t.touch = Touch{*node.touch, *node.throw_angle, hinge->first.anchor, axis * angle};
        }
        pieces_.features.thrusters.push_back(t);
    }

    void add(std::size_t i, const PoolNode& node) {
        const std::string& name = nodes_[i].name;
        const bool timed = known_[i].timer.has_value();
        // The repeat period in ticks; 0 when the pool's timer does not repeat
        // (a period is never 0).
        const std::uint64_t every = timed ? pieces_.features.timers[*known_[i].timer].every.value_or(0) : 0;
        std::optional<track::Obb> park;
        if (node.park_trigger) park = trigger_box(i, *node.park_trigger);
        if (!timed && !node.turret) {
            problem(i, fmt::format("'{}': a pool needs a `when_` or a turret to fire it", name));
        }
        if (node.prefill > 0 && every == 0) {
            problem(i, fmt::format("'{}': `pool_prefill` needs `when_every_secs` to space its rounds", name));
        }
        const std::optional<std::size_t> piece = piece_named(node.piece);
        if (!piece) {
            problem(i, fmt::format("'{}': `pool_piece` {} is no piece of the track", name, node.piece));
            return;
        }
        const bodies::PieceSpec& spec = pieces_.pieces[*piece];
        if (spec.release)
            problem(i, fmt::format("'{}': its piece {} must have no release of its own", name, node.piece));
        const std::size_t count = spec.bodies.size();
        if (count % node.round_bodies != 0) {
            problem(i, fmt::format("'{}': its piece has {} bodies, no whole number of rounds of {}", name,
                                   count, node.round_bodies));
        }
        const std::uint64_t rounds = count / node.round_bodies;
        if (node.prefill > rounds) {
            problem(i, fmt::format("'{}': `pool_prefill` {} is more than its {} rounds", name, node.prefill,
                                   rounds));
        }
        const auto round_of = [&](std::size_t body) {
            return (body - spec.bodies.first) / node.round_bodies;
        };
        for (std::size_t j = spec.joints.first; j < spec.joints.end; ++j) {
            const bodies::JointSpec& joint = pieces_.joints[j];
            if (!joint.b || round_of(*joint.b) != round_of(joint.a)) {
                problem(i, fmt::format(
                               "'{}': joint '{}' of its piece holds a round to something else, but a round "
                               "flies free",
                               name, *joint.name));
                break;
            }
        }
        if (known_[i].broken) return;

        const track::Placement& muzzle = *nodes_[i].placement;
        PoolSpec p;
        p.piece = *piece;
        p.position = muzzle.position;
        p.orientation = muzzle.orientation;
        p.speed = node.speed;
        if (every != 0) p.spacing = node.speed * Fixed(static_cast<double>(every)) / Fixed(200.0);
        p.life = node.life;
        p.timer = known_[i].timer;
        p.park = park;
        p.prefill = node.prefill;
        p.round_bodies = node.round_bodies;
        p.reuse_parked = node.reuse_parked;
        p.turret = node.turret;
        for (std::size_t b = spec.bodies.first; b < spec.bodies.end; ++b) {
            const std::size_t lead = spec.bodies.first + round_of(b) * node.round_bodies;
            const bodies::BodySpec& body = pieces_.bodies[b];
            p.rest.push_back({body.orientation, body.position - pieces_.bodies[lead].position});
        }
        pieces_.features.pools.push_back(std::move(p));
    }

    void add(std::size_t i, const ZoneNode& node) {
        ZoneSpec z;
        z.box = node.box;
        z.push = node.push;
        z.fade = node.fade;
        z.car = node.car;
        z.bodies = node.bodies;
        z.on = node.on;
        z.timer = known_[i].timer;
        const track::Obb& b = node.box;
        const auto reach = [&](Fixed a0, Fixed a1, Fixed a2) {
            return (a0.abs() * b.half0 + a1.abs() * b.half1) + a2.abs() * b.half2;
        };
        const Vec3 extent{reach(b.axis0.x, b.axis1.x, b.axis2.x), reach(b.axis0.y, b.axis1.y, b.axis2.y),
                          reach(b.axis0.z, b.axis1.z, b.axis2.z)};
        z.bounds_min = b.center - extent;
        z.bounds_max = b.center + extent;
        pieces_.features.zones.push_back(z);
    }

    void add(std::size_t i, const BreakNode& node) {
        const std::string& name = nodes_[i].name;
        const std::optional<std::size_t> joint = joint_named(node.joint);
        std::optional<std::size_t> piece;
        if (!joint) {
            problem(i, fmt::format("'{}': `break_joint` {} is no joint of the track", name, node.joint));
        } else {
            for (std::size_t p = 0; p < pieces_.pieces.size() && !piece; ++p) {
                if (pieces_.pieces[p].joints.contains(*joint)) piece = p;
            }
            if (!piece) problem(i, fmt::format("'{}': joint {} is in no piece", name, node.joint));
        }
        if (!known_[i].timer) problem(i, fmt::format("'{}': a break needs a `when_`", name));
        if (known_[i].broken) return;
        pieces_.features.breaks.push_back({*piece, *joint, *known_[i].timer});
    }

    std::span<const FeatureNode> nodes_;
    std::span<const Trigger> triggers_;
    bodies::Pieces& pieces_;
    std::vector<Known> known_;
    std::unordered_map<std::string, std::size_t> first_named_;
    std::vector<std::string> problems_;
};

}  // namespace

common::Result<std::vector<std::size_t>> dependency_order(std::span<const FeatureNode> nodes) {
    std::unordered_map<std::string_view, std::size_t> first_named;
    for (std::size_t i = 0; i < nodes.size(); ++i) first_named.try_emplace(nodes[i].name, i);

    std::vector<Mark> marks(nodes.size(), Mark::Unvisited);
    std::vector<std::size_t> order;
    order.reserve(nodes.size());
    std::vector<std::size_t> chain;
    // Each node waits for at most one other, so a depth-first visit is a walk
    // down one chain; walking it with a list keeps deep chains off the stack.
    for (std::size_t start = 0; start < nodes.size(); ++start) {
        chain.clear();
        std::optional<std::size_t> at = start;
        while (at) {
            const std::size_t i = *at;
            if (marks[i] == Mark::Visiting) {
                return common::fail(
                    fmt::format("'{}': its `when_after` goes round in a circle", nodes[i].name));
            }
            if (marks[i] == Mark::Done) break;
            marks[i] = Mark::Visiting;
            chain.push_back(i);
            at.reset();
            if (const auto& wanted = nodes[i].when.after) {
                if (const auto it = first_named.find(*wanted); it != first_named.end()) at = it->second;
            }
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            marks[*it] = Mark::Done;
            order.push_back(*it);
        }
    }
    return order;
}

std::vector<std::string> assemble(std::span<const FeatureNode> nodes, std::span<const Trigger> triggers,
                                  bodies::Pieces& pieces) {
    auto order = dependency_order(nodes);
    if (!order) return {order.error().message};
    return Assembly(nodes, triggers, pieces).run(*order);
}

}  // namespace game::sim::features
