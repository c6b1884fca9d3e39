#include "game/track/drive_hash.hpp"

#include <type_traits>
#include <variant>

#include "common/panic.hpp"
#include "game/sim/effect_kind.hpp"

namespace game::track {

namespace {

// Bytes gathered before they go to the digest in one piece.
constexpr std::size_t flush_at = std::size_t{1} << 16;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

void write_span(DriveHasher& h, const sim::EffectSpan& span) {
    switch (span.tag) {
        case sim::EffectSpan::Tag::ticks:
            h.text("ticks");
            h.integer(span.ticks);
            return;
        case sim::EffectSpan::Tag::until_reset:
            h.text("until reset");
            return;
        case sim::EffectSpan::Tag::not_given:
            h.text("built-in");
            return;
    }
    common::panic("an effect span is for some ticks, until a reset or not given");
}

void write_water(DriveHasher& h, const sim::WaterVolume& w) {
    h.vec3(w.center);
    h.vec3(w.axis_a);
    h.vec3(w.axis_b);
    h.number(w.half_a);
    h.number(w.half_height);
    h.number(w.half_b);
    h.text(w.round ? "round" : "box");
    const sim::Fixed zero(0.0);
    // -0.0 equals 0.0 here: still water has no flow, whatever its sign.
    if (!(w.flow.x == zero && w.flow.y == zero && w.flow.z == zero)) {
        h.text("flow");
        h.vec3(w.flow);
    }
}

void write_zone(DriveHasher& h, const sim::SurfaceZone& z) {
    h.box(z.box);
    if (z.kind == sim::SurfaceZone::Kind::Bumper) {
        h.text("bumper");
        return;
    }
    h.text(z.speed_index == 0 ? "conveyor" : "slow conveyor");
    h.vec3(z.direction);
}

void write_motion(DriveHasher& h, const sim::movers::Motion& motion) {
    using namespace sim::movers;
    std::visit(
        Overloaded{
            [](const Spin&) {},
            [&](const Shuttle& s) { h.number(s.travel); },
            [&](const Swing& s) { h.number(s.sweep); },
            [&](const Snap& s) { h.profile(s.profile); },
            [&](const Stamp& s) { h.profile(s.profile); },
            [&](const Cam& c) {
                h.text(c.slide ? "slide" : "turn");
                h.profile(c.profile);
            },
            [&](const Stream& s) { h.number(s.travel); },
            [&](const Roll& r) {
                h.number(r.travel);
                h.number(r.roll_radius);
            },
            [&](const Holder& o) {
                h.text(o.slide ? "slide" : "turn");
                h.number(o.open);
                h.integer(o.delay);
                h.integer(o.open_ticks);
            },
            [](const Carried&) { common::panic("a track file never holds a carried body as a mover"); },
        },
        motion);
}

void write_mover(DriveHasher& h, const sim::movers::MoverSpec& m) {
    if (std::holds_alternative<sim::movers::Carried>(m.motion)) {
        common::panic("a track file never holds a carried body as a mover");
    }
    h.vec3(m.pivot);
    h.vec3(m.axis);
    h.text(sim::movers::kind_word(m.motion));
    write_motion(h, m.motion);
    h.integer(m.period);
    h.integer(m.phase);
    h.triangles(m.triangles);
}

// The loose pieces and their features: only a track that has them writes
// anything here.
void write_pieces([[maybe_unused]] DriveHasher& h, const sim::bodies::Pieces& pieces) {
    const sim::features::Features& f = pieces.features;
    const bool any_features = !f.timers.empty() || !f.thrusters.empty() || !f.pools.empty() ||
                              !f.zones.empty() || !f.floats.empty() || !f.breaks.empty();
    if (pieces.pieces.empty() && !any_features) return;
    common::panic("the drive hash of loose pieces is not written yet");
}

}  // namespace

void DriveHasher::flush() {
    digest_.update(pending_);
    pending_.clear();
}

void DriveHasher::bytes(std::span<const std::uint8_t> raw) {
    pending_.insert(pending_.end(), raw.begin(), raw.end());
    if (pending_.size() >= flush_at) flush();
}

void DriveHasher::integer(std::uint64_t value) {
    std::uint8_t out[8];
    for (int i = 0; i < 8; ++i, value >>= 8) out[i] = static_cast<std::uint8_t>(value & 0xff);
    bytes(out);
}

void DriveHasher::number(sim::Fixed value) {
    integer(value.to_bits());
}

void DriveHasher::vec3(sim::Vec3 v) {
    number(v.x);
    number(v.y);
    number(v.z);
}

void DriveHasher::text(std::string_view value) {
    integer(value.size());
    label(value);
}

void DriveHasher::label(std::string_view word) {
    bytes({reinterpret_cast<const std::uint8_t*>(word.data()), word.size()});
}

void DriveHasher::box(const Obb& b) {
    vec3(b.center);
    vec3(b.axis0);
    vec3(b.axis1);
    vec3(b.axis2);
    number(b.half0);
    number(b.half1);
    number(b.half2);
}

void DriveHasher::triangles(std::span<const SurfacedTriangle> list) {
    integer(list.size());
    for (const SurfacedTriangle& t : list) {
        vec3(t.a);
        vec3(t.b);
        vec3(t.c);
        text(surface_name(t.surface));
    }
}

void DriveHasher::profile(const sim::movers::Profile& p) {
    using sim::movers::StageKind;
    if (p.count > sim::movers::max_stages) common::panic("a motion profile holds at most 16 stages");
    integer(p.count);
    for (std::size_t i = 0; i < p.count; ++i) {
        const sim::movers::Stage& s = p.stages[i];
        text(sim::movers::stage_word(s.kind));
        integer(s.ticks);
        if (s.kind != StageKind::Hold) number(s.target);
        if (s.kind == StageKind::Shake) number(s.size);
        integer(s.kind == StageKind::Shake ? s.cycles : 0);
    }
}

DriveHash DriveHasher::finish() {
    flush();
    return digest_.finish();
}

DriveHash DriveHasher::of(const Gathered& content) {
    const Builder& b = content.builder;
    DriveHasher h;
    h.text("velarkin drive hash 2");

    h.text("triangles");
    h.triangles(b.triangles);

    h.text("starts");
    h.integer(b.starts.size());
    for (const StartMarker& s : b.starts) {
        h.vec3(s.start.position);
        h.vec3(s.start.forward);
    }

    h.text("checkpoints");
    h.integer(b.gates.size());
    for (const GateMarker& g : b.gates) {
        h.integer(g.number);
        h.text(g.letter ? std::string_view(&*g.letter, 1) : std::string_view());
        h.box(g.box);
    }

    h.text("finish");
    h.integer(b.finishes.size());
    for (const Obb& f : b.finishes) h.box(f);

    h.text("effects");
    h.integer(b.effect_zones.size());
    for (const EffectZone& e : b.effect_zones) {
        h.text(sim::name_of(e.kind));
        h.box(e.box);
        write_span(h, e.span);
    }

    h.text("water");
    h.integer(b.water.size());
    for (const sim::WaterVolume& w : b.water) write_water(h, w);

    h.text("zones");
    h.integer(b.surface_zones.size());
    for (const sim::SurfaceZone& z : b.surface_zones) write_zone(h, z);

    if (!b.air_zones.empty()) {
        h.text("air");
        h.integer(b.air_zones.size());
        for (const sim::AirZone& a : b.air_zones) {
            h.box(a.box);
            h.vec3(a.wind);
        }
    }

    h.text("movers");
    h.integer(b.movers.size());
    for (const sim::movers::MoverSpec& m : b.movers) write_mover(h, m);

    write_pieces(h, b.pieces);
    return h.finish();
}

}  // namespace game::track
