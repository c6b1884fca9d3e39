// The shared building steps (boxes, quads, lathe bodies) and the aircraft:
// planes, the jet, the blimp with the towed banner, and helicopters.
#include "client/life/traffic.hpp"

#include <cmath>
#include <numbers>

namespace client::life::traffic {

namespace {

using colours::glass;
constexpr Rgba dark = colours::fittings;
constexpr Rgba blade = colours::blades;

}  // namespace

void Model::triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, Rgba colour, Paint paint, Motion motion) {
    facets.push_back(Facet{paint, motion, {a, b, c}, colour});
}

void Model::quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, Rgba colour, Paint paint, Motion motion) {
    triangle(a, b, c, colour, paint, motion);
    triangle(a, c, d, colour, paint, motion);
}

void Model::cuboid_part(glm::vec3 centre, glm::vec3 size, Rgba colour, Paint paint, Motion motion) {
    const glm::vec3 lo = centre - size * 0.5f;
    const glm::vec3 hi = centre + size * 0.5f;
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    const auto face = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        quad(a, b, c, d, colour, paint, motion);
    };
    face({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});  // +z
    face({x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0});  // −z
    face({x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1});  // +x
    face({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});  // −x
    face({x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0});  // +y
    face({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});  // −y
}

void lathe(Model& model, const Lathe& body, std::span<const Rgba> colour_of_segment) {
    const int m = body.segments;
    const auto point = [&](std::size_t k, int j) {
        const float theta = static_cast<float>(j) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(m);
        const glm::vec2 p = body.profile[k];
        return glm::vec3(p.y * std::cos(theta), body.centre_y + body.stretch * p.y * std::sin(theta), p.x);
    };
    constexpr float none = 0.000001f;
    for (std::size_t k = 0; k + 1 < body.profile.size(); ++k) {
        const float r0 = body.profile[k].y, r1 = body.profile[k + 1].y;
        for (int j = 0; j < m; ++j) {
            const Rgba colour = colour_of_segment[static_cast<std::size_t>(j) % colour_of_segment.size()];
            if (r0 <= none) {
                model.triangle(point(k, j), point(k + 1, j + 1), point(k + 1, j), colour);
            } else if (r1 <= none) {
                model.triangle(point(k, j), point(k, j + 1), point(k + 1, j + 1), colour);
            } else {
                model.triangle(point(k, j), point(k, j + 1), point(k + 1, j + 1), colour);
                model.triangle(point(k, j), point(k + 1, j + 1), point(k + 1, j), colour);
            }
        }
    }
}

void lathe(Model& model, const Lathe& body, Rgba colour) { lathe(model, body, std::span(&colour, 1)); }

Model plane(std::uint32_t livery, bool biplane) {
    struct Livery {
        Rgba body, wing, trim;
    };
    constexpr std::array<Livery, 4> liveries{{
        {rgb(0xd8342b), rgb(0xf1e6c8), rgb(0xf2c230)},
        {rgb(0xf2f3f1), rgb(0x2a57c4), rgb(0x2a57c4)},
        {rgb(0xf2c230), rgb(0x2a57c4), rgb(0x1c1d1f)},
        {rgb(0xd8342b), rgb(0xf2f3f1), rgb(0xd8342b)},
    }};
    const Livery& l = liveries[livery % liveries.size()];
    Model m;
    constexpr std::array<glm::vec2, 6> fuselage{
        {{-7.65f, 0.0f}, {-7.14f, 0.425f}, {-1.7f, 1.02f}, {1.7f, 1.105f}, {3.74f, 1.02f}, {4.25f, 0.595f}}};
    lathe(m, {fuselage, 6, 1.1f, 0.0f}, l.body);
    if (biplane) {
        m.cuboid_part({0, -0.68f, 1.02f}, {14.45f, 0.204f, 2.55f}, l.wing);
        m.cuboid_part({0, 2.38f, 1.53f}, {14.45f, 0.204f, 2.55f}, l.wing);
        for (const glm::vec3 at : {glm::vec3(-4.76f, 0.85f, 0.34f), glm::vec3(-4.76f, 0.85f, 2.21f),
                                   glm::vec3(4.76f, 0.85f, 0.34f), glm::vec3(4.76f, 0.85f, 2.21f)})
            m.cuboid_part(at, {0.136f, 3.06f, 0.136f}, l.trim);
        m.quad({-0.595f, 1.02f, -0.34f}, {0.595f, 1.02f, -0.34f}, {0.51f, 1.615f, -0.68f},
               {-0.51f, 1.615f, -0.68f}, glass);
    } else {
        m.cuboid_part({0, 1.275f, 0.85f}, {18.7f, 0.238f, 2.55f}, l.wing);
        m.cuboid_part({0, 0.595f, 1.02f}, {2.125f, 0.68f, 2.38f}, glass);
        const std::array<glm::vec3, 4> strut{
            {{-0.85f, -0.51f, 1.02f}, {-0.85f, -0.51f, 0.68f}, {-4.42f, 1.19f, 0.68f}, {-4.42f, 1.19f, 1.02f}}};
        m.quad(strut[0], strut[1], strut[2], strut[3], l.trim);
        m.quad(flip(strut[0]), flip(strut[1]), flip(strut[2]), flip(strut[3]), l.trim);
    }
    m.quad({0, 0.34f, -6.12f}, {0, 0.34f, -7.65f}, {0, 2.72f, -7.82f}, {0, 2.55f, -6.97f}, l.trim);
    m.cuboid_part({0, 0.255f, -6.97f}, {5.78f, 0.136f, 1.36f}, l.wing);
    m.cuboid_part({-1.36f, -1.53f, 1.7f}, {0.255f, 0.85f, 0.85f}, dark);
    m.cuboid_part({1.36f, -1.53f, 1.7f}, {0.255f, 0.85f, 0.85f}, dark);
    m.cuboid_part({0, 0, 4.42f}, {0.51f, 0.51f, 0.425f}, l.trim);
    m.cuboid_part({0, 0, 4.59f}, {0.306f, 3.91f, 0.085f}, blade, paint::Plain{},
                  motion::Spin{{0, 0, 4.42f}, {0, 0, 1}, 30.0f});
    return m;
}

Model jet() {
    constexpr Rgba skin = rgb(0xf1f2f0);
    constexpr Rgba grey = rgb(0xb9bec4);
    Model m;
    constexpr std::array<glm::vec2, 8> fuselage{{{-22.0f, 0.0f},
                                                 {-20.5806f, 0.851613f},
                                                 {-17.0323f, 1.84516f},
                                                 {-9.93548f, 2.12903f},
                                                 {14.1935f, 2.12903f},
                                                 {18.4516f, 1.70323f},
                                                 {20.9355f, 0.851613f},
                                                 {22.0f, 0.0f}}};
    lathe(m, {fuselage, 8, 1.0f, 0.0f}, skin);
    const std::array<glm::vec3, 4> wing{{{-1.7742f, -0.6387f, 4.2581f},
                                         {-21.2903f, -0.6387f, -4.9677f},
                                         {-21.2903f, -0.6387f, -7.0968f},
                                         {-1.7742f, -0.6387f, -2.8387f}}};
    const std::array<glm::vec3, 4> stabiliser{{{-0.7097f, 0.9935f, -16.3226f},
                                               {-7.4516f, 0.9935f, -20.5806f},
                                               {-7.4516f, 0.9935f, -22.0f},
                                               {-0.7097f, 0.9935f, -19.871f}}};
    for (const float side : {1.0f, -1.0f}) {
        const auto at = [&](glm::vec3 p) { return glm::vec3(side * p.x, p.y, p.z); };
        m.quad(at(wing[0]), at(wing[1]), at(wing[2]), at(wing[3]), grey);
        m.quad(at(stabiliser[0]), at(stabiliser[1]), at(stabiliser[2]), at(stabiliser[3]), grey);
        m.cuboid_part(at({-10.0f, -1.7032f, 1.4194f}), {2.129f, 2.129f, 4.9677f}, grey);
    }
    m.quad({0, 1.7032f, -14.1935f}, {0, 1.7032f, -21.6452f}, {0, 9.2258f, -22.3548f}, {0, 9.2258f, -19.1613f},
           grey);
    return m;
}

Model blimp() {
    constexpr float length = 62.0f;
    constexpr std::array<glm::vec2, 9> profile{{{-0.5f, 0.0f},
                                                {-0.46f, 0.045f},
                                                {-0.38f, 0.09f},
                                                {-0.2f, 0.125f},
                                                {0.05f, 0.135f},
                                                {0.28f, 0.12f},
                                                {0.4f, 0.09f},
                                                {0.47f, 0.05f},
                                                {0.5f, 0.0f}}};
    constexpr int m = 16;
    Model out;
    const auto point = [&](std::size_t k, int j) {
        const float theta = static_cast<float>(j) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(m);
        const float r = profile[k].y * length;
        return glm::vec3(r * std::cos(theta), r * std::sin(theta), profile[k].x * length);
    };
    for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
        for (int j = 0; j < m; ++j) {
            const std::array<glm::vec3, 4> q{point(k, j), point(k + 1, j), point(k + 1, j + 1), point(k, j + 1)};
            const glm::vec3 c = (q[0] + q[1] + q[2] + q[3]) * 0.25f;
            const float rho = std::sqrt(c.x * c.x + c.y * c.y);
            const bool round = rho > 0.000001f;
            const Rgba colour = round && c.y / rho < -0.8f ? rgb(0x9cf23a) : rgb(0xeeeeee);
            const bool flank = round && std::abs(c.x / rho) > 0.55f;
            const auto paint_of = [&](glm::vec3 a, glm::vec3 b, glm::vec3 d) -> Paint {
                if (!flank) return paint::Plain{};
                const auto uv = [](glm::vec3 p) {
                    const float z = p.x > 0.0f ? -p.z : p.z;
                    return glm::vec2((z + 18.6f) / 37.2f, 0.5f - p.y / 6.57975f);
                };
                return paint::Logo{{uv(a), uv(b), uv(d)}};
            };
            // P(k, j), P(k+1, j+1), P(k+1, j) then P(k, j), P(k, j+1), P(k+1, j+1).
            out.triangle(q[0], q[2], q[1], colour, paint_of(q[0], q[2], q[1]));
            out.triangle(q[0], q[3], q[2], colour, paint_of(q[0], q[3], q[2]));
        }
    }
    const std::array<glm::vec2, 4> directions{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    for (const glm::vec2 d : directions) {
        const auto at = [&](float out_by, float z) { return glm::vec3(d.x * out_by, d.y * out_by, z); };
        out.quad(at(3.72f, -27.28f), at(3.72f, -18.6f), at(9.92f, -24.8f), at(9.92f, -29.14f), rgb(0x2b2f2b));
        out.quad(at(9.92f, -29.14f), at(9.92f, -24.8f), at(10.72f, -24.49f), at(10.72f, -29.45f), rgb(0x9cf23a));
    }
    out.cuboid_part({0, -8.99f, 6.2f}, {3.1f, 1.86f, 9.92f}, rgb(0x2b2f2b));
    out.cuboid_part({-1.6f, -8.68f, 6.2f}, {0.1f, 0.744f, 8.68f}, glass);
    out.cuboid_part({1.6f, -8.68f, 6.2f}, {0.1f, 0.744f, 8.68f}, glass);
    for (const float x : {-3.72f, 3.72f}) {
        out.cuboid_part({x, -8.68f, 1.24f}, {1.24f, 1.24f, 3.1f}, rgb(0x2b2f2b));
        out.cuboid_part({x, -8.68f, -0.434f}, {3.72f, 0.248f, 0.186f}, dark, paint::Plain{},
                        motion::Spin{{x, -8.68f, -0.434f}, {0, 0, 1}, 25.0f});
    }
    return out;
}

Model banner() {
    Model m;
    m.cuboid_part({0, 0, -20.65f}, {0.08f, 0.08f, 26.0f}, dark);
    constexpr float front = -33.65f, step = 3.4f, top = 4.05928f;
    constexpr float v_top = -0.175f, v_bottom = 1.175f;
    for (const float x : {0.06f, -0.06f}) {
        const bool forward = x > 0.0f;
        for (int i = 0; i < 10; ++i) {
            const float fi = static_cast<float>(i);
            const float zf = front - step * fi, zb = front - step * (fi + 1.0f);
            const float uf = forward ? fi / 10.0f : 1.0f - fi / 10.0f;
            const float ub = forward ? (fi + 1.0f) / 10.0f : 1.0f - (fi + 1.0f) / 10.0f;
            const float df = step * fi, db = step * (fi + 1.0f);
            // (front top, back top, back bottom, front bottom).
            const glm::vec3 a{x, top, zf}, b{x, top, zb}, c{x, -top, zb}, d{x, -top, zf};
            const glm::vec2 ua{uf, v_top}, ub2{ub, v_top}, uc{ub, v_bottom}, ud{uf, v_bottom};
            m.triangle(a, b, c, rgb(0xffffff), paint::Logo{{ua, ub2, uc}}, motion::Ripple{{df, db, db}});
            m.triangle(a, c, d, rgb(0xffffff), paint::Logo{{ua, uc, ud}}, motion::Ripple{{df, db, df}});
        }
    }
    return m;
}

Model helicopter(std::uint32_t index) {
    struct Colours {
        Rgba body, accent;
    };
    constexpr std::array<Colours, 4> table{{
        {rgb(0xd8342b), rgb(0xf2f3f1)},
        {rgb(0xf2c230), rgb(0x1c1d1f)},
        {rgb(0x1d3f7a), rgb(0xf2f3f1)},
        {rgb(0xf2f3f1), rgb(0x2e7d4f)},
    }};
    const Colours& c = table[index % table.size()];
    Model m;
    constexpr std::array<glm::vec2, 6> cabin{
        {{-2.88f, 0.0f}, {-2.52f, 1.62f}, {-0.9f, 2.34f}, {1.8f, 2.34f}, {4.14f, 1.62f}, {5.4f, 0.0f}}};
    const std::array<Rgba, 8> cabin_colours{glass, glass, glass, glass, c.body, c.body, c.body, c.body};
    lathe(m, {cabin, 8, 1.05f, 0.0f}, cabin_colours);
    constexpr std::array<glm::vec2, 2> boom{{{-14.04f, 0.216f}, {-2.52f, 0.63f}}};
    lathe(m, {boom, 6, 1.0f, 0.63f}, c.body);
    m.cuboid_part({0, 1.116f, -8.1f}, {0.54f, 0.144f, 9.0f}, c.accent);
    m.quad({0, 0.72f, -12.6f}, {0, 0.72f, -14.22f}, {0, 3.42f, -14.76f}, {0, 3.24f, -13.68f}, c.body);
    m.cuboid_part({0, 0.81f, -12.24f}, {3.24f, 0.108f, 0.9f}, c.accent);
    for (const float s : {-1.0f, 1.0f}) {
        m.cuboid_part({1.8f * s, -2.79f, 1.08f}, {0.216f, 0.216f, 6.48f}, dark);
        m.cuboid_part({1.53f * s, -2.16f, -0.72f}, {0.18f, 1.26f, 0.18f}, dark);
        m.cuboid_part({1.53f * s, -2.16f, 2.88f}, {0.18f, 1.26f, 0.18f}, dark);
    }
    m.cuboid_part({0, 2.7f, 0.72f}, {0.54f, 0.9f, 0.54f}, dark);
    const motion::Spin rotor{{0, 3.15f, 0.72f}, {0, 1, 0}, 22.0f};
    m.cuboid_part({0, 3.15f, 0.72f}, {19.8f, 0.108f, 0.63f}, blade, paint::Plain{}, rotor);
    m.cuboid_part({0, 3.15f, 0.72f}, {0.63f, 0.108f, 19.8f}, blade, paint::Plain{}, rotor);
    m.cuboid_part({0.54f, 2.34f, -14.04f}, {0.09f, 3.96f, 0.36f}, blade, paint::Plain{},
                  motion::Spin{{0.54f, 2.34f, -14.04f}, {1, 0, 0}, 40.0f});
    m.cuboid_part({0, 1.71f, -7.2f}, {0.45f, 0.45f, 0.45f}, colours::red_lamp, paint::Lamp{});
    return m;
}

}  // namespace client::life::traffic
