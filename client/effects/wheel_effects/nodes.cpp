#include "client/effects/wheel_effects/nodes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/geometric.hpp>

#include "client/effects/wheel_effects/drawn_math.hpp"
#include "client/effects/wheel_effects/textures.hpp"
#include "client/scene/env_probes.hpp"
#include "client/scene/linear_light.hpp"
#include "client/scene/map_render.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::effects::wheel_effects {

namespace ks = kelvane_impl::scene;
namespace buffer = kelvane_impl::scene::mesh::buffer;
using kelvane_impl::scene::mesh::surface::SurfaceData;
using kelvane_impl::scene::mesh::surface::SurfaceResource;

namespace nodes_detail {

// round(v) limited to 0..255 (NaN is 0); halves round up, as std::round
// does for the values that reach here. Selects rather than branches: the
// values of a list follow no pattern a branch predictor could learn.
[[gnu::always_inline]] inline std::uint8_t byte_of(float v) {
    const float low = v > 0.0f ? v : 0.0f;
    const float c = low < 255.0f ? low : 255.0f;
    return static_cast<std::uint8_t>(c + 0.5f);
}

// Writes every field of the slot in place: building a particle on the
// stack and copying it in stalls on the copy, and the slot still holds
// last frame's particle.
[[gnu::always_inline]] inline void put(EngineParticle& p, glm::vec3 pos, float size, float rotation,
                                       std::array<std::uint8_t, 4> c) {
    p.position = pos;
    p.velocity = glm::vec3(0.0f);
    p.size = size;
    p.size_modifier = 0.0f;
    p.initial_lifetime = 2.0f;
    p.rotation_speed = 0.0f;
    p.rotation = rotation;
    p.color = {c[0], c[1], c[2], c[3]};
    p.alive = true;
    p.emitter_index = 0;
    p.lifetime = 0.0f;
    p.sqr_distance_to_camera = 0.0f;
}

// Particles are worked out sixteen at a time: a block's values are first
// gathered into rows of their own, which the vector loops read, and each
// block's shown particles are then written to the list. The list functions
// are built twice, for the x86-64 baseline and for processors with 256-bit
// vectors (picked at load); both make the same operations in the same order
// on every lane (nothing is fused or regrouped) and give the same bits.
constexpr std::size_t lanes = 16;
using Row = std::array<float, lanes>;

// One block as the frame shows it.
struct ShownBlock {
    Row x, y, z, size, rotation;
    std::array<std::uint8_t, lanes> r, g, b, a;
    std::array<bool, lanes> shown;
};

// What the lanes past a list's end are filled with: a particle whose
// values divide by nothing of zero.
template <typename P>
const P& filler() {
    static const P p = [] {
        P q;
        if constexpr (requires { q.life; }) q.life = 1.0f;
        if constexpr (requires { q.grow_secs; }) q.grow_secs = 1.0f;
        return q;
    }();
    return p;
}

// The frame's moment and the node's origin, alike for every particle.
struct Moment {
    float lag;
    glm::vec3 origin;
};

// What a block gathers of every particle that moves: age, position and
// velocity.
struct Motion {
    Row age, px, py, pz, vx, vy, vz;

    template <typename P>
    void gather(const P& p, std::size_t i) {
        age[i] = p.age;
        px[i] = p.pos.x;
        py[i] = p.pos.y;
        pz[i] = p.pos.z;
        vx[i] = p.vel.x;
        vy[i] = p.vel.y;
        vz[i] = p.vel.z;
    }

    // Shown once born at the frame's moment; placed back by the lag,
    // relative to the origin.
    [[gnu::always_inline]] void place(const Moment& m, ShownBlock& out) const {
        for (std::size_t i = 0; i < lanes; ++i) {
            out.shown[i] = !(age[i] < m.lag);
            out.x[i] = (px[i] - m.lag * vx[i]) - m.origin.x;
            out.y[i] = (py[i] - m.lag * vy[i]) - m.origin.y;
            out.z[i] = (pz[i] - m.lag * vz[i]) - m.origin.z;
        }
    }
};

// Writes the shown particles of a block from slot n on; the slot after the
// last written.
// std::clamp(v, 0, 1) as two selects in a row, which become vector code;
// the same value for every input, not-a-number and -0 included.
[[gnu::always_inline]] inline float unit_clamp(float v) {
    const float low = v < 0.0f ? 0.0f : v;
    return 1.0f < low ? 1.0f : low;
}

[[gnu::always_inline]] inline std::size_t put_shown(const ShownBlock& s, std::size_t count,
                                                    EngineParticle* out, std::size_t n) {
    for (std::size_t i = 0; i < count; ++i)
        if (s.shown[i])
            put(out[n++], {s.x[i], s.y[i], s.z[i]}, s.size[i], s.rotation[i],
                {s.r[i], s.g[i], s.b[i], s.a[i]});
    return n;
}

// A row of values rounded to bytes.
[[gnu::always_inline]] inline void bytes_of(const Row& v, std::array<std::uint8_t, lanes>& out) {
    for (std::size_t i = 0; i < lanes; ++i) out[i] = byte_of(v[i]);
}

[[gnu::target_clones("avx2", "default")]] std::size_t shown_puffs(const Puff* puffs, std::size_t total,
                                                                  Moment m, EngineParticle* out) {
    std::size_t n = 0;
    for (std::size_t first = 0; first < total; first += lanes) {
        const std::size_t count = std::min(lanes, total - first);
        Motion motion;
        Row life, radius, grow, grow_secs, angle, spin, opacity, alpha;
        ShownBlock s;
        for (std::size_t i = 0; i < lanes; ++i) {
            const Puff& p = i < count ? puffs[first + i] : filler<Puff>();
            motion.gather(p, i);
            life[i] = p.life;
            radius[i] = p.radius;
            grow[i] = p.grow;
            grow_secs[i] = p.grow_secs;
            angle[i] = p.angle;
            spin[i] = p.spin;
            opacity[i] = p.opacity;
            s.r[i] = p.color[0];
            s.g[i] = p.color[1];
            s.b[i] = p.color[2];
        }
        motion.place(m, s);
        for (std::size_t i = 0; i < lanes; ++i) {
            const float age = motion.age[i];
            const float d = age - m.lag;
            // At 0.12 s or older the quotient is at least 1 and clamps to it.
            const float q = d / 0.12f;
            const float clamped = unit_clamp(q);
            const float g = d >= 0.12f ? 1.0f : clamped;
            const float fade_in = (3.0f - 2.0f * g) * g * g;
            const float rest = 1.0f - d / life[i];
            const float left = 0.0f < rest ? rest : 0.0f;
            const float fade_out = left * std::sqrt(left);  // left^1.5
            alpha[i] = fade_out * fade_in * opacity[i] * 255.0f;
            // The size at the latest tick's age, not the frame's.
            s.size[i] = radius[i] + grow[i] * (1.0f - drawn_math::exp(-age / grow_secs[i]));
            s.rotation[i] = angle[i] + d * spin[i];
        }
        bytes_of(alpha, s.a);
        n = put_shown(s, count, out, n);
    }
    return n;
}

// What the sparks' streaks are seen from.
struct SparkView {
    glm::vec3 eye, right, up, look, car_vel;
    float exposure;  // s, the longest streak's time
};

[[gnu::target_clones("avx2", "default")]] std::size_t shown_sparks(const Spark* sparks, std::size_t total,
                                                                   const SparkView& v, Moment m,
                                                                   EngineParticle* out) {
    std::size_t n = 0;
    // The unit vector from the eye toward a point, the look direction when
    // the point is at the eye.
    // The look direction is held in values of its own: read through the
    // reference on one side of a choice only, it would keep the loop from
    // vector code.
    const glm::vec3 look = v.look;
    const auto toward = [look](float x, float y, float z, float& ux, float& uy, float& uz) {
        const float len = std::sqrt(x * x + y * y + z * z);
        const bool far = len > 1e-4f;
        ux = far ? x / len : look.x;
        uy = far ? y / len : look.y;
        uz = far ? z / len : look.z;
    };
    for (std::size_t first = 0; first < total; first += lanes) {
        const std::size_t count = std::min(lanes, total - first);
        Motion motion;
        Row life, cooled, heat;
        ShownBlock s;
        for (std::size_t i = 0; i < lanes; ++i) {
            const Spark& p = i < count ? sparks[first + i] : filler<Spark>();
            motion.gather(p, i);
            life[i] = p.life;
            cooled[i] = p.cooled;
        }
        for (std::size_t i = 0; i < lanes; ++i) {
            s.shown[i] = !(motion.age[i] < m.lag);
            const float d = motion.age[i] - m.lag;
            const float h = cooled[i] + (1.0f - cooled[i]) * d / life[i];
            heat[i] = unit_clamp(h);
            // The streak: head at the frame's moment, tail where the spark
            // was an exposure earlier, seen against the car's motion.
            const float hx = motion.px[i] - m.lag * motion.vx[i];
            const float hy = motion.py[i] - m.lag * motion.vy[i];
            const float hz = motion.pz[i] - m.lag * motion.vz[i];
            const float longest = d < 0.0025f ? 0.0025f : d;
            const float e = longest < v.exposure ? longest : v.exposure;
            const float tx = hx - e * (motion.vx[i] - v.car_vel.x);
            const float ty = hy - e * (motion.vy[i] - v.car_vel.y);
            const float tz = hz - e * (motion.vz[i] - v.car_vel.z);
            const float mx = (hx + tx) * 0.5f, my = (hy + ty) * 0.5f, mz = (hz + tz) * 0.5f;
            float ahx, ahy, ahz, atx, aty, atz;
            toward(hx - v.eye.x, hy - v.eye.y, hz - v.eye.z, ahx, ahy, ahz);
            toward(tx - v.eye.x, ty - v.eye.y, tz - v.eye.z, atx, aty, atz);
            const float dx = ahx - atx, dy = ahy - aty, dz = ahz - atz;
            const float cx = mx - v.eye.x, cy = my - v.eye.y, cz = mz - v.eye.z;
            const float spread =
                0.5f * std::sqrt(dx * dx + dy * dy + dz * dz) * std::sqrt(cx * cx + cy * cy + cz * cz);
            s.size[i] = 0.002f < spread ? spread : 0.002f;
            s.rotation[i] = drawn_math::atan2(dx * v.up.x + dy * v.up.y + dz * v.up.z,
                                              dx * v.right.x + dy * v.right.y + dz * v.right.z);
            s.x[i] = mx - m.origin.x;
            s.y[i] = my - m.origin.y;
            s.z[i] = mz - m.origin.z;
        }
        // The ramp's segment is picked by branches, one spark at a time.
        for (std::size_t i = 0; i < count; ++i) {
            const std::array<std::uint8_t, 4> c = spark_colour(heat[i]);
            s.r[i] = c[0];
            s.g[i] = c[1];
            s.b[i] = c[2];
            s.a[i] = c[3];
        }
        n = put_shown(s, count, out, n);
    }
    return n;
}

// Sizes the list to at most n slots without clearing it first: a steady
// frame reuses last frame's slots and constructs none.
void room_for(std::vector<EngineParticle>& out, std::size_t n) {
    if (out.size() != n) out.resize(n);
}

template <typename F>
bool with_material(const MaterialResource& material, F change) {
    auto guard = material.untyped.lock();
    if (!guard->state.is_ok()) return false;
    auto* m = dynamic_cast<kelvane_material::Material*>(guard->state.data());
    if (m == nullptr) return false;
    change(*m);
    return true;
}

MaterialResource embed(kelvane_material::Material material) {
    return MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(std::move(material)));
}

bool same_pose(const std::optional<CarrierPose>& a, const std::optional<CarrierPose>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->position != b->position) return false;
    const glm::quat& p = a->rotation;
    const glm::quat& q = b->rotation;
    const bool equal = p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w;
    const bool negated = p.x == -q.x && p.y == -q.y && p.z == -q.z && p.w == -q.w;
    return equal || negated;
}

std::vector<MarkVertex> placed(const std::vector<MarkVertex>& vertices,
                               const std::optional<CarrierPose>& pose) {
    std::vector<MarkVertex> out = vertices;
    if (!pose) return out;
    for (MarkVertex& v : out) {
        v.position = pose->rotation * v.position + pose->position;
        v.normal = pose->rotation * v.normal;
        v.edge = pose->rotation * v.edge;
    }
    return out;
}

buffer::VertexBuffer mark_buffer(const std::vector<MarkVertex>& vertices) {
    std::vector<std::uint8_t> bytes(vertices.size() * sizeof(MarkVertex));
    if (!bytes.empty()) std::memcpy(bytes.data(), vertices.data(), bytes.size());
    auto made = buffer::VertexBuffer::new_with_layout(MarkVertex::layout(), vertices.size(),
                                                      buffer::BytesStorage(std::move(bytes)));
    if (!made) common::panic("a mark vertex matches the mark layout");
    return std::move(*made);
}

void place(ks::graph::Graph& graph, NodeHandle handle, glm::vec3 at) {
    auto* node = graph.try_get_mut(handle);
    if (node == nullptr) common::panic("called `Result::unwrap()` on an `Err` value");
    auto& transform = node->base_mut().local_transform_mut();
    if (*transform.local_position() != at) transform.set_local_position(at);
}

}  // namespace nodes_detail

std::array<std::uint8_t, 4> spark_colour(float heat) {
    struct Stop {
        float heat;
        float r, g, b;
    };
    constexpr std::array<Stop, 5> stops{{{0.0f, 255, 238, 175},
                                         {0.15f, 255, 196, 80},
                                         {0.4f, 255, 125, 30},
                                         {0.7f, 215, 60, 14},
                                         {1.0f, 120, 20, 5}}};
    std::size_t k = heat <= 0.0f ? 0 : heat <= 0.15f ? 1 : heat <= 0.4f ? 2 : heat <= 0.7f ? 3 : 4;
    k = std::max<std::size_t>(k, 1);
    const Stop& a = stops[k - 1];
    const Stop& b = stops[k];
    const float t = std::clamp((heat - a.heat) / std::max(b.heat - a.heat, 1e-6f), 0.0f, 1.0f);
    using nodes_detail::byte_of;
    const float fade = (1.0f - heat) * (1.0f - heat);
    return {byte_of(a.r + (b.r - a.r) * t), byte_of(a.g + (b.g - a.g) * t), byte_of(a.b + (b.b - a.b) * t),
            byte_of(fade * 255.0f)};
}

std::vector<kelvane_math::TriangleDefinition> chunk_triangles(std::size_t quads) {
    std::vector<kelvane_math::TriangleDefinition> out;
    out.reserve(quads * 2);
    for (std::size_t i = 0; i < quads; ++i) {
        const auto b = static_cast<std::uint32_t>(4 * i);
        out.push_back({{b, b + 1, b + 2}});
        out.push_back({{b, b + 2, b + 3}});
    }
    return out;
}

void puff_particles(const FxWorld& world, const FxView& view, glm::vec3 origin,
                    std::vector<EngineParticle>& out) {
    nodes_detail::room_for(out, world.puffs.size());
    out.resize(
        nodes_detail::shown_puffs(world.puffs.data(), world.puffs.size(), {view.lag, origin}, out.data()));
}

void bit_particles(const FxWorld& world, const FxView& view, glm::vec3 origin,
                   std::vector<EngineParticle>& out) {
    nodes_detail::room_for(out, world.bits.size());
    std::size_t n = 0;
    const float fade_s = std::max(world.tune.landed_fade, 0.001f);
    for (const Bit& b : world.bits) {
        if (b.age < view.lag) continue;
        const float fade =
            b.landed != 0 ? std::clamp(1.0f - (b.age - b.landed_at) / fade_s, 0.0f, 1.0f) : 1.0f;
        nodes_detail::put(
            out[n++], b.pos - view.lag * b.vel - origin, b.radius, b.angle,
            {b.color[0], b.color[1], b.color[2], nodes_detail::byte_of(fade * b.opacity * 255.0f)});
    }
    out.resize(n);
}

void spark_particles(const FxWorld& world, const FxView& view, glm::vec3 origin,
                     std::vector<EngineParticle>& out) {
    nodes_detail::room_for(out, world.sparks.size() + world.glows.size());
    const nodes_detail::SparkView seen{view.position,
                                       view.rotation * glm::vec3(1, 0, 0),
                                       view.rotation * glm::vec3(0, 1, 0),
                                       view.rotation * glm::vec3(0, 0, 1),
                                       world.car_vel,
                                       world.tune.spark_exposure};
    std::size_t n = nodes_detail::shown_sparks(world.sparks.data(), world.sparks.size(), seen,
                                               {view.lag, origin}, out.data());
    for (const Glow& g : world.glows) {
        if (g.on == 0) continue;
        const float a = std::clamp(world.tune.spark_contact_glow * g.strength * 0.25f, 0.0f, 1.0f);
        nodes_detail::put(out[n++], g.pos - view.lag * world.car_vel - origin,
                          0.5f * world.tune.spark_contact_size, 100.0f,
                          {255, 214, 150, nodes_detail::byte_of(a * 255.0f)});
    }
    out.resize(n);
}

WheelEffects WheelEffects::new_in(ks::Scene& scene, const Sun& sun, std::uint32_t tread_style) {
    using nodes_detail::embed;
    WheelEffects fx;
    const auto& options = *scene.rendering_options;
    const auto ambient_channel = scene::ambient_light;
    const glm::vec3 ambient{ambient_channel(options.ambient_lighting_color.r),
                            ambient_channel(options.ambient_lighting_color.g),
                            ambient_channel(options.ambient_lighting_color.b)};
    const scene::FogProperties fog = scene::FogProperties::of(options);
    const auto shader = load_shader(particle_shader_path);
    const auto& [cloud, chip] = shape_textures();
    const auto particle_material = [&](std::int32_t shape, const TextureResource& texture) {
        auto m = kelvane_material::Material::from_shader(shader);
        m.set_property("shape", shape);
        m.set_property("sunDirection", sun.direction);
        m.set_property("sunColor", sun.colour);
        m.set_property("ambientColor", ambient);
        fog.set_on(m);
        m.bind("shapeTexture", kelvane_material::MaterialResourceBinding(texture));
        return embed(std::move(m));
    };
    fx.puff_material = particle_material(0, cloud);
    fx.bit_material = particle_material(1, chip);
    fx.spark_material = particle_material(2, chip);
    {
        auto m = kelvane_material::Material::from_shader(load_shader(mark_shader_path));
        m.set_property("sunDirection", sun.direction);
        m.set_property("treadStyle", tread_style);
        fog.set_on(m);
        fx.mark_material = embed(std::move(m));
    }
    {
        auto m = kelvane_material::Material::from_shader(load_shader(rut_shader_path));
        m.set_property("sunDirection", sun.direction);
        m.set_property("treadStyle", tread_style);
        fx.rut_material = embed(std::move(m));
    }
    ks::graph::Graph& graph = scene.graph;
    fx.pivot = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("wheel_effects")).build(graph);
    const auto system = [&](std::string_view name, const MaterialResource& material) {
        // The particles sit metres behind the camera, far from the node's own
        // box: the node is never culled by it.
        const NodeHandle handle =
            ks::particle_system::ParticleSystemBuilder(
                ks::base::BaseBuilder().with_name(name).with_frustum_culling(false).with_cast_shadows(false))
                .with_material(material)
                .with_emitters({})
                .with_acceleration(glm::vec3(0.0f))
                .with_visible_distance(1'000'000.0f)
                .with_playing(false)
                .with_coordinate_system(ks::particle_system::CoordinateSystem::Local)
                .build(graph);
        graph.link_nodes(handle, fx.pivot);
        scene::env_probes::keep_out_of_captures(graph, handle);
        return handle;
    };
    fx.puff_node = system("wheel_puffs", fx.puff_material);
    fx.bit_node = system("wheel_bits", fx.bit_material);
    fx.spark_node = system("wheel_sparks", fx.spark_material);
    return fx;
}

void sync_chunks(ks::graph::Graph& graph, NodeHandle pivot, Marks& layer, std::deque<ChunkNode>& nodes,
                 const MaterialResource& material, ks::mesh::RenderPath path, std::string_view name,
                 const Carriers& carriers, std::uint32_t& uploads) {
    using namespace nodes_detail;
    const std::uint64_t oldest =
        layer.chunks.empty() ? std::numeric_limits<std::uint64_t>::max() : layer.chunks.front().id;
    for (auto it = nodes.begin(); it != nodes.end();) {
        if (it->chunk < oldest) {
            if (graph.is_valid_handle(it->node)) graph.remove_node(it->node);
            it = nodes.erase(it);
        } else {
            ++it;
        }
    }
    // Nodes are mostly made in the chunks' order, so the one after the last
    // match is tried before a search.
    std::size_t next = 0;
    for (MarkChunk& chunk : layer.chunks) {
        ChunkNode* shown = nullptr;
        if (next < nodes.size() && nodes[next].chunk == chunk.id) {
            shown = &nodes[next++];
        } else {
            for (std::size_t k = 0; k < nodes.size(); ++k)
                if (nodes[k].chunk == chunk.id) {
                    shown = &nodes[k];
                    next = k + 1;
                    break;
                }
        }
        std::optional<CarrierPose> pose;
        bool gone = false;
        if (chunk.carrier_kind == 1 || chunk.carrier_kind == 2) {
            const auto& list = chunk.carrier_kind == 1 ? carriers.movers : carriers.bodies;
            if (chunk.carrier_index >= list.size() ||
                !list[static_cast<std::size_t>(chunk.carrier_index)].present) {
                gone = true;
            } else {
                const auto& e = list[static_cast<std::size_t>(chunk.carrier_index)];
                pose = CarrierPose{e.rotation, e.position};
            }
        }
        if (gone) {
            if (shown != nullptr) {
                if (auto* node = graph.try_get_mut(shown->node)) node->base_mut().set_visibility(false);
                shown->pose.reset();
            }
            continue;
        }
        if (shown == nullptr) {
            if (chunk.vertices.empty()) continue;
            const std::vector<MarkVertex> vertices = placed(chunk.vertices, pose);
            auto data = std::make_unique<SurfaceData>(
                mark_buffer(vertices), buffer::TriangleBuffer(chunk_triangles(vertices.size() / 4)));
            auto surface = ks::mesh::surface::SurfaceBuilder(SurfaceResource::new_embedded(std::move(data)))
                               .with_material(material)
                               .build();
            std::vector<ks::mesh::surface::Surface> surfaces;
            surfaces.push_back(std::move(surface));
            // The vertices are world positions however the node stands: it is
            // never culled by its own box.
            const NodeHandle handle =
                ks::mesh::MeshBuilder(
                    ks::base::BaseBuilder().with_name(name).with_frustum_culling(false).with_cast_shadows(
                        false))
                    .with_surfaces(std::move(surfaces))
                    .with_render_path(path)
                    .build(graph);
            graph.link_nodes(handle, pivot);
            nodes.push_back({pose, chunk.id, handle});
            chunk.dirty = false;
            uploads += 1;
            continue;
        }
        if (!chunk.dirty && same_pose(pose, shown->pose)) continue;
        shown->pose = pose;
        auto* node = graph.try_get_mut(shown->node);
        if (node == nullptr) common::panic("called `Result::unwrap()` on an `Err` value");
        node->base_mut().set_visibility(!chunk.vertices.empty());
        auto* mesh = node->cast_mut<ks::mesh::Mesh>();
        if (mesh == nullptr || mesh->surfaces_mut().empty()) common::panic("a tyre mark node is a mesh");
        const SurfaceResource& resource = *mesh->surfaces_mut().front().data;
        {
            auto guard = resource.untyped.lock();
            auto* data = guard->state.is_ok() ? dynamic_cast<SurfaceData*>(guard->state.data()) : nullptr;
            if (data == nullptr) common::panic("lock timeout");
            const std::vector<MarkVertex> vertices = placed(chunk.vertices, pose);
            {
                const auto writer = data->vertex_buffer.modify();
                writer.clear();
                const std::span<const std::uint8_t> bytes(
                    reinterpret_cast<const std::uint8_t*>(vertices.data()),
                    vertices.size() * sizeof(MarkVertex));
                if (!writer.push_vertex_bytes(bytes, sizeof(MarkVertex)))
                    common::panic("a mark vertex matches the mark layout");
            }
            {
                const auto writer = data->geometry_buffer.modify();
                writer.clear();
                const auto triangles = chunk_triangles(vertices.size() / 4);
                writer.push_triangles(triangles);
            }
        }
        chunk.dirty = false;
        uploads += 1;
    }
}

void WheelEffects::sync(ks::Scene& scene, const FxView& view, const Carriers& carriers) {
    using namespace nodes_detail;
    const settings::look_tune::LookTune look = settings::look_tune::look();
    // Setting a property looks its name up in the material's table: done
    // only on the frames the values change.
    const std::array<float, 6> properties{view.fov / std::max(view.height, 1.0f),
                                          world.tune.spark_glow,
                                          world.tune.spark_pixels,
                                          look.particle_trail_fade,
                                          look.particle_trail_spacing,
                                          look.particle_trail_most};
    if (std::memcmp(properties.data(), particle_properties.data(), sizeof properties) != 0) {
        const auto set_all = [&](kelvane_material::Material& m) {
            m.set_property("pixelAngle", properties[0]);
            m.set_property("glow", properties[1]);
            m.set_property("sparkPixels", properties[2]);
            m.set_property("trailFade", properties[3]);
            m.set_property("trailSpacing", properties[4]);
            m.set_property("trailMost", properties[5]);
        };
        bool all_set = true;
        for (const MaterialResource* material : {&puff_material, &bit_material, &spark_material})
            if (!with_material(*material, set_all)) all_set = false;
        if (all_set) particle_properties = properties;
    }
    const glm::vec3 look_dir = view.rotation * glm::vec3(0, 0, 1);
    const glm::vec3 puff_origin = view.position - 2.0f * look_dir;
    const glm::vec3 bit_origin = view.position - 1.0f * look_dir;
    const glm::vec3 spark_origin = view.position - 3.0f * look_dir;
    ks::graph::Graph& graph = scene.graph;
    // Each list is refilled in the vector the node drew last frame, so a
    // steady frame allocates nothing.
    const auto fill = [&](NodeHandle handle, glm::vec3 origin, auto make) {
        place(graph, handle, origin);
        auto* system = graph.try_get_mut(handle)->cast_mut<ks::particle_system::ParticleSystem>();
        if (system == nullptr) common::panic("a wheel effect node is a particle system");
        std::vector<EngineParticle> list = std::move(system->particles);
        make(world, view, origin, list);
        system->replace_particles(std::move(list));
    };
    fill(puff_node, puff_origin, puff_particles);
    fill(bit_node, bit_origin, bit_particles);
    fill(spark_node, spark_origin, spark_particles);
    sync_chunks(graph, pivot, world.marks, mark_nodes, mark_material, ks::mesh::RenderPath::Forward,
                "tyre_marks", carriers, uploads);
    for (const ChunkNode& n : mark_nodes) place(graph, n.node, view.position + 3000.0f * look_dir);
    sync_chunks(graph, pivot, world.ruts, rut_nodes, rut_material, ks::mesh::RenderPath::Deferred,
                "tyre_ruts", carriers, uploads);
}

void WheelEffects::remove(ks::Scene& scene) {
    if (scene.graph.is_valid_handle(pivot)) scene.graph.remove_node(pivot);
}

}  // namespace client::effects::wheel_effects
