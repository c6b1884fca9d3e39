// Skeins and traffic in motion: V formations of geese crossing the sky on
// repeating passes, fleets circling their courses with wakes (fishing boats
// with gulls), flights with banners and contrails, the parade preview and
// the far airliners' trails. None of it keeps state between frames: every
// frame works it out afresh from the life time and the seeds.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "client/life/hash_unit.hpp"
#include "client/life/life_math.hpp"
#include "client/life/swarms.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/numeric.hpp"

namespace client::life {

namespace sc = game::scenery;
namespace tr = traffic;

namespace {

const glm::vec3 up_axis(0.0f, 1.0f, 0.0f), x_axis(1.0f, 0.0f, 0.0f), z_axis(0.0f, 0.0f, 1.0f);

std::uint32_t packed(const tr::Rgba& c) {
    return std::uint32_t{c[0]} | (std::uint32_t{c[1]} << 8) | (std::uint32_t{c[2]} << 16);
}

// x modulo 1, made non-negative.
double unit_fraction(double x) {
    const double f = x - std::floor(x);
    return f >= 1.0 ? 0.0 : f;
}

// A facet's corners in its model's frame once its motion is applied.
std::array<glm::vec3, 3> moved(const tr::Facet& f, float t, float billow) {
    std::array<glm::vec3, 3> c = f.corners;
    if (const auto* b = std::get_if<tr::motion::Billow>(&f.motion)) {
        for (std::size_t k = 0; k < 3; ++k) c[k].z += b->weights[k] * billow;
    } else if (const auto* s = std::get_if<tr::motion::Spin>(&f.motion)) {
        float angle = std::fmod(s->rate * t, two_pi);
        if (angle < 0.0f) angle += two_pi;
        const float l = glm::length(s->axis);
        if (l > 0.0f) {
            const glm::quat q = glm::angleAxis(angle, s->axis / l);
            for (glm::vec3& p : c) p = s->pivot + q * (p - s->pivot);
        }
    } else if (const auto* r = std::get_if<tr::motion::Ripple>(&f.motion)) {
        for (std::size_t k = 0; k < 3; ++k) {
            const float x = std::max(r->behind[k], 0.0f);
            c[k].x += std::sin(two_pi * (x / 12.0f - 2.0f * t)) * 1.4f * x / 34.0f;
        }
    }
    return c;
}

float billow_at(float t) {
    return 1.0f + 0.25f * std::sin(two_pi * t / 9.0f);
}

// Every facet of the model, moved, turned and placed, with the smaller of
// its own alpha and `fade`; fully opaque triangles into `opaque`, the rest
// into `late`, none at alpha 0.
void push_placed(LiveMesh& mesh, const tr::Model& model, const glm::mat3& turn, glm::vec3 at, float t,
                 std::uint8_t fade = 255) {
    const float billow = billow_at(t);
    for (const tr::Facet& f : model.facets) {
        const std::array<glm::vec3, 3> c = moved(f, t, billow);
        const std::uint8_t alpha = std::min(f.colour[3], fade);
        if (alpha == 0) continue;
        LifeVertices& out = alpha == 255 ? mesh.vertices : mesh.late_vertices;
        push_facet(out, {turn * c[0] + at, turn * c[1] + at, turn * c[2] + at}, packed(f.colour), alpha,
                   f.paint);
    }
}

struct CraftRow {
    float spacing;  // m
    float bank;     // degrees
};
constexpr std::array<CraftRow, 4> craft_rows{{{60, 18}, {150, 3}, {45, 25}, {900, 0}}};

std::int64_t cycle_of(double x) {
    return common::saturating_cast<std::int64_t>(std::floor(x));
}

}  // namespace

void draw_skein(Skein& skein, float life_time) {
    skein.mesh.vertices.clear();
    skein.path.clear();
    const double x = static_cast<double>(skein.phase) + static_cast<double>(life_time) / skein.every;
    const std::int64_t cycle = cycle_of(x);
    const auto elapsed = static_cast<float>((x - std::floor(x)) * skein.every);
    if (!(elapsed < skein.travel / skein.speed)) return;

    const std::uint64_t seed = skein.seed ^ (static_cast<std::uint64_t>(cycle) * 1481765933ull);
    const auto u = [&](std::uint64_t k) { return hash_unit(seed, k); };
    const float psi = (skein.heading + 55.0f * (2.0f * u(1) - 1.0f)) * degrees;
    const glm::vec3 d(std::cos(psi), 0.0f, -std::sin(psi)), n(-std::sin(psi), 0.0f, -std::cos(psi));
    const float offset = 0.18f * skein.travel * (2.0f * u(2) - 1.0f);
    const float height = 45.0f * (2.0f * u(3) - 1.0f);
    const float a = skein.speed * elapsed - skein.travel / 2.0f;
    const float wave = two_pi * a / 1700.0f + two_pi * u(4);
    const float sway = 50.0f * std::sin(wave);
    const float slope = 0.18479957f * std::cos(wave);
    const glm::vec3 C = skein.center + d * a + n * (offset + sway) + glm::vec3(0.0f, height, 0.0f);
    const glm::vec3 tangent = glm::normalize(d + n * slope);
    const float facing = std::atan2(tangent.x, tangent.z);

    // The formation, (across, back) in formation units.
    const std::uint32_t m = skein.geese > 0 ? skein.geese - 1 : 0;
    const auto left =
        static_cast<std::uint32_t>(std::round(static_cast<float>(m) * (0.3f + 0.39999998f * u(7))));
    std::array<glm::vec2, most_geese> birds{};
    std::size_t count = 0;
    birds[count++] = {0.0f, 0.0f};
    for (std::uint32_t i = 1; i <= left && count < birds.size(); ++i)
        birds[count++] = {1.15f * static_cast<float>(i) * 0.54463905f,
                          1.15f * static_cast<float>(i) * 0.83867055f};
    for (std::uint32_t i = 1; i <= m - std::min(left, m) && count < birds.size(); ++i)
        birds[count++] = {-1.15f * static_cast<float>(i) * 0.54463905f,
                          1.15f * static_cast<float>(i) * 0.83867055f};
    if (u(5) < 0.4f && count > 1) {
        std::size_t last = 0;
        for (std::size_t j = 1; j < count; ++j)
            if (birds[j].y >= birds[last].y) last = j;
        const glm::vec2 way = birds[last] / glm::length(birds[last]);
        birds[last] += way * (1.15f * 2.5f * u(6));
    }

    const glm::quat skein_turn = glm::angleAxis(facing, up_axis);
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint64_t b = 10 * j;
        std::array<float, 5> w{};
        for (std::uint64_t k = 0; k < 5; ++k) {
            const float period = 6.0f * (0.7f + 0.6f * u(b + 100 + k));
            w[k] = std::sin(two_pi * u(b + 105 + k) + two_pi * life_time / period);
        }
        const glm::vec2 f = birds[j];
        const glm::vec3 at =
            C + skein_turn * (4.5f * glm::vec3(f.x + 0.18f * w[0], 0.108f * w[1], 0.144f * w[2] - f.y));
        skein.path.push_back(at);
        const glm::mat3 turn = glm::mat3_cast(glm::angleAxis(facing + 0.05f * w[4], up_axis) *
                                              glm::angleAxis(0.08f * w[3], z_axis));
        const float beat = 0.5f * (0.92f + 0.16f * u(b + 108));
        const float theta = (6.0f + 34.0f * std::sin(two_pi * (life_time / beat - 0.12f * f.y))) * degrees;
        for (const tr::Facet& facet : skein.model) {
            std::array<glm::vec3, 3> c = facet.corners;
            if (const auto* wing = std::get_if<tr::motion::Wing>(&facet.motion)) {
                const float s = wing->side;
                const glm::vec3 shoulder(s * 0.27f, 0.09f, 0.0f);
                const glm::quat lift = glm::angleAxis(s * theta, z_axis);
                const glm::vec3 elbow = shoulder + lift * (glm::vec3(s * 1.17f, 0.09f, 0.0f) - shoulder);
                const glm::quat bend = glm::angleAxis(s * 0.55f * theta, z_axis);
                for (glm::vec3& p : c) {
                    const float z = p.z;
                    glm::vec3 q = shoulder + lift * (glm::vec3(p.x, p.y, 0.0f) - shoulder);
                    if (wing->outer) q = elbow + bend * (q - elbow);
                    p = {q.x, q.y, z};
                }
            }
            push_facet(skein.mesh.vertices, {turn * c[0] + at, turn * c[1] + at, turn * c[2] + at},
                       packed(facet.colour), facet.colour[3], facet.paint);
        }
    }
}

void draw_fleet(LiveMesh& mesh, FleetEntry& entry, float life_time) {
    const Fleet& fleet = entry.fleet;
    entry.path.clear();
    const VesselRow& row = vessel_row(fleet.vessel);
    const float L = vessel_length(fleet.vessel);
    const float R = fleet.radius, v = fleet.speed, turn = fleet.turn;
    const double lap = 2.0 * std::numbers::pi * R / v;
    const auto f = static_cast<float>(unit_fraction(static_cast<double>(fleet.phase) + life_time / lap));
    const float lead = f * turn * two_pi;
    const float rocking = std::min(std::sqrt(40.0f / L), 1.5f);
    float wake = 30.0f * v * row.wake;
    wake = std::isnan(wake) ? 12.0f * L : std::min(wake, 12.0f * L);
    const float half_beam = 0.5f * row.beam * L;

    for (std::size_t i = 0; i < fleet.models.size(); ++i) {
        const std::uint64_t seed = fleet.seed + i;
        const auto u = [&](std::uint64_t k) { return hash_unit(seed, k); };
        const float lane = i % 2 == 0 ? 0.0f : (2.0f * u(701) - 1.0f) * 1.2f * L;
        const float r = R + lane;
        const float a = lead - static_cast<float>(i) * 5.0f * L * turn / R;
        const float heave =
            0.5f * std::sin(two_pi * u(712) + two_pi * life_time / ((0.9f + 0.2f * u(702)) * 6.2f));
        const glm::vec3 at = fleet.center + glm::vec3(r * std::cos(a), heave, -r * std::sin(a));
        entry.path.push_back(at);
        const glm::vec3 F = glm::vec3(-std::sin(a), 0.0f, -std::cos(a)) * turn;
        const float pitch = 1.6f * degrees * rocking *
                            std::sin(two_pi * u(713) + two_pi * life_time / ((0.9f + 0.2f * u(703)) * 5.1f));
        const float roll = 3.5f * degrees * rocking *
                           std::sin(two_pi * u(714) + two_pi * life_time / ((0.9f + 0.2f * u(704)) * 7.3f));
        const glm::quat orientation = glm::angleAxis(std::atan2(F.x, F.z), up_axis) *
                                      glm::angleAxis(pitch, x_axis) * glm::angleAxis(roll, z_axis);
        const glm::mat3 m = glm::mat3_cast(orientation);
        push_placed(mesh, fleet.models[i], m, at, life_time);

        // The wake: two arms spreading at 19.5° and a centre strip, fading aft.
        const auto slice = [&](std::size_t j, float lateral) {
            const float fj = static_cast<float>(j) / 10.0f;
            const float angle = a - (L / 2.0f + fj * wake) * turn / r;
            const glm::vec3 radial(std::cos(angle), 0.0f, -std::sin(angle));
            // Positive to the vessel's right: outward for a turn of +1.
            return glm::vec3(fleet.center.x, fleet.center.y + 0.25f, fleet.center.z) +
                   radial * (r + lateral * turn);
        };
        const auto spread = [&](std::size_t j) {
            return 0.3541186f * (static_cast<float>(j) / 10.0f) * wake;
        };
        const auto strip = [&](std::size_t j) { return half_beam * (1.0f + static_cast<float>(j) / 10.0f); };
        const auto arm_alpha = [](float fj) {
            return static_cast<std::uint8_t>(std::round(0.7f * 255.0f * std::pow(1.0f - fj, 1.5f)));
        };
        const auto centre_alpha = [](float fj) {
            const float a0 =
                std::round(0.7f * 255.0f * std::pow(std::max(1.0f - 2.0f * fj, 0.0f), 1.5f)) - 40.0f;
            return static_cast<std::uint8_t>(std::max(a0, 0.0f));
        };
        const std::uint32_t foam = 242u | (246u << 8) | (247u << 16);
        LifeVertices& late = mesh.late_vertices;
        for (std::size_t j = 0; j < 10; ++j) {
            const std::size_t k = j + 1;
            const float fj = static_cast<float>(j) / 10.0f, fk = static_cast<float>(k) / 10.0f;
            for (const float side : {1.0f, -1.0f}) {
                const glm::vec3 ij = slice(j, side * (spread(j) + 0.65f * half_beam));
                const glm::vec3 oj = slice(j, side * (spread(j) + 1.35f * half_beam));
                const glm::vec3 ik = slice(k, side * (spread(k) + 0.65f * half_beam));
                const glm::vec3 ok = slice(k, side * (spread(k) + 1.35f * half_beam));
                const std::size_t first = late.size();
                push_facet(late, {ij, oj, ok}, foam, 255, tr::paint::Plain{});
                push_facet(late, {ij, ok, ik}, foam, 255, tr::paint::Plain{});
                const std::array<float, 6> fs{fj, fj, fk, fj, fk, fk};
                for (std::size_t c = 0; c < 6; ++c) late[first + c].colour[3] = arm_alpha(fs[c]);
            }
            const glm::vec3 pj = slice(j, strip(j)), mj = slice(j, -strip(j));
            const glm::vec3 pk = slice(k, strip(k)), mk = slice(k, -strip(k));
            const std::size_t first = late.size();
            push_facet(late, {pj, mj, mk}, foam, 255, tr::paint::Plain{});
            push_facet(late, {pj, mk, pk}, foam, 255, tr::paint::Plain{});
            const std::array<float, 6> fs{fj, fj, fk, fj, fk, fk};
            for (std::size_t c = 0; c < 6; ++c) late[first + c].colour[3] = centre_alpha(fs[c]);
        }

        if (fleet.vessel != sc::Vessel::Fishing) continue;
        const glm::vec3 stern = at + m * glm::vec3(0.0f, 0.0f, -0.45f * L);
        const std::uint32_t white = 244u | (244u << 8) | (242u << 16);
        for (std::uint64_t g = 0; g < 6; ++g) {
            const auto ug = [&](std::uint64_t k) { return u(k + 10 * g); };
            const float dir = ug(904) < 0.5f ? 1.0f : -1.0f;
            const float alpha = (ug(903) + life_time / (6.0f + 5.0f * ug(901))) * dir * two_pi;
            const float rho = 8.0f + 14.0f * ug(902);
            const float h = 8.0f + 10.0f * ug(905) + 1.5f * std::sin(two_pi * ug(906) + 0.7f * life_time);
            const glm::vec3 c = stern + glm::vec3(rho * std::cos(alpha), h, rho * std::sin(alpha));
            const glm::vec3 e =
                glm::normalize(glm::vec3(-dir * std::sin(alpha), 0.0f, dir * std::cos(alpha)));
            const glm::vec3 e_left(e.z, 0.0f, -e.x);
            const float flap = 0.6f * std::sin(two_pi * ug(907) + two_pi * life_time / 0.45f);
            const glm::vec3 tip(0.0f, 1.1f * flap, 0.0f);
            push_facet(mesh.vertices, {c + 0.275f * e, c - 0.22f * e + 1.1f * e_left + tip, c - 0.275f * e},
                       white, 255, tr::paint::Plain{});
            push_facet(mesh.vertices, {c + 0.275f * e, c - 0.22f * e - 1.1f * e_left + tip, c - 0.275f * e},
                       white, 255, tr::paint::Plain{});
        }
    }
}

void draw_flight(LiveMesh& mesh, FlightEntry& entry, float life_time) {
    const tr::Flight& flight = entry.flight;
    entry.path.clear();
    if (flight.count == 0 || flight.models.empty()) return;
    const double x = static_cast<double>(flight.phase) + life_time / static_cast<double>(flight.every);
    const std::int64_t cycle = cycle_of(x);
    const auto flown = static_cast<float>((x - std::floor(x)) * flight.every * flight.speed);
    const tr::Visit visit = flight.visit(static_cast<std::uint64_t>(cycle));
    const float P = visit.path_length();
    const CraftRow row = craft_rows[static_cast<std::size_t>(flight.craft) % craft_rows.size()];
    const bool jet = flight.craft == sc::Craft::Jet;
    const float extra = jet ? settings::look_tune::look().contrail_length : 0.0f;
    if (!(flown < P + static_cast<float>(flight.count - 1) * row.spacing + extra)) return;

    const std::uint64_t seed = flight.seed ^ (static_cast<std::uint64_t>(cycle) * 0x2545f4914f6cdd1dull);
    const auto u = [&](std::uint64_t k) { return hash_unit(seed, k); };
    const std::size_t m = flight.models.size();
    const tr::Model& model =
        flight.models[static_cast<std::size_t>(std::floor(static_cast<float>(m) * u(6))) % m];
    const bool towing = flight.craft == sc::Craft::Plane && u(7) < 0.5f;
    const float bob =
        flight.craft == sc::Craft::Blimp ? 3.0f * std::sin(two_pi * u(8) + two_pi * life_time / 20.0f) : 0.0f;
    const float pitch = flight.craft == sc::Craft::Helicopter ? 7.0f * degrees : 0.0f;

    for (std::uint32_t j = 0; j < flight.count; ++j) {
        const float dj = flown - static_cast<float>(j) * row.spacing;
        if (dj < 0.0f || dj > P + extra) continue;
        const tr::Pose pose = visit.at(dj);
        const glm::vec3 e = pose.heading;
        const glm::vec3 e_left(e.z, 0.0f, -e.x);
        const float away = static_cast<float>(j) * row.spacing / 2.0f;
        const glm::vec3 sideways = j % 2 == 0 ? e_left * away : -e_left * away;
        if (jet) tr::contrails(mesh.late_vertices, visit, sideways, dj);
        if (dj > P) continue;
        const glm::vec3 at = pose.position + sideways + glm::vec3(0.0f, bob, 0.0f);
        entry.path.push_back(at);
        const glm::mat3 turn =
            glm::mat3_cast(glm::angleAxis(std::atan2(e.x, e.z), up_axis) * glm::angleAxis(pitch, x_axis) *
                           glm::angleAxis(-pose.bank * row.bank * degrees, z_axis));
        const float F = 0.08f * P;
        const float phi = std::clamp(dj / F, 0.0f, 1.0f) * std::clamp((P - dj) / F, 0.0f, 1.0f);
        const auto fade =
            common::saturating_cast<std::uint8_t>(std::round(255.0f * phi * phi * (3.0f - 2.0f * phi)));
        if (fade == 0) continue;
        push_placed(mesh, model, turn, at, life_time, fade);
        if (towing) push_placed(mesh, flight.banner, turn, at, life_time, fade);
    }
}

void draw_parade(LiveMesh& mesh, const Parade& parade, float life_time) {
    const glm::mat3 turn = glm::mat3_cast(glm::angleAxis(0.35f, up_axis));
    const float middle = (static_cast<float>(parade.models.size()) - 1.0f) / 2.0f;
    for (std::size_t i = 0; i < parade.models.size(); ++i) {
        const glm::vec3 at =
            parade.origin + glm::vec3((static_cast<float>(i) - middle) * parade.spacing, 0.0f, 0.0f);
        push_placed(mesh, parade.models[i], turn, at, life_time);
    }
}

void draw_far_trail(LiveMesh& mesh, const FarTrail& trail, float life_time) {
    const auto d = static_cast<float>(
        unit_fraction(static_cast<double>(trail.phase) + life_time / static_cast<double>(trail.period)) *
        trail.length);
    tr::Visit visit;
    visit.middle = trail.start;
    visit.direction = trail.direction;
    visit.turn = 0.0f;
    visit.laps = 1;
    visit.travel = trail.length;
    tr::contrails(mesh.late_vertices, visit, glm::vec3(0.0f), d);
    if (settings::look_tune::look().contrail_length > d)
        tr::contrails(mesh.late_vertices, visit, glm::vec3(0.0f), trail.length + d);
}

}  // namespace client::life
