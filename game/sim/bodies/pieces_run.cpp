#include "game/sim/bodies/pieces_run.hpp"

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/sim/bodies/links.hpp"
#include "game/sim/debug_form.hpp"
#include "game/sim/features/start.hpp"

namespace game::sim::bodies {

namespace {

constexpr Fixed top_speed{500.0};  // m/s, and rad/s for the spin

void check_range(const Range& range, std::size_t size, std::string_view what) {
    if (range.first > range.end || range.end > size) {
        common::panic(fmt::format("a piece's {} range {} to {} lies outside the track's {} {}", what,
                                  range.first, range.end, size, what));
    }
}

const PieceSpec& checked_piece(const Pieces& pieces, std::size_t index) {
    if (index >= pieces.pieces.size()) {
        common::panic(fmt::format("index out of bounds: the len is {} but the index is {}",
                                  pieces.pieces.size(), index));
    }
    const PieceSpec& spec = pieces.pieces[index];
    check_range(spec.bodies, pieces.bodies.size(), "bodies");
    check_range(spec.joints, pieces.joints.size(), "joints");
    return spec;
}

BodyState initial_body(const BodySpec& spec) {
    BodyState s;
    s.position = spec.position;
    s.orientation = spec.orientation;
    return s;
}

JointRun initial_joint(const JointSpec& spec) {
    JointRun j;
    if (const auto* rope = std::get_if<RopeSpec>(&spec.kind)) j.length = rope->length;
    return j;
}

bool is_finite(Vec3 v) {
    return v.x.is_finite() && v.y.is_finite() && v.z.is_finite();
}

bool is_finite(Quat q) {
    return q.x.is_finite() && q.y.is_finite() && q.z.is_finite() && q.w.is_finite();
}

std::optional<std::string> body_insanity(const BodyState& b, std::size_t body, std::size_t piece) {
    if (!is_finite(b.position) || !is_finite(b.velocity) || !is_finite(b.angular_velocity) ||
        !is_finite(b.orientation)) {
        return fmt::format("body {} of piece {} is not a number: {}", body, piece, debug_text(b));
    }
    if (b.velocity.length() > top_speed || b.angular_velocity.length() > top_speed) {
        return fmt::format("body {} of piece {} moves impossibly fast: {}", body, piece, debug_text(b));
    }
    return std::nullopt;
}

// The piece exactly as a reset would leave it.
bool pristine(const Pieces& pieces, const PieceSpec& spec, const PieceRun& run) {
    if (run.awake || run.released || run.held != spec.held) return false;
    const std::size_t bodies = std::min(spec.bodies.size(), run.bodies.size());
    for (std::size_t i = 0; i < bodies; ++i) {
        if (run.bodies[i] != initial_body(pieces.bodies[spec.bodies.first + i])) return false;
    }
    const std::size_t joints = std::min(spec.joints.size(), run.joints.size());
    for (std::size_t j = 0; j < joints; ++j) {
        if (run.joints[j] != initial_joint(pieces.joints[spec.joints.first + j])) return false;
    }
    std::size_t k = 0;
    bool same = true;
    links::ropes(pieces, spec, run.bodies, [&](const LinkState& point) {
        if (!same) return;
        if (k >= run.links.size() || run.links[k] != point) same = false;
        ++k;
    });
    return same && k == run.links.size();
}

}  // namespace

PieceRun initial_piece(const Pieces& pieces, std::size_t index) {
    const PieceSpec& spec = checked_piece(pieces, index);
    PieceRun run;
    run.bodies.reserve(spec.bodies.size());
    for (std::size_t i = spec.bodies.first; i < spec.bodies.end; ++i)
        run.bodies.push_back(initial_body(pieces.bodies[i]));
    run.joints.reserve(spec.joints.size());
    for (std::size_t j = spec.joints.first; j < spec.joints.end; ++j)
        run.joints.push_back(initial_joint(pieces.joints[j]));
    links::ropes(pieces, spec, run.bodies, [&](const LinkState& point) { run.links.push_back(point); });
    run.held = spec.held;
    std::tie(run.bounds_min, run.bounds_max) = piece_bounds(pieces, spec, run.bodies);
    return run;
}

std::pair<Vec3, Vec3> piece_bounds(const Pieces& pieces, const PieceSpec& spec,
                                   std::span<const BodyState> bodies) {
    Vec3 lo{far_bound, far_bound, far_bound};
    Vec3 hi{-far_bound, -far_bound, -far_bound};
    const std::size_t count = std::min(spec.bodies.size(), bodies.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Fixed r = pieces.bodies.at(spec.bodies.first + i).polytope.radius;
        const Vec3 p = bodies[i].position;
        lo = {lo.x.min(p.x - r), lo.y.min(p.y - r), lo.z.min(p.z - r)};
        hi = {hi.x.max(p.x + r), hi.y.max(p.y + r), hi.z.max(p.z + r)};
    }
    return {lo, hi};
}

void wake(Shared<PieceRun>& piece) {
    PieceRun& run = piece.make_unique();
    run.awake = true;
    run.quiet_ticks = 0;
    for (BodyState& b : run.bodies) {
        b.asleep = false;
        b.quiet = 0;
    }
}

void release(const std::vector<PieceSpec>& specs, std::vector<Shared<PieceRun>>& pieces, std::uint64_t tick) {
    if (tick < countdown_ticks) return;
    const std::uint64_t t = tick - countdown_ticks;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const std::optional<Release>& rule = specs[i].release;
        if (!rule) continue;
        if (i >= pieces.size()) {
            common::panic(
                fmt::format("index out of bounds: the len is {} but the index is {}", pieces.size(), i));
        }
        if (pieces[i]->released) continue;
        // Map times are bounded at load, far below the point where this sum
        // could overflow; the check stays plain.
        if (t < common::checked_add(rule->at, rule->delay, "a piece's release time overflows")) continue;
        PieceRun& run = pieces[i].make_unique();
        run.held = false;
        run.awake = true;
        run.released = true;
        run.quiet_ticks = 0;
        for (BodyState& b : run.bodies) {
            b.asleep = false;
            b.quiet = 0;
        }
    }
}

PiecesRun PiecesRun::at_start(const Pieces& pieces) {
    PiecesRun run;
    run.pieces.reserve(pieces.pieces.size());
    for (std::size_t i = 0; i < pieces.pieces.size(); ++i) run.pieces.emplace_back(initial_piece(pieces, i));
    run.features = Shared<features::FeaturesRun>(features::FeaturesRun::make(pieces));
    features::start(pieces, run);
    return run;
}

std::optional<std::string> PiecesRun::insanity() const {
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const PieceRun& piece = *pieces[p];
        for (std::size_t b = 0; b < piece.bodies.size(); ++b) {
            if (auto problem = body_insanity(piece.bodies[b], b, p)) return problem;
        }
        for (std::size_t k = 0; k < piece.links.size(); ++k) {
            const LinkState& point = piece.links[k];
            if (is_finite(point.position) && is_finite(point.velocity)) continue;
            return fmt::format("piece {}: {}", p,
                               fmt::format("rope point {} is not a number: {}", k, debug_text(point)));
        }
    }
    return std::nullopt;
}

void PiecesRun::poses_into(std::vector<BodyPose>& out) const {
    out.clear();
    for (const Shared<PieceRun>& piece : pieces) {
        for (const BodyState& b : piece->bodies) out.emplace_back(b.position, b.orientation);
    }
}

void PiecesRun::reset(const Pieces& description) {
    const std::size_t count = std::min(pieces.size(), description.pieces.size());
    for (std::size_t i = 0; i < count; ++i) {
        const PieceSpec& spec = checked_piece(description, i);
        if (pristine(description, spec, *pieces[i])) continue;
        PieceRun& run = pieces[i].make_unique();
        const std::size_t bodies = std::min(spec.bodies.size(), run.bodies.size());
        for (std::size_t b = 0; b < bodies; ++b)
            run.bodies[b] = initial_body(description.bodies[spec.bodies.first + b]);
        const std::size_t joints = std::min(spec.joints.size(), run.joints.size());
        for (std::size_t j = 0; j < joints; ++j)
            run.joints[j] = initial_joint(description.joints[spec.joints.first + j]);
        std::size_t k = 0;
        links::ropes(description, spec, run.bodies, [&](const LinkState& point) {
            if (k < run.links.size()) run.links[k] = point;
            ++k;
        });
        run.awake = false;
        run.released = false;
        run.held = spec.held;
        run.quiet_ticks = 0;
        std::tie(run.bounds_min, run.bounds_max) = piece_bounds(description, spec, run.bodies);
    }
    features::start(description, *this);
}

void debug_fields(DebugForm& f, const BodyState& s) {
    f.record("BodyState")
        .field("position", s.position)
        .field("orientation", s.orientation)
        .field("velocity", s.velocity)
        .field("angular_velocity", s.angular_velocity)
        .field("lost", s.lost)
        .field("asleep", s.asleep)
        .field("on_track", s.on_track)
        .field("quiet", s.quiet)
        .end();
}

void debug_fields(DebugForm& f, const LinkState& s) {
    f.record("LinkState").field("position", s.position).field("velocity", s.velocity).end();
}

}  // namespace game::sim::bodies
