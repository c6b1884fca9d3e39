#include "client/car/car_mesh/export.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "client/car/car_mesh/suspension.hpp"
#include "client/car/car_mesh/tyre.hpp"
#include "client/car/shift_lights/shift_lights.hpp"
#include "common/atomic_file.hpp"
#include "common/log_name.hpp"
#include "common/panic.hpp"
#include "game/wire/style/style_tables.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace client::car::car_mesh::car_export {

namespace {

using game::sim::car::CarParams;
using VertexAttributeUsage = kelvane_impl::scene::mesh::buffer::VertexAttributeUsage;

float f32(game::sim::Fixed value) {
    return static_cast<float>(value.to_f64());
}

glm::vec3 f32(const game::sim::Vec3& v) {
    return {f32(v.x), f32(v.y), f32(v.z)};
}

struct HullPlane {
    glm::vec3 normal;
    float offset;
};

std::vector<HullPlane> planes_of(const CarParams& params) {
    std::vector<HullPlane> planes;
    for (const auto& face : params.hull.faces) planes.push_back({f32(face.normal), f32(face.offset)});
    return planes;
}

// The least height at x = 0 and `z` of the planes facing up: the top of the body there.
float top_at(const std::vector<HullPlane>& planes, float z) {
    float top = std::numeric_limits<float>::infinity();
    for (const HullPlane& p : planes)
        if (p.normal.y > 0.3f) top = std::min(top, (p.offset - p.normal.z * z) / p.normal.y);
    return top;
}

// The least x at height `y` and `z` of the planes facing +x: the body's half width there.
float half_width_at(const std::vector<HullPlane>& planes, float y, float z) {
    float x = std::numeric_limits<float>::infinity();
    for (const HullPlane& p : planes)
        if (p.normal.x > 0.3f) x = std::min(x, (p.offset - p.normal.y * y - p.normal.z * z) / p.normal.x);
    return x;
}

glm::vec3 wheel_centre(const game::sim::car::WheelParams& wheel) {
    return {f32(wheel.hardpoint.x), f32(wheel.hardpoint.y) - f32(wheel.rest_length), f32(wheel.hardpoint.z)};
}

Mesh at(const Mesh& mesh, glm::vec3 translation) {
    return placed(mesh, PartPlacement{glm::quat(1.0f, 0.0f, 0.0f, 0.0f), translation, glm::vec3(1.0f)});
}

// The wing, its end plates and pylons, behind and above the body's tail.
void wing(std::vector<Part>& out, const std::vector<HullPlane>& planes, float zr) {
    const float y = top_at(planes, zr + 0.25f) + 0.2f;
    MeshBuilder plane(1024, 4096);
    box_faces(plane, {-0.78f, y - 0.015f, zr}, {0.78f, y + 0.015f, zr + 0.25f});
    push(out, "wing_plane", "paint", mesh_of(std::move(plane)));

    const float foot = top_at(planes, zr + 0.115f) - 0.03f;
    const auto pylon_fits = [&] {
        const float half =
            std::min(half_width_at(planes, foot, zr + 0.06f), half_width_at(planes, foot, zr + 0.17f));
        if (!(half > 0.251f))
            common::panic(fmt::format("the wing's pylons, {} m out, stick out of the engine cover, {} m wide",
                                      0.251f, half));
    };
    MeshBuilder trim(1024, 4096);
    box_faces(trim, {0.764f, y - 0.1f, zr - 0.01f}, {0.786f, y + 0.06f, zr + 0.27f});
    pylon_fits();
    box_faces(trim, {0.223f, foot, zr + 0.06f}, {0.251f, y, zr + 0.17f});
    box_faces(trim, {-0.786f, y - 0.1f, zr - 0.01f}, {-0.764f, y + 0.06f, zr + 0.27f});
    pylon_fits();
    box_faces(trim, {-0.251f, foot, zr + 0.06f}, {-0.223f, y, zr + 0.17f});
    push(out, "wing_trim", "carbon", mesh_of(std::move(trim)));
}

// The rear panel with its lamp housings, whose rear faces are the lamps.
void tail(std::vector<Part>& out, float zr) {
    const float z0 = zr - 0.015f, z1 = zr + 0.02f;
    MeshBuilder panel(1024, 4096), lamps(1024, 4096);
    box_faces(panel, {-0.19f, 0.46f, z0}, {0.19f, 0.585f, z1});
    box_faces_parted(panel, lamps, {-0.25f, 0.402f, z0}, {0.25f, 0.448f, z1});
    box_faces_parted(panel, lamps, {0.202f, 0.46f, z0}, {0.25f, 0.585f, z1});
    box_faces_parted(panel, lamps, {-0.25f, 0.46f, z0}, {-0.202f, 0.585f, z1});
    push(out, "panel", "panel", mesh_of(std::move(panel)));
    push(out, "lamps", "lamps", mesh_of(std::move(lamps)));

    // Three digits of seven segments, every segment shown.
    constexpr std::array<float, 3> digit_x{0.115f, 0.0f, -0.115f};
    constexpr std::array<float, 7> offset_x{0.0f, -0.033f, -0.033f, 0.0f, 0.033f, 0.033f, 0.0f};
    constexpr std::array<float, 7> offset_y{0.5745f, 0.5485f, 0.4965f, 0.4705f, 0.4965f, 0.5485f, 0.5225f};
    constexpr std::array<bool, 7> vertical{false, true, true, false, true, true, false};
    MeshBuilder digits(4096, 16384);
    for (const float x0 : digit_x)
        for (std::size_t k = 0; k < 7; ++k)
            segment_faces(digits, {x0 + offset_x[k], offset_y[k], zr - 0.018f}, vertical[k],
                          vertical[k] ? 0.046f : 0.06f);
    push(out, "digits", "digits", mesh_of(std::move(digits)));
}

PartPlacement pointing(glm::vec3 from, glm::vec3 direction, glm::vec3 scale) {
    return PartPlacement{placement_between(from, from + direction).rotation, from, scale};
}

// The eighteen parts of one wheel at rest: tyre, rim, suspension, coilover, shaft.
void wheel(std::vector<Part>& out, const CarParams& params, std::size_t i, const SuspensionGeometry& g,
           RimStyle style, const Mesh& cylinder, const Mesh& boot) {
    static constexpr std::array<std::string_view, 4> labels{"fl", "fr", "rl", "rr"};
    const std::string label(labels[i]);
    const auto& w_params = params.wheels[i];
    const float radius = f32(w_params.radius);
    const float w = f32(w_params.width) / 2.0f;
    const glm::vec3 c = wheel_centre(w_params);
    const float s = std::copysign(1.0f, f32(w_params.hardpoint.x));
    const float k = g.inward * (g.half_width + 0.05f);
    const glm::vec3 j = c + glm::vec3(k, -0.13f, 0.0f);
    const glm::vec3 u = c + glm::vec3(k, 0.13f, 0.0f);
    const glm::vec3 shaft_end = c + glm::vec3(k, 0.0f, 0.0f);

    MeshBuilder tyre(4096, 16384), face(4096, 16384), nut(1024, 4096), back(4096, 16384);
    tyre_faces(tyre, radius, w);
    wheel_faces(style, face, nut, back, radius, w, s);
    push(out, "tyre_" + label, "rubber", at(mesh_of(std::move(tyre)), c));
    push(out, "rim_" + label, "rim", at(mesh_of(std::move(face)), c));
    push(out, "nut_" + label, "rim", at(mesh_of(std::move(nut)), c));
    push(out, "barrel_" + label, "barrel", at(mesh_of(std::move(back)), c));

    tube(out, cylinder, "lower_front_" + label, g.lower_front_anchor, j, "links", 0.016f);
    tube(out, cylinder, "lower_rear_" + label, g.lower_rear_anchor, j, "links", 0.016f);
    tube(out, cylinder, "upper_front_" + label, g.upper_front_anchor, u, "links", 0.016f);
    tube(out, cylinder, "upper_rear_" + label, g.upper_rear_anchor, u, "links", 0.016f);
    tube(out, cylinder, "upright_" + label, j, u, "links", 0.03f);

    // The coilover at rest.
    const glm::vec3 t = g.damper_top;
    const glm::vec3 m = j + ((g.lower_front_pivot + g.lower_rear_pivot) / 2.0f - j) / 3.0f;
    const glm::vec3 a = (t - m) / glm::length(t - m);
    const float h = g.damper_half_length;
    const glm::vec3 s1 = m + 0.3f * h * a;
    const glm::vec3 s2 = t - g.upper_seat_offset * a;
    tube(out, cylinder, "damper_body_" + label, m, m + a * h, "links", 0.036f);
    tube(out, cylinder, "damper_rod_" + label, t, t - a * h, "chrome", 0.015f);
    MeshBuilder spring(4096, 16384);
    spring_faces(spring, g.spring_rest_length);
    const Placement between = placement_between(s1, s2);
    push(out, "spring_" + label, "spring",
         placed(mesh_of(std::move(spring)),
                PartPlacement{between.rotation, s1, {1.0f, between.length / g.spring_rest_length, 1.0f}}));
    tube(out, cylinder, "lower_seat_" + label, s1 - 0.014f * a, s1, "chrome", 0.068f);
    tube(out, cylinder, "upper_seat_" + label, s2, s2 + 0.014f * a, "chrome", 0.068f);

    // The drive shaft with its two boots.
    tube(out, cylinder, "drive_shaft_" + label, g.shaft_inner, shaft_end, "links", 0.017f);
    const glm::vec3 e = (shaft_end - g.shaft_inner) / glm::length(shaft_end - g.shaft_inner);
    const glm::vec3 boot_scale{1.0f, std::max(glm::length(e), 0.0001f), 1.0f};
    push(out, "inner_boot_" + label, "boots", placed(boot, pointing(g.shaft_inner, e, boot_scale)));
    push(out, "outer_boot_" + label, "boots", placed(boot, pointing(shaft_end - 0.03f * e, -e, boot_scale)));
    tube(out, cylinder, "stub_axle_" + label, shaft_end, {c.x - g.inward * (w - 0.105f), c.y, c.z}, "links",
         0.024f);
}

std::uint32_t counted(std::uint64_t value, std::string_view what) {
    if (value > std::numeric_limits<std::uint32_t>::max())
        common::panic(fmt::format("the car export's {} pass 2^32", what));
    return static_cast<std::uint32_t>(value);
}

}  // namespace

RimStyle rim_style_or_race(std::string_view name) {
    const auto& names = game::wire::style::RIM_STYLES;
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? RimStyle::Race : static_cast<RimStyle>(found - names.begin());
}

std::string_view rim_style_name(RimStyle style) {
    return game::wire::style::RIM_STYLES.at(static_cast<std::size_t>(style));
}

Mesh mesh_of(MeshBuilder&& builder) {
    auto raw = std::move(builder).build();
    Mesh mesh;
    mesh.vertices = std::move(raw.vertices);
    mesh.triangles.reserve(raw.triangles.size());
    for (const auto& t : raw.triangles) mesh.triangles.push_back({t[0], t[1], t[2]});
    return mesh;
}

void push(std::vector<Part>& parts, std::string name, std::string material, Mesh mesh) {
    if (mesh.vertices.empty() || mesh.triangles.empty())
        common::panic(fmt::format("the car part '{}' came out empty", name));
    parts.push_back(
        Part{std::move(name), std::move(material), std::move(mesh.vertices), std::move(mesh.triangles)});
}

Mesh placed(const Mesh& mesh, const PartPlacement& placement) {
    Mesh out;
    out.triangles = mesh.triangles;
    out.vertices.reserve(mesh.vertices.size());
    for (const StaticVertex& v : mesh.vertices) {
        const glm::vec3 position =
            placement.rotation * (v.position * placement.scale) + placement.translation;
        const glm::vec3 turned = placement.rotation * (v.normal / placement.scale);
        out.vertices.push_back(
            StaticVertex::from_pos_uv_normal(position, v.tex_coord, turned / glm::length(turned)));
    }
    return out;
}

Mesh unit_cylinder() {
    const auto data =
        kelvane_impl::scene::mesh::surface::SurfaceData::make_cylinder(16, 1.0f, glm::mat4(1.0f));
    Mesh mesh;
    for (const auto view : data.vertex_buffer.iter()) {
        auto position = view.read_vec3(VertexAttributeUsage::Position);
        if (!position)
            common::panic(
                fmt::format("the unit cylinder has no {}: {}", "Position", position.error().to_string()));
        auto normal = view.read_vec3(VertexAttributeUsage::Normal);
        if (!normal)
            common::panic(
                fmt::format("the unit cylinder has no {}: {}", "Normal", normal.error().to_string()));
        auto uv = view.read_vec2(VertexAttributeUsage::TexCoord0);
        if (!uv)
            common::panic(
                fmt::format("the unit cylinder has texture coordinates: {}", uv.error().to_string()));
        mesh.vertices.push_back(StaticVertex::from_pos_uv_normal(*position, *uv, *normal));
    }
    for (const auto& t : data.geometry_buffer.triangles()) mesh.triangles.push_back({t[0], t[1], t[2]});
    return mesh;
}

void tube(std::vector<Part>& parts, const Mesh& cylinder, std::string name, glm::vec3 from, glm::vec3 to,
          std::string material, float radius) {
    const Placement between = placement_between(from, to);
    push(parts, std::move(name), std::move(material),
         placed(cylinder, PartPlacement{between.rotation, from, {radius, between.length, radius}}));
}

HullFaces hull_faces(const CarParams& params) {
    std::vector<glm::vec3> corners;
    for (const auto& p : params.hull.points) corners.push_back(f32(p));
    const std::vector<HullPlane> planes = planes_of(params);

    MeshBuilder body(1024, 4096), under(1024, 4096);
    std::vector<HullPlane> kept;
    for (const HullPlane& plane : planes) {
        const glm::vec3 n = plane.normal;
        const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const HullPlane& k) {
            return glm::dot(n, k.normal) > 0.9999f && std::fabs(plane.offset - k.offset) < 0.0001f;
        });
        if (repeated) continue;
        kept.push_back(plane);

        std::vector<glm::vec3> on;
        for (const glm::vec3 p : corners) {
            if (!(std::fabs(glm::dot(n, p) - plane.offset) < 0.001f)) continue;
            const bool near =
                std::any_of(on.begin(), on.end(), [&](glm::vec3 q) { return glm::length(p - q) < 0.0001f; });
            if (!near) on.push_back(p);
        }
        if (on.size() < 3) continue;

        glm::vec3 c(0.0f);
        for (const glm::vec3 p : on) c += p;
        c /= static_cast<float>(on.size());
        const glm::vec3 u = glm::normalize(on[0] - c);
        const glm::vec3 v = glm::cross(n, u);
        std::vector<std::pair<float, glm::vec3>> around;
        for (const glm::vec3 p : on) {
            const float angle = std::atan2(glm::dot(p - c, v), glm::dot(p - c, u));
            if (std::isnan(angle)) common::panic("hull corners are finite");
            around.emplace_back(angle, p);
        }
        std::stable_sort(around.begin(), around.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        MeshBuilder& target = n.y < -0.3f ? under : body;
        const auto corner = [&](glm::vec3 p) {
            target.insert(StaticVertex::from_pos_uv_normal(p, projected_uv(n, p), n));
        };
        for (std::size_t i = 0; i < around.size(); ++i) {
            corner(c);
            corner(around[i].second);
            corner(around[(i + 1) % around.size()].second);
        }
    }
    return HullFaces{mesh_of(std::move(body)), mesh_of(std::move(under))};
}

std::vector<Part> parts(RimStyle style) {
    const CarParams params = CarParams::gt_v10();
    const float zr = shift_lights::body_tail(params);
    const std::vector<HullPlane> planes = planes_of(params);

    std::vector<Part> out;
    HullFaces hull = hull_faces(params);
    push(out, "body", "paint", std::move(hull.body));
    push(out, "under", "under", std::move(hull.under));
    wing(out, planes, zr);
    tail(out, zr);

    const auto geometry = suspension_geometry(params);
    const Mesh cylinder = unit_cylinder();
    MeshBuilder boot_builder(1024, 4096);
    boot_faces(boot_builder);
    const Mesh boot = mesh_of(std::move(boot_builder));
    for (std::size_t i = 0; i < 4; ++i) wheel(out, params, i, geometry[i], style, cylinder, boot);
    return out;
}

ObjText obj_text(const std::vector<Part>& parts, const std::filesystem::path& path, RimStyle style) {
    ObjText out;
    out.text.reserve(8u << 20);
    out.text += "# Velarkin player car (gt_v10), written by `client --export-car`.\n";
    out.text += "# Game frame, metres: +Y up, +Z forward (the nose), +X the driver's left.\n";

    std::string lines;
    std::uint64_t base = 1;
    std::uint64_t vertices = 0, triangles = 0;
    glm::vec3 low(std::numeric_limits<float>::infinity());
    glm::vec3 high(-std::numeric_limits<float>::infinity());
    auto put = std::back_inserter(out.text);
    for (const Part& part : parts) {
        fmt::format_to(put, "o {}\nusemtl {}\n", part.name, part.material);
        for (const StaticVertex& v : part.vertices) {
            fmt::format_to(put, "v {:.6f} {:.6f} {:.6f}\n", v.position.x, v.position.y, v.position.z);
            low = glm::min(low, v.position);
            high = glm::max(high, v.position);
        }
        for (const StaticVertex& v : part.vertices)
            fmt::format_to(put, "vt {:.6f} {:.6f}\n", v.tex_coord.x, v.tex_coord.y);
        for (const StaticVertex& v : part.vertices)
            fmt::format_to(put, "vn {:.6f} {:.6f} {:.6f}\n", v.normal.x, v.normal.y, v.normal.z);
        for (const Triangle& t : part.triangles) {
            const std::uint32_t a = counted(base + t[0], "face numbers");
            const std::uint32_t b = counted(base + t[1], "face numbers");
            const std::uint32_t c = counted(base + t[2], "face numbers");
            fmt::format_to(put, "f {0}/{0}/{0} {1}/{1}/{1} {2}/{2}/{2}\n", a, b, c);
        }
        base = counted(base + part.vertices.size(), "face numbers");
        vertices += part.vertices.size();
        triangles = counted(triangles + part.triangles.size(), "triangles");
        fmt::format_to(std::back_inserter(lines), "  {:>16}: {} vertices, {} triangles\n", part.name,
                       part.vertices.size(), part.triangles.size());
    }
    out.summary = fmt::format(
        "[EXPORT] {} -> {} parts, {} vertices, {} triangles, from ({:.3f}, {:.3f}, {:.3f}) to ({:.3f}, "
        "{:.3f}, "
        "{:.3f}) m, {} wheels\n",
        common::log::path(path), parts.size(), vertices, triangles, low.x, low.y, low.z, high.x, high.y,
        high.z, rim_style_name(style));
    out.summary += lines;
    return out;
}

common::Result<std::string> try_write_obj(const std::filesystem::path& folder, RimStyle style) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder))
        return common::fail(fmt::format("cannot create the car export folder {}: {}",
                                        common::log::path(folder),
                                        error ? error.message() : std::string("it is not a folder")));
    const std::filesystem::path path = folder / "car.obj";
    const ObjText obj = obj_text(parts(style), path, style);
    if (auto written = common::write_file_atomic(path, obj.text); !written)
        return common::fail(
            fmt::format("cannot write {}: {}", common::log::path(path), written.error().message));
    return obj.summary;
}

void write_obj(const std::filesystem::path& folder, RimStyle style) {
    auto summary = try_write_obj(folder, style);
    if (!summary) common::panic(summary.error().message);
    std::fputs(summary->c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace client::car::car_mesh::car_export
