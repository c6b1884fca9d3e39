#include "game/track/drive_hash.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

#include "common/panic.hpp"
#include "game/sim/bodies/materials.hpp"
#include "game/sim/effects/effect_kind.hpp"
#include "game/sim/features/box_hash.hpp"

namespace game::track {

namespace {

// Bytes gathered before they go to the digest in one piece.
constexpr std::size_t flush_at = std::size_t{1} << 16;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out: clang 16 does not yet deduce an aggregate's arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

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

constexpr std::uint64_t absent_index = ~std::uint64_t{0};
constexpr sim::Fixed absent_limit(2147483648.0);

void write_index(DriveHasher& h, const std::optional<std::size_t>& index) {
    h.integer(index ? *index : absent_index);
}

void write_ticks(DriveHasher& h, const std::optional<std::uint64_t>& ticks) {
    h.integer(ticks ? *ticks : absent_index);
}

// An optional box of the features: its fifteen numbers, or the label "none".
void write_optional_box(DriveHasher& h, const std::optional<Obb>& box) {
    std::vector<std::uint8_t> bytes;
    sim::features::append_box_bytes(bytes, box);
    h.bytes(bytes);
}

// Every material past the first nine is written as iron.
std::string_view material_word(sim::bodies::Material m) {
    const auto i = static_cast<std::size_t>(m);
    return i < sim::bodies::materials.size() ? sim::bodies::materials[i].word : "iron";
}

void write_body(DriveHasher& h, const sim::bodies::BodySpec& body) {
    using sim::bodies::BodyShape;
    h.number(body.mass);
    switch (body.shape) {
        case BodyShape::Box:
            h.vec3({body.dims[0], body.dims[1], body.dims[2]});
            break;
        case BodyShape::Cylinder:
            h.number(body.dims[0]);
            h.number(body.dims[1]);
            h.integer(body.sides);
            break;
        case BodyShape::Sphere:
            h.text("sphere");
            h.number(body.dims[0]);
            break;
        case BodyShape::Bat:
            h.text("bat");
            for (const sim::Fixed d : body.dims) h.number(d);
            h.integer(body.sides);
            break;
    }
    h.number(body.inv_mass);
    h.text(material_word(body.material));
    h.vec3(body.position);
    h.number(body.orientation.x);
    h.number(body.orientation.y);
    h.number(body.orientation.z);
    h.number(body.orientation.w);
}

void write_limits(DriveHasher& h, const std::optional<sim::bodies::Limits>& limits) {
    h.number(limits ? limits->least : -absent_limit);
    h.number(limits ? limits->greatest : absent_limit);
}

void write_spring(DriveHasher& h, const std::optional<sim::bodies::Spring>& spring) {
    const sim::Fixed zero(0.0);
    h.number(spring ? spring->stiffness : zero);
    h.number(spring ? spring->rest : zero);
    h.number(spring ? spring->damping : zero);
}

void write_frame(DriveHasher& h, const sim::bodies::JointFrame& f) {
    h.vec3(f.anchor);
    h.vec3(f.axis);
    h.vec3(f.zero);
}

void write_joint(DriveHasher& h, const sim::bodies::JointSpec& joint) {
    using namespace sim::bodies;
    h.integer(joint.a);
    if (joint.b) {
        h.integer(*joint.b);
    } else {
        h.text("track");
    }
    write_frame(h, joint.first);
    write_frame(h, joint.second);
    std::visit(Overloaded{
                   [&](const HingeSpec& hinge) {
                       h.text("hinge");
                       write_limits(h, hinge.limits);
                       write_spring(h, hinge.spring);
                       h.number(hinge.motor ? hinge.motor->speed : sim::Fixed(0.0));
                       h.number(hinge.motor ? hinge.motor->torque : sim::Fixed(0.0));
                       h.number(hinge.damping);
                   },
                   [&](const SliderSpec& slider) {
                       h.text("slider");
                       write_limits(h, slider.limits);
                       write_spring(h, slider.spring);
                       h.number(slider.damping);
                   },
                   [&](const RopeSpec& rope) {
                       h.text("rope");
                       h.number(rope.length);
                       h.number(rope.stiffness);
                       h.number(rope.damping);
                       if (rope.winch) {
                           h.number(rope.winch->speed);
                           h.number(rope.winch->shortest);
                           h.number(rope.winch->longest);
                           h.number(rope.winch->force);
                       } else {
                           h.text("no winch");
                       }
                       if (rope.links) {
                           h.text("links");
                           h.integer(rope.links->count);
                           h.number(rope.links->mass);
                           h.number(rope.links->drag);
                           h.number(rope.links->thickness);
                           h.text(rope.links->look == RopeLook::Chain ? "chain" : "rope");
                       }
                   },
                   [&](const FixedJoint&) { h.text("fixed"); },
               },
               joint.kind);
    h.number(joint.breaks_hit ? *joint.breaks_hit : absent_limit);
    h.number(joint.breaks_tire ? *joint.breaks_tire : absent_limit);
    h.number(joint.breaks_tire_above);
}

void write_piece(DriveHasher& h, const sim::bodies::PieceSpec& piece) {
    h.text(piece.name ? std::string_view(*piece.name) : std::string_view());
    h.integer(piece.bodies.first);
    h.integer(piece.bodies.end);
    h.integer(piece.joints.first);
    h.integer(piece.joints.end);
    if (piece.release) {
        h.text("no zone");
        h.integer(piece.release->at);
        h.text("no body zone");
        h.integer(piece.release->delay);
    } else {
        h.text("free");
    }
}

void write_timer(DriveHasher& h, const sim::features::TimerSpec& t) {
    h.label("none");  // where a trigger of the car once stood
    write_optional_box(h, t.trigger);
    write_ticks(h, t.at);
    if (t.after) {
        const std::uint64_t second_kind =
            t.after->kind == sim::features::After::Kind::Timer ? 4294967296u : 0u;
        h.integer(t.after->index + second_kind);
    } else {
        h.label("none");
    }
    h.integer(t.delay);
    write_ticks(h, t.every);
}

void write_thruster(DriveHasher& h, const sim::features::ThrusterSpec& t) {
    h.integer(t.body);
    h.vec3(t.point);
    h.vec3(t.direction);
    h.number(t.force);
    h.integer(t.burn);
    write_index(h, t.timer);
    h.number(t.hit ? *t.hit : absent_limit);
    if (t.touch) {
        h.label("touch");
        h.integer(t.touch->ticks);
        h.number(t.touch->throw_angle);
    }
}

void write_pool(DriveHasher& h, const sim::features::PoolSpec& p) {
    h.integer(p.piece);
    h.vec3(p.position);
    h.number(p.orientation.x);
    h.number(p.orientation.y);
    h.number(p.orientation.z);
    h.number(p.orientation.w);
    h.number(p.speed);
    h.number(p.spacing);
    write_ticks(h, p.life);
    write_index(h, p.timer);
    write_optional_box(h, p.park);
    h.integer(p.prefill);
    h.integer(p.round_bodies);
    h.label(p.reuse_parked ? "reuse parked" : "reuse oldest");
    if (!p.turret) {
        h.label("none");
        return;
    }
    const sim::features::TurretSpec& t = *p.turret;
    h.number(t.turn_sin);
    h.number(t.turn_cos);
    h.number(t.cone_cos);
    h.number(t.aim_cos);
    h.integer(t.reload);
    h.number(t.range);
    h.number(t.ahead);
    h.number(t.reach);
    h.number(t.lift);
    h.label("onto road");
    h.integer(t.ahead_every);
    h.number(t.ahead_secs);
    h.number(t.lob_over);
    h.number(t.ahead_turn);
    h.integer(t.ahead_steps);
    h.number(t.road_slope_cos);
    h.number(t.road_search);
    h.number(t.road_lift);
}

void write_push_zone(DriveHasher& h, const sim::features::ZoneSpec& z) {
    h.box(z.box);
    h.vec3(z.push);
    h.number(z.fade);
    h.label(z.car && z.bodies ? "car and bodies" : (z.car ? "car" : "bodies"));
    write_ticks(h, z.on);
    write_index(h, z.timer);
}

template <class T, class Write>
void write_list(DriveHasher& h, const std::vector<T>& list, Write write) {
    h.integer(list.size());
    for (const T& item : list) write(h, item);
}

// The loose pieces and their features: only a track that has them writes
// anything here.
void write_pieces(DriveHasher& h, const sim::bodies::Pieces& pieces) {
    if (!pieces.pieces.empty()) {
        h.text("pieces");
        write_list(h, pieces.bodies, write_body);
        write_list(h, pieces.joints, write_joint);
        write_list(h, pieces.pieces, write_piece);
    }
    const sim::features::Features& f = pieces.features;
    if (f.timers.empty() && f.thrusters.empty() && f.pools.empty() && f.zones.empty() && f.floats.empty() &&
        f.breaks.empty()) {
        return;
    }
    h.text("features");
    write_list(h, f.timers, write_timer);
    write_list(h, f.thrusters, write_thruster);
    write_list(h, f.pools, write_pool);
    write_list(h, f.zones, write_push_zone);
    h.integer(0);  // eight zero bytes
    if (!f.floats.empty()) {
        write_list(h, f.floats, [](DriveHasher& w, const sim::bodies::Float& fl) {
            w.number(fl.volume);
            w.number(fl.area);
        });
    }
    write_list(h, f.breaks, [](DriveHasher& w, const sim::features::BreakSpec& b) {
        w.integer(b.joint);
        w.integer(b.timer);
    });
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
    // A triangle's bytes are laid out whole and handed over at once: the nine
    // coordinates, then the surface's name as a text, exactly as vec3 and
    // text write them one by one.
    const auto put = [](std::uint8_t* out, std::uint64_t value) {
        for (int i = 0; i < 8; ++i, value >>= 8) out[i] = static_cast<std::uint8_t>(value & 0xff);
    };
    constexpr std::size_t longest_name = 32;
    std::array<std::uint8_t, 10 * 8 + longest_name> one{};
    for (const SurfacedTriangle& t : list) {
        const std::string_view name = surface_name(t.surface);
        if (name.size() > longest_name) common::panic("a surface's name is longer than any surface has");
        std::uint8_t* at = one.data();
        for (const sim::Vec3* v : {&t.a, &t.b, &t.c}) {
            put(at, v->x.to_bits());
            put(at + 8, v->y.to_bits());
            put(at + 16, v->z.to_bits());
            at += 24;
        }
        put(at, name.size());
        at += 8;
        std::copy(name.begin(), name.end(), at);
        at += name.size();
        bytes({one.data(), static_cast<std::size_t>(at - one.data())});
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
