#include "client/car/car_mesh/rim.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "client/car/car_mesh/names.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/wire/style/style_tables.hpp"

namespace client::car::car_mesh {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float tau = 2.0f * pi;
constexpr float wheel_depth = 0.105f;  // m, from the rim's face to its back

Band simple_band(std::vector<float> inner, std::vector<float> outer, float r0, float r1) {
    Band b;
    b.inner = std::move(inner);
    b.outer = std::move(outer);
    b.inner_radius = r0;
    b.outer_radius = r1;
    return b;
}

// Bands of one straight-ish spoke at the radii of `ts` (fractions of the
// span), each list the centre with the offsets `across` times half-width/r.
template <class Centre, class Width>
void spoke_of(SpokeLayout& out, float h, float span, std::initializer_list<float> ts, Centre centre,
              Width width, std::initializer_list<float> across) {
    std::vector<float> prev;
    float prev_r = 0.0f;
    bool first = true;
    for (const float t : ts) {
        const float r = h + t * span;
        const float a = width(t, r) / 2.0f / r;
        std::vector<float> list;
        for (const float k : across) list.push_back(centre(t, r) + k * a);
        if (!first) out.bands.push_back(simple_band(prev, list, prev_r, r));
        prev = std::move(list);
        prev_r = r;
        first = false;
    }
}

}  // namespace

RimStyle rim_style_named(std::string_view name) {
    const auto& names = game::wire::style::RIM_STYLES;
    if (const auto at = position_in(names, name)) return static_cast<RimStyle>(*at);
    common::panic(
        fmt::format("'{}' is not a rim style, the styles are {}", name, common::quoted_list(names)));
}

std::string_view rim_style_identifier(RimStyle style) {
    static constexpr std::array<std::string_view, 10> identifiers = {
        "Race", "ThinSparse", "Thin", "Thinner", "Fat", "Dish", "Twin", "Star", "Turbine", "Mesh"};
    return identifiers[static_cast<std::size_t>(style)];
}

namespace {

// The centre angle of spoke k of n.
float theta(int k, int n) {
    return static_cast<float>(k) * tau / static_cast<float>(n);
}

// Six trunks, each forking into two curved prongs towards the lip.
void race_spokes(SpokeLayout& out, float h, float o) {
    const float span = o - h;
    const float ra = h + 0.3f * span;
    for (int k = 0; k < 6; ++k) {
        const float c = theta(k, 6);
        const auto trunk = [&](float r) {
            const float a = (0.034f - 0.004f * (r - h) / (ra - h)) / 2.0f / r;
            return std::vector<float>{c - a, c - a / 2.0f, c, c + a / 2.0f, c + a};
        };
        const std::array<float, 4> radii = {h, h + (ra - h) / 3.0f, h + 2.0f * (ra - h) / 3.0f, ra};
        out.hubs.push_back(trunk(h));
        for (int j = 0; j < 3; ++j)
            out.bands.push_back(simple_band(trunk(radii[j]), trunk(radii[j + 1]), radii[j], radii[j + 1]));
        const float e = 0.0075f / ra;
        for (const float dir : {-1.0f, 1.0f}) {
            const auto prong = [&](float rho) {
                const float u = (rho - ra) / (o - ra);
                const float d = e + (1.0f - (1.0f - u) * (1.0f - u)) * (pi / 12.0f - e);
                const float centre = c + dir * d;
                const float a = (0.015f + 0.002f * u) / 2.0f / rho;
                return std::vector<float>{centre - a, centre, centre + a};
            };
            for (int j = 0; j < 8; ++j) {
                const float r0 = ra + static_cast<float>(j) * (o - ra) / 8.0f;
                const float r1 = ra + static_cast<float>(j + 1) * (o - ra) / 8.0f;
                out.bands.push_back(simple_band(prong(r0), prong(r1), r0, r1));
            }
        }
    }
}

// Straight thin spokes, `n` of them, narrowing towards the lip.
void thin_spokes(SpokeLayout& out, float h, float o, int n) {
    for (int k = 0; k < n; ++k) {
        const float c = theta(k, n);
        const float ai = 0.017f / 2.0f / h, ao = 0.012f / 2.0f / o;
        out.bands.push_back(simple_band({c - ai, c + ai}, {c - ao, c + ao}, h, o));
        out.hubs.push_back({c - ai, c + ai});
    }
}

void thinner_spokes(SpokeLayout& out, float h, float o) {
    const float span = o - h;
    for (int k = 0; k < 24; ++k) {
        const float c = theta(k, 24);
        out.hubs.push_back({c - 0.0095f / h, c + 0.0095f / h});
        spoke_of(
            out, h, span, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, [&](float, float) { return c; },
            [](float t, float) { return 2.0f * (0.003f + 0.0065f * std::pow(1.0f - t, 1.5f)); },
            {-1.0f, 1.0f});
    }
}

// Five spokes, widening (fat) or narrowing to points (star) towards the lip.
void five_spokes(SpokeLayout& out, float h, float o, bool fat) {
    const float span = o - h;
    for (int k = 0; k < 5; ++k) {
        const float c = theta(k, 5);
        const float root = (fat ? 0.025f : 0.039f) / h;
        out.hubs.push_back({c - root, c, c + root});
        spoke_of(
            out, h, span, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, [&](float, float) { return c; },
            [fat](float t, float) {
                return fat ? 0.05f + 0.04f * t * t : 0.012f + 0.066f * std::pow(1.0f - t, 1.6f);
            },
            {-1.0f, 0.0f, 1.0f});
    }
}

// Five pairs of spokes, parting towards the lip.
void twin_spokes(SpokeLayout& out, float h, float o) {
    const float span = o - h;
    const float m = h + span / 2.0f;
    const auto distance = [&](float r) {
        // 0.012 at the hub, 0.018 halfway, 0.024 at the lip.
        return 0.012f + 0.012f * (r - h) / span;
    };
    for (int i = 0; i < 5; ++i) {
        const float c = theta(i, 5);
        for (const float dir : {-1.0f, 1.0f}) {
            const auto list = [&](float r) {
                const float centre = c + dir * std::asin(distance(r) / r);
                return std::vector<float>{centre - 0.0065f / r, centre + 0.0065f / r};
            };
            out.bands.push_back(simple_band(list(h), list(m), h, m));
            out.bands.push_back(simple_band(list(m), list(o), m, o));
            out.hubs.push_back(list(h));
        }
    }
}

// Twelve blades sweeping round as they widen.
void turbine_spokes(SpokeLayout& out, float h, float o) {
    const float span = o - h;
    for (int k = 0; k < 12; ++k) {
        const float c = theta(k, 12);
        out.hubs.push_back({c - 0.015f / h, c, c + 0.015f / h});
        spoke_of(
            out, h, span, {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f},
            [&](float t, float) { return c + 0.55f * std::pow(t, 1.25f); },
            [](float t, float) { return 0.03f + 0.052f * t; }, {-1.0f, 0.0f, 1.0f});
    }
}

// Two layers of ten straight bars crossing each other, the back layer lifted.
void mesh_spokes(SpokeLayout& out, float h, float o) {
    const float span = o - h;
    for (const float dir : {1.0f, -1.0f}) {
        for (int k = 0; k < 10; ++k) {
            const float c = static_cast<float>(k) * pi / 5.0f;
            const float px = h * std::cos(c), py = h * std::sin(c);
            const float qx = o * std::cos(c + dir * pi / 5.0f), qy = o * std::sin(c + dir * pi / 5.0f);
            const float dx = qx - px, dy = qy - py;
            const auto angle = [&](float r) {
                const float a = dx * dx + dy * dy, b = px * dx + py * dy, cc = px * px + py * py - r * r;
                const float s = (-b + std::sqrt(std::max(b * b - a * cc, 0.0f))) / a;
                const float x = px + s * dx, y = py + s * dy;
                return c + std::atan2(px * y - py * x, px * x + py * y);
            };
            const std::size_t first = out.bands.size();
            spoke_of(
                out, h, span, {0.0f, 1.0f / 6, 2.0f / 6, 3.0f / 6, 4.0f / 6, 5.0f / 6, 1.0f},
                [&](float, float r) { return angle(r); }, [](float t, float) { return 0.011f - 0.002f * t; },
                {-1.0f, 1.0f});
            for (std::size_t b = first; b < out.bands.size(); ++b) {
                out.bands[b].lift = dir > 0 ? 0.0f : 0.01f;
                out.bands[b].thickness = 0.01f;
            }
            if (dir > 0) out.hubs.push_back({angle(h) - 0.0055f / h, angle(h) + 0.0055f / h});
        }
    }
}

}  // namespace

SpokeLayout spoke_bands(RimStyle style, float h, float o) {
    SpokeLayout out;
    switch (style) {
        case RimStyle::Race:
            race_spokes(out, h, o);
            break;
        case RimStyle::ThinSparse:
        case RimStyle::Thin:
            thin_spokes(out, h, o, style == RimStyle::Thin ? 18 : 9);
            break;
        case RimStyle::Thinner:
            thinner_spokes(out, h, o);
            break;
        case RimStyle::Fat:
        case RimStyle::Star:
            five_spokes(out, h, o, style == RimStyle::Fat);
            break;
        case RimStyle::Dish:
            break;
        case RimStyle::Twin:
            twin_spokes(out, h, o);
            break;
        case RimStyle::Turbine:
            turbine_spokes(out, h, o);
            break;
        case RimStyle::Mesh:
            mesh_spokes(out, h, o);
            break;
    }
    return out;
}

namespace {

struct Wheel {
    float q, p, h, w, s;
    float depth(float r) const { return 0.085f - 0.055f * (r - h) / (p - h); }
    float x(float r) const { return s * (w - depth(r)); }
    glm::vec3 cone_normal(float a) const {
        const float k = 0.055f / (p - h);
        return glm::normalize(glm::vec3{s, -k * std::cos(a), -k * std::sin(a)});
    }
};

glm::vec3 at(float x, float r, float a) {
    return {x, r * std::cos(a), r * std::sin(a)};
}

FaceCorner yz(glm::vec3 position, glm::vec3 normal) {
    return {position, normal, {position.y, position.z}};
}

struct OutlineEntry {
    float angle;
    bool open;
};

common::Result<std::vector<OutlineEntry>> hub_outline(RimStyle style, const SpokeLayout& layout) {
    std::vector<OutlineEntry> outline;
    if (layout.hubs.empty()) {
        for (int j = 0; j < 60; ++j) outline.push_back({static_cast<float>(j) * tau / 60.0f, false});
    } else {
        const std::size_t n = layout.hubs.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::vector<float>& root = layout.hubs[i];
            const float last = root.back();
            const float next = i + 1 < n ? layout.hubs[i + 1].front() : layout.hubs[0].front() + tau;
            if (next <= last) {
                return common::fail(fmt::format("the {} wheel's spokes {} and {} overlap at the hub",
                                                rim_style_identifier(style), i, (i + 1) % n));
            }
            for (std::size_t j = 0; j + 1 < root.size(); ++j) outline.push_back({root[j], false});
            const float gap = next - last;
            const int steps = std::max(static_cast<int>(std::ceil(gap / (pi / 30.0f))), 1);
            for (int j = 0; j < steps; ++j)
                outline.push_back({last + static_cast<float>(j) * gap / steps, true});
        }
    }
    outline.push_back({outline.front().angle + tau, false});
    return outline;
}

// The lip's face and back and the barrel inside the tyre.
void lip_and_barrel(MeshBuilder& face, MeshBuilder& back, const Wheel& wh) {
    const float s = wh.s, w = wh.w, p = wh.p, q = wh.q;
    for (int j = 0; j < 60; ++j) {
        const float a0 = static_cast<float>(j) * tau / 60.0f, a1 = static_cast<float>(j + 1) * tau / 60.0f;
        const glm::vec3 nf{s, 0.0f, 0.0f}, nb{-s, 0.0f, 0.0f};
        quad(face, {yz(at(s * w, p, a0), nf), yz(at(s * w, q, a0), nf), yz(at(s * w, q, a1), nf),
                    yz(at(s * w, p, a1), nf)});
        quad(back, {yz(at(-s * w, p, a0), nb), yz(at(-s * w, q, a0), nb), yz(at(-s * w, q, a1), nb),
                    yz(at(-s * w, p, a1), nb)});
        const auto inward = [](float a) { return glm::vec3{0.0f, -std::cos(a), -std::sin(a)}; };
        const auto lip = [&](float x, float a) {
            const glm::vec3 pos = at(x, p, a);
            return FaceCorner{pos, inward(a), {1.0555556f * pos.y, 1.0555556f * pos.z + 0.01f * pos.x}};
        };
        const float xi = s * (w - 0.03f);
        quad(face, {lip(s * w, a0), lip(xi, a0), lip(xi, a1), lip(s * w, a1)});
        const auto barrel = [&](float x, float a) { return FaceCorner{at(x, p, a), inward(a), {x, a * p}}; };
        quad(back, {barrel(-s * w, a0), barrel(xi, a0), barrel(xi, a1), barrel(-s * w, a1)});
    }
}

// One band of spokes: its front and rear faces on the cone, then its two
// side walls.
void spoke_band(MeshBuilder& face, MeshBuilder& back, const Wheel& wh, const Band& band) {
    const float s = wh.s;
    const std::size_t n = band.inner.size();
    const float x_in = wh.x(band.inner_radius) - s * band.lift;
    const float x_out = wh.x(band.outer_radius) - s * band.lift;
    const float t = s * band.thickness;
    for (std::size_t i = 1; i < n; ++i) {
        const std::array<std::pair<float, float>, 4> corners = {
            std::pair{band.inner_radius, band.inner.at(i - 1)},
            {band.inner_radius, band.inner.at(i)},
            {band.outer_radius, band.outer.at(i)},
            {band.outer_radius, band.outer.at(i - 1)}};
        std::array<FaceCorner, 4> front{}, rear{};
        for (std::size_t c = 0; c < 4; ++c) {
            const float x = c < 2 ? x_in : x_out;
            const auto [r, a] = corners[c];
            front[c] = yz(at(x, r, a), wh.cone_normal(a));
            rear[c] = yz(at(x - t, r, a), -wh.cone_normal(a));
        }
        quad(face, front);
        quad(back, rear);
    }
    for (const bool last : {false, true}) {
        const float ai = last ? band.inner.at(n - 1) : band.inner.at(0);
        const float ao = last ? band.outer.at(n - 1) : band.outer.at(0);
        const glm::vec3 pi_ = at(0.0f, band.inner_radius, ai), po = at(0.0f, band.outer_radius, ao);
        const glm::vec3 edge = po - pi_;
        glm::vec3 n_ = glm::normalize(glm::vec3{0.0f, -edge.z, edge.y});
        const float m = (ai + ao) / 2.0f;
        const float d = glm::dot(n_, glm::vec3{0.0f, -std::sin(m), std::cos(m)});
        if ((last && d < 0.0f) || (!last && d > 0.0f)) n_ = -n_;
        const auto corner = [&](float x, glm::vec3 pt) {
            const glm::vec3 pos{x, pt.y, pt.z};
            return FaceCorner{pos, n_, {x, std::hypot(pt.y, pt.z)}};
        };
        quad(back, {corner(x_in, pi_), corner(x_out, po), corner(x_out - t, po), corner(x_in - t, pi_)});
    }
}

// The dish: a solid cone in two rings.
void dish(MeshBuilder& face, MeshBuilder& back, const Wheel& wh) {
    const float s = wh.s, p = wh.p, h = wh.h;
    const std::array<float, 3> radii = {h, h + (p - h) / 2.0f, p};
    for (int ring = 0; ring < 2; ++ring) {
        for (int j = 0; j < 60; ++j) {
            const float a0 = static_cast<float>(j) * tau / 60.0f,
                        a1 = static_cast<float>(j + 1) * tau / 60.0f;
            const float r0 = radii[ring], r1 = radii[ring + 1];
            const std::array<std::pair<float, float>, 4> corners = {
                std::pair{r0, a0}, {r1, a0}, {r1, a1}, {r0, a1}};
            std::array<FaceCorner, 4> front{}, rear{};
            for (std::size_t c = 0; c < 4; ++c) {
                const auto [r, a] = corners[c];
                front[c] = yz(at(wh.x(r), r, a), wh.cone_normal(a));
                rear[c] = yz(at(wh.x(r) - 0.02f * s, r, a), -wh.cone_normal(a));
            }
            quad(face, front);
            quad(back, rear);
        }
    }
}

// The hub around the nut, its back disc and its edge between spokes.
void hub(MeshBuilder& face, MeshBuilder& back, const Wheel& wh, const std::vector<OutlineEntry>& outline) {
    const float s = wh.s, h = wh.h;
    const float xh = s * (wh.w - 0.085f);
    const float xb = xh - 0.02f * s;
    const auto nut_edge = [](float a) {
        float m = std::fmod(a, pi / 3.0f);
        if (m < 0.0f) m += pi / 3.0f;
        return 0.029444864f / std::cos(m - pi / 6.0f);
    };
    for (std::size_t e = 0; e + 1 < outline.size(); ++e) {
        const auto [alpha, open] = outline[e];
        const float beta = outline[e + 1].angle;
        const glm::vec3 nf{s, 0.0f, 0.0f}, nb{-s, 0.0f, 0.0f};
        quad(face, {yz(at(xh, nut_edge(alpha), alpha), nf), yz(at(xh, h, alpha), nf), yz(at(xh, h, beta), nf),
                    yz(at(xh, nut_edge(beta), beta), nf)});
        triangle_facing(back, {FaceCorner{{xb, 0.0f, 0.0f}, nb, {0.0f, 0.0f}}, yz(at(xb, h, alpha), nb),
                               yz(at(xb, h, beta), nb)});
        if (open) {
            const auto edge = [&](float x, float a) {
                return FaceCorner{at(x, h, a), {0.0f, std::cos(a), std::sin(a)}, {x, h * a}};
            };
            quad(back, {edge(xb, alpha), edge(xh, alpha), edge(xh, beta), edge(xb, beta)});
        }
    }
}

// The six-sided nut standing out of the hub.
void hub_nut(MeshBuilder& nut, const Wheel& wh) {
    const float s = wh.s;
    const float xh = s * (wh.w - 0.085f);
    const float nb_ = xh - 0.004f * s, nt = xh + 0.028f * s;
    for (int i = 1; i <= 6; ++i) {
        const float a0 = static_cast<float>(i - 1) * pi / 3.0f, a1 = static_cast<float>(i) * pi / 3.0f;
        const float mid = a0 + pi / 6.0f;
        const glm::vec3 n{0.0f, std::cos(mid), std::sin(mid)};
        const auto corner = [&](float x, float a) {
            const glm::vec3 pos = at(x, 0.034f, a);
            return FaceCorner{pos, n, {pos.y, pos.z + 0.01f * pos.x}};
        };
        quad(nut, {corner(nb_, a0), corner(nb_, a1), corner(nt, a1), corner(nt, a0)});
        const glm::vec3 top{s, 0.0f, 0.0f};
        triangle_facing(nut, {FaceCorner{{nt, 0.0f, 0.0f}, top, {0.0f, 0.0f}}, yz(at(nt, 0.034f, a0), top),
                              yz(at(nt, 0.034f, a1), top)});
    }
}

}  // namespace

common::Result<void> try_wheel_faces(RimStyle style, MeshBuilder& face, MeshBuilder& nut, MeshBuilder& back,
                                     float radius, float half_width, float side) {
    if (!(2.0f * half_width > wheel_depth)) {
        return common::fail(
            fmt::format("a tyre {} m wide cannot hold a wheel {} m deep", 2.0f * half_width, wheel_depth));
    }
    const float q = 0.72f * radius;
    const Wheel wh{q, 0.9f * q, 0.28f * radius, half_width, side};
    const SpokeLayout layout = spoke_bands(style, wh.h, wh.p);
    auto outline = hub_outline(style, layout);
    if (!outline) return std::unexpected(outline.error());

    lip_and_barrel(face, back, wh);
    for (const Band& band : layout.bands) spoke_band(face, back, wh, band);
    if (style == RimStyle::Dish) dish(face, back, wh);
    hub(face, back, wh, *outline);
    hub_nut(nut, wh);
    return {};
}

void wheel_faces(RimStyle style, MeshBuilder& face, MeshBuilder& nut, MeshBuilder& back, float radius,
                 float half_width, float side) {
    if (auto built = try_wheel_faces(style, face, nut, back, radius, half_width, side); !built) {
        common::panic(built.error().message);
    }
}

std::array<float, 64> rim_cover(RimStyle style, float radius) {
    std::array<float, 64> out{};
    out.fill(1.0f);
    if (style == RimStyle::Dish) return out;
    const float h = 0.28f * radius, p = 0.9f * 0.72f * radius;
    const SpokeLayout layout = spoke_bands(style, h, p);
    const auto wrap = [](float x) {
        float m = std::fmod(x + pi, tau);
        if (m < 0.0f) m += tau;
        return m - pi;
    };
    for (int k = 0; k < 64; ++k) {
        const float r = h + (static_cast<float>(k) + 0.5f) * (p - h) / 64.0f;
        if (r <= h || r >= p) continue;
        std::vector<std::pair<float, float>> intervals;
        for (const Band& b : layout.bands) {
            if (!(b.inner_radius <= r && r <= b.outer_radius)) continue;
            const float u = (r - b.inner_radius) / (b.outer_radius - b.inner_radius);
            const float f = b.inner.front() + u * wrap(b.outer.front() - b.inner.front());
            const float l = b.inner.back() + u * wrap(b.outer.back() - b.inner.back());
            const float e = wrap(l - f);
            intervals.push_back({std::min(f, f + e), std::abs(e)});
        }
        int covered = 0;
        for (int m = 0; m < 1440; ++m) {
            const float theta = (static_cast<float>(m) + 0.5f) * tau / 1440.0f;
            for (const auto& [start, length] : intervals) {
                float d = std::fmod(theta - start, tau);
                if (d < 0.0f) d += tau;
                if (d <= length) {
                    ++covered;
                    break;
                }
            }
        }
        out[static_cast<std::size_t>(k)] = static_cast<float>(covered) / 1440.0f;
    }
    return out;
}

void spin_rim(kelvane_material::Material& material, std::int8_t kind, const std::array<float, 64>& cover,
              float rim_radius) {
    material.set_property("rimSpin", glm::vec4{0.0f, 0.0f, static_cast<float>(kind), rim_radius});
    std::vector<glm::vec4> packed(16);
    for (std::size_t i = 0; i < 16; ++i) {
        packed[i] = {cover[4 * i], cover[4 * i + 1], cover[4 * i + 2], cover[4 * i + 3]};
    }
    material.set_property("rimCover", std::move(packed));
    const float r = rim_radius;
    material.set_property("rimCoverSpan",
                          glm::vec3{0.3888889f, 0.9f, 0.055f / (0.9f * r - 0.28f * r / 0.72f)});
}

}  // namespace client::car::car_mesh
