#include "client/effects/bumpers/nodes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "client/effects/bumpers/meshes.hpp"
#include "client/effects/bumpers/rail.hpp"
#include "client/effects/bumpers/words.hpp"
#include "client/scene/linear_light.hpp"
#include "client/scene/map_render.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::effects::bumpers {

namespace ks = kelvane_impl::scene;
using scene::map_batch::CutBand;

namespace {

constexpr float circle = 6.2831855f;

// Red, green and blue spread more than 0.08 apart.
bool saturated(const std::array<std::uint8_t, 4>& c) {
    const float r = c[0] / 255.0f, g = c[1] / 255.0f, b = c[2] / 255.0f;
    return std::max({r, g, b}) - std::min({r, g, b}) > 0.08f;
}

// NaN never wins.
float least(float a, float b) {
    return b < a || std::isnan(a) ? b : a;
}
float most(float a, float b) {
    return b > a || std::isnan(a) ? b : a;
}

template <class F>
void change(const kelvane_material::MaterialResource& resource, F&& with) {
    auto guard = resource.untyped.lock();
    auto* m = guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data()) : nullptr;
    if (m == nullptr) common::panic("a shader material is embedded");
    with(*m);
}

struct BandLight {
    glm::vec3 led;
    float circumference;
    float height;
    float mode;
    float lamps;
};

kelvane_material::MaterialResource band_material(const BandLight& light, const SharedLooks& looks) {
    auto material = scene::map_render::shader_material("bumper");
    change(material, [&](kelvane_material::Material& m) {
        m.set_property("mode", light.mode);
        m.set_property("litColor", light.led);
        m.set_property("glow", stock_glow);
        m.set_property("idle", stock_idle);
        m.set_property("circumference", light.circumference);
        m.set_property("bandHeight", light.height);
        m.set_property("rows", 18.0f);
        m.set_property("copies", 3.0f);
        m.set_property("lamps", light.lamps);
        m.bind("text", kelvane_material::MaterialResourceBinding(looks.text));
    });
    return material;
}

// A pop bumper's measures from the bands its post cut out, heights from
// its foot: the lit body between lit_lo and lit_hi, the ring up to the
// cap, the dome above; and its colours.
struct BumperShape {
    float bottom = 0.0f, h = 0.0f, r = 0.0f;
    float lit_lo = 0.0f, lit_hi = 0.0f, cap = 0.0f, ring = 0.0f;
    std::array<std::uint8_t, 4> led{};
    kelvane_core::color::Color base_colour, cap_colour, dome_colour;
};

// None when the bands leave nothing to draw.
std::optional<BumperShape> bumper_shape(const std::vector<CutBand>& bands) {
    BumperShape out;
    float bottom = std::numeric_limits<float>::quiet_NaN(), top = bottom, r = 0.0f;
    for (const CutBand& b : bands) {
        bottom = least(bottom, b.low);
        top = most(top, b.high);
        r = most(r, b.radius);
    }
    const float h = top - bottom;
    if (bands.empty() || !(h >= 0.1f) || !(r >= 0.1f)) return std::nullopt;
    out.bottom = bottom;
    out.h = h;
    out.r = r;

    const CutBand* lit = largest_band(bands, glows);
    out.lit_lo = lit ? lit->low - bottom : 0.32f * h;
    out.lit_hi = lit ? lit->high - bottom : 0.68f * h;
    const float lit_hi = out.lit_hi;

    const CutBand* base = &bands.front();
    for (const CutBand& b : bands)
        if (b.low < base->low) base = &b;
    const CutBand* top_band = nullptr;
    for (const CutBand& b : bands)
        if (!glows(b) && (top_band == nullptr || b.high >= top_band->high)) top_band = &b;
    if (top_band == nullptr) top_band = base;

    const float top_start = top_band->low - bottom;
    out.cap = lit_hi + 0.02f < top_start ? top_start : lit_hi + 0.6f * (h - lit_hi);
    out.ring = out.cap - lit_hi;
    const CutBand* cap_band = largest_band(bands, [&](const CutBand& b) {
        return !glows(b) && b.low - bottom > lit_hi - 0.05f && saturated(b.colour);
    });

    out.led = lit ? lit->colour : std::array<std::uint8_t, 4>{255, 40, 40, 255};
    out.base_colour = rgba(base->colour);
    out.cap_colour = rgba(cap_band ? cap_band->colour : out.led);
    out.dome_colour = rgba(top_band->colour);
    out.dome_colour.a = 255;
    return out;
}

// A pivot of the bumper's name under `parent`.
NodeHandle bumper_pivot(ks::graph::Graph& graph, NodeHandle parent, std::string name,
                        const ks::transform::Transform& placed) {
    const NodeHandle pivot =
        ks::pivot::PivotBuilder(
            ks::base::BaseBuilder().with_name(std::move(name)).with_local_transform(placed))
            .build(graph);
    if (!graph.is_valid_handle(pivot)) common::panic("a new pivot is in the graph");
    graph.link_nodes(pivot, parent);
    return pivot;
}

std::vector<ks::mesh::surface::Surface> surfaces_of(auto... made) {
    std::vector<ks::mesh::surface::Surface> list;
    (list.push_back(std::move(made)), ...);
    return list;
}

// The cap's sizes: the ring's radius, the dome's height and where the cap sits up the post.
struct CapSize {
    float radius = 0.0f;
    float dome = 0.0f;
    float at = 0.0f;
};

// A pop bumper's cap over its lit band: the ring lit with `ring_look` and
// the dome over it, under a pivot of their own that the bumper's pop moves.
NodeHandle add_cap(ks::graph::Graph& graph, NodeHandle pivot, std::size_t n, const BumperShape& k, CapSize size,
                   const kelvane_material::MaterialResource& ring_look, const SharedLooks& looks) {
    const float R = size.radius, ring = k.ring;
    const NodeHandle cap_pivot =
        bumper_pivot(graph, pivot, fmt::format("bumper_{}_cap", n),
                     ks::transform::TransformBuilder().with_local_position({0.0f, size.at, 0.0f}).build());
    add_mesh(graph, cap_pivot, fmt::format("bumper_{}_ring", n),
             surfaces_of(make_surface(band(false, R, 0.0f, ring), ring_look),
                         make_surface(band(false, R, 0.0f, ring), looks.shadow_caster)),
             true);
    add_mesh(graph, cap_pivot, fmt::format("bumper_{}_dome", n),
             surfaces_of(make_surface(dome(R, ring, size.dome), plain_material(k.dome_colour, looks.flat_90)),
                         make_surface(disc(R, 0.0f), plain_material(k.cap_colour, looks.flat_90))),
             false);
    return cap_pivot;
}

std::optional<Drawn> pop_bumper(ks::graph::Graph& graph, NodeHandle parent, std::size_t n,
                                const BumperPost& p, const scene::map_batch::PostCut& cut,
                                const SharedLooks& looks, std::string_view track) {
    const std::optional<BumperShape> shape = bumper_shape(cut.bands);
    if (!shape) {
        common::log::error(log_target,
                           "track '{}': bumper {} has a round zone with nothing drawn in it, so it is left "
                           "undrawn",
                           track, n);
        return std::nullopt;
    }
    const BumperShape& k = *shape;
    const float r = k.r, lit_lo = k.lit_lo, lit_hi = k.lit_hi, ring = k.ring;

    // Local y along the post's up row, x along the next row.
    const glm::vec3 Y = p.axes[p.axis];
    const glm::vec3 X = p.axes[(p.axis + 1) % 3];
    const glm::vec3 Z = glm::normalize(glm::cross(X, Y));
    const glm::quat rotation = glm::quat_cast(glm::mat3(X, Y, Z));
    const glm::vec3 base_at = p.centre + k.bottom * Y;
    const NodeHandle pivot = bumper_pivot(
        graph, parent, fmt::format("bumper_{}", n),
        ks::transform::TransformBuilder().with_local_position(base_at).with_local_rotation(rotation).build());

    const float C = circle * r;
    const float lamps = std::max(std::round(C / 0.4f), 6.0f);
    const glm::vec3 led_light = linear(k.led);
    const auto A = band_material({led_light, C, lit_hi - lit_lo, 0.0f, lamps}, looks);
    const auto B = band_material({led_light, C + 0.09424778f, ring, 1.0f, lamps}, looks);

    const float R = r + 0.015f;
    const float D = std::max(k.h - k.cap, 0.01f);
    const NodeHandle skirt = add_mesh(
        graph, pivot, fmt::format("bumper_{}_skirt", n),
        surfaces_of(make_surface(band(true, r, 0.0f, lit_lo), plain_material(k.base_colour, looks.flat_230))),
        false);
    add_mesh(graph, pivot, fmt::format("bumper_{}_body", n),
             surfaces_of(make_surface(band(false, r, lit_lo, lit_hi), A),
                         make_surface(band(false, r, lit_lo, lit_hi), looks.shadow_caster)),
             true);
    add_mesh(graph, pivot, fmt::format("bumper_{}_underside", n),
             surfaces_of(make_surface(disc(r, lit_lo), plain_material(k.base_colour, looks.flat_230))),
             false);
    const NodeHandle cap_pivot = add_cap(graph, pivot, n, k, {R, D, lit_hi}, B, looks);

    Drawn drawn;
    drawn.lit = {A, B};
    drawn.shape = PopBumper{base_at, Y, lit_hi, skirt, cap_pivot};
    drawn.zone = p;
    return drawn;
}

}  // namespace

bool glows(const CutBand& band) {
    return glm::dot(band.emission, band.emission) > 0.0f;
}

const CutBand* largest_band(const std::vector<CutBand>& bands,
                            const std::function<bool(const CutBand&)>& keep) {
    const CutBand* best = nullptr;
    for (const CutBand& b : bands)
        if (keep(b) && (best == nullptr || b.area >= best->area)) best = &b;
    return best;
}

glm::vec3 linear(const std::array<std::uint8_t, 4>& colour) {
    glm::vec3 out;
    for (int i = 0; i < 3; ++i) out[i] = scene::linear_light(colour[i]);
    return out;
}

BumperNodes BumperNodes::build(ks::graph::Graph& graph, NodeHandle parent, std::span<const BumperPost> posts,
                               std::span<const scene::map_batch::PostCut> cuts, std::string_view track) {
    if (posts.size() != cuts.size())
        common::panic(
            fmt::format("track '{}': {} bumpers cut and {} measured", track, posts.size(), cuts.size()));
    Lettering lettering = words();
    SharedLooks looks{std::move(lettering.texture), lettering.width, flat_texture(230), flat_texture(90),
                      scene::map_render::shader_material("shadow_caster")};

    BumperNodes nodes;
    std::size_t walls = 0;
    for (std::size_t i = 0; i < posts.size(); ++i) {
        const std::size_t n = i + 1;
        std::optional<Drawn> drawn = posts[i].kind == BumperKind::Round
                                         ? pop_bumper(graph, parent, n, posts[i], cuts[i], looks, track)
                                         : rail(graph, parent, n, posts[i], cuts[i], looks, track);
        if (!drawn) continue;
        if (std::holds_alternative<Rail>(drawn->shape)) ++walls;
        nodes.drawn.push_back(std::move(*drawn));
    }
    if (!nodes.drawn.empty())
        common::log::info(
            log_target,
            "track '{}': {} pinball bumpers drawn as pop bumpers and {} bouncy rails as LED walls "
            "saying {}",
            track, nodes.drawn.size() - walls, walls, word);
    return nodes;
}

void light_bumpers(const BumperNodes& bumpers, const scene::map_render::ScreenLight& light) {
    for (const Drawn& bumper : bumpers.drawn)
        for (const auto& material : bumper.lit) light.give(material);
}

}  // namespace client::effects::bumpers
