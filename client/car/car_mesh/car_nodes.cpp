#include "client/car/car_mesh/car_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "client/car/car_mesh/names.hpp"
#include "client/car/car_mesh/rim.hpp"
#include "client/car/car_mesh/sculpted.hpp"
#include "client/car/car_mesh/shapes.hpp"
#include "client/car/car_mesh/ski.hpp"
#include "client/car/car_mesh/skin.hpp"
#include "client/car/car_mesh/tyre.hpp"
#include "client/car/rocket_flame/rocket_flame.hpp"
#include "client/car/shift_lights/shift_lights.hpp"
#include "client/paint/flags/atlas.hpp"
#include "client/paint/painter/painter.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/wire/style/style_tables.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::car::car_mesh {

namespace ks = kelvane_impl::scene;
using game::sim::car::CarParams;

namespace {

constexpr std::string_view nodes_log = "velarkin_client::car_mesh";

glm::vec4 optional_vec(const OptionalColor& color) {
    if (!color) return glm::vec4(0.0f);
    return {color->r / 255.0f, color->g / 255.0f, color->b / 255.0f, 1.0f};
}

glm::vec4 colour_vec(Color color) {
    return {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f};
}

float gear_f32(game::sim::Fixed value) {
    return static_cast<float>(value.to_f64());
}

glm::vec3 wheel_centre(const game::sim::car::WheelParams& wheel) {
    return {gear_f32(wheel.hardpoint.x), gear_f32(wheel.hardpoint.y) - gear_f32(wheel.rest_length),
            gear_f32(wheel.hardpoint.z)};
}

}  // namespace

std::vector<glm::vec4> body_sections(const content::CarPart& body, const std::vector<BodyKind>& kinds) {
    std::vector<glm::vec3> kept;
    std::size_t triangle = 0;
    std::array<glm::vec3, 3> corners{};
    std::size_t corner = 0;
    bool done = false;
    for (const auto& surface : body.surfaces) {
        for (const auto& vertex : surface.vertices) {
            if (triangle >= kinds.size()) {
                done = true;
                break;
            }
            corners[corner++] = {vertex.position[0], vertex.position[1], vertex.position[2]};
            if (corner == 3) {
                if (kinds[triangle] == BodyKind::Paint)
                    kept.insert(kept.end(), corners.begin(), corners.end());
                corner = 0;
                ++triangle;
            }
        }
        if (done) break;
    }
    if (!done && corner > 0 && triangle < kinds.size() && kinds[triangle] == BodyKind::Paint)
        kept.insert(kept.end(), corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(corner));
    if (kept.empty())
        common::panic(fmt::format("{}: the body has nothing at length {} m", content::car_parts_name, 0.0f));
    float zmin = kept.front().z, zmax = kept.front().z;
    for (const auto& p : kept) {
        zmin = std::min(zmin, p.z);
        zmax = std::max(zmax, p.z);
    }
    const float step = (zmax - zmin) / 15.0f;
    std::vector<glm::vec4> sections;
    sections.reserve(16);
    for (int i = 0; i < 16; ++i) {
        const float z = zmin + static_cast<float>(i) * step;
        float low = std::numeric_limits<float>::max();
        float high = std::numeric_limits<float>::lowest();
        float wide = 0.0f;
        for (const auto& p : kept) {
            if (std::abs(p.z - z) > step / 2.0f) continue;
            low = std::min(low, p.y);
            high = std::max(high, p.y);
            wide = std::max(wide, std::abs(p.x));
        }
        if (!(high > low))
            common::panic(fmt::format("{}: the body has nothing at length {} m", content::car_parts_name, z));
        sections.push_back({z, low, high, wide});
    }
    return sections;
}

namespace {

glm::vec3 centroid(const content::CarPart& part) {
    glm::dvec3 sum(0.0);
    std::size_t count = 0;
    for (const auto& surface : part.surfaces)
        for (const auto& v : surface.vertices) {
            sum += glm::dvec3(v.position[0], v.position[1], v.position[2]);
            ++count;
        }
    if (count == 0) common::panic(fmt::format("car part '{}' has no vertices", part.name));
    return glm::vec3(sum / static_cast<double>(count));
}

std::uint8_t to_byte(float c) {
    const float v = std::round(std::pow(c, 0.45454543828964233f) * 255.0f);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

Color part_color(const content::CarPart& part, std::string_view material, Color otherwise) {
    for (const auto& surface : part.surfaces)
        if (surface.material == material) {
            if (!surface.base_color) return otherwise;
            const auto& c = *surface.base_color;
            return {to_byte(c[0]), to_byte(c[1]), to_byte(c[2]), 255};
        }
    return otherwise;
}

ks::transform::Transform placed_at(glm::vec3 position) {
    return ks::transform::TransformBuilder().with_local_position(position).build();
}

NodeHandle mesh_node(ks::graph::Graph& graph, std::string_view name,
                     std::vector<ks::mesh::surface::Surface> surfaces, NodeHandle parent,
                     ks::transform::Transform transform = ks::transform::TransformBuilder().build()) {
    const NodeHandle handle =
        ks::mesh::MeshBuilder(
            ks::base::BaseBuilder().with_name(name).with_local_transform(std::move(transform)))
            .with_surfaces(std::move(surfaces))
            .build(graph);
    graph.link_nodes(handle, parent);
    return handle;
}

ks::mesh::surface::Surface plain_surface(SurfaceResource data, MaterialResource material) {
    return ks::mesh::surface::SurfaceBuilder(std::move(data)).with_material(std::move(material)).build();
}

// The checks that stop a car's geometry, as answers: the suspension's, every
// wheel's rim and the tail's room for the lamps.
common::Result<void> drawable(const CarParams& params) {
    auto geometry = try_suspension_geometry(params);
    if (!geometry) return std::unexpected(geometry.error());
    if (auto room = shift_lights::lamp_room(params); !room) return room;
    for (const auto& wheel : params.wheels) {
        MeshBuilder face(1024, 4096), nut(1024, 4096), back(1024, 4096);
        const float x = gear_f32(wheel.hardpoint.x);
        auto rim = try_wheel_faces(RimStyle::Race, face, nut, back, gear_f32(wheel.radius),
                                   gear_f32(wheel.width) * 0.5f, std::signbit(x) ? -1.0f : 1.0f);
        if (!rim) return rim;
    }
    return {};
}

// The body material: the paint look with every property the shader reads.
kelvane_material::Material paint_material(const CarLook& look, const CarParams& params,
                                          const CarAppearance& a) {
    auto m = look.material(0, a.body_color, 0.38f, 0.75f);
    const BodyTrim& t = a.trim;
    m.set_property("paintFinish", t.paint_finish);
    m.set_property("shiftColor", t.shift_color);
    m.set_property("patternKind", t.pattern);
    m.set_property("patternColor", optional_vec(t.pattern_color));
    m.set_property("patternScale", t.pattern_scale);
    m.set_property("lowerBand", t.lower_band);
    m.set_property("spoilerColor", optional_vec(t.spoiler_color));
    m.set_property("spoilerMountColor", optional_vec(t.spoiler_mount_color));
    m.set_property("intakeRingColor", optional_vec(t.intake_ring_color));
    m.set_property("intakeInnerColor", optional_vec(t.intake_inner_color));
    m.set_property("fenderColor", optional_vec(t.fender_color));
    m.set_property("fenderFinish", t.fender_finish);
    m.set_property("spoilerFinish", t.spoiler_finish);
    std::vector<glm::vec4> hubs;
    for (const auto& wheel : params.wheels) {
        const glm::vec3 c = wheel_centre(wheel);
        hubs.push_back({c.x, c.y, c.z, c.z > 0.0f ? t.front_fender_reach : t.rear_fender_reach});
    }
    m.set_property("wheelHubs", std::move(hubs));
    m.set_property("fenderReach",
                   glm::vec3(gear_f32(params.wheels[0].width) * 0.5f + 0.05f, 0.13f, t.fender_fade));
    m.set_property("lowerBandColor", optional_vec(t.lower_band_color));
    m.set_property("upperBand", t.upper_band);
    m.set_property("upperBandColor", optional_vec(t.upper_band_color));
    m.set_property("pinstripeColor", optional_vec(t.pinstripe_color));
    m.set_property("pinstripeWidth", t.pinstripe_width);
    m.set_property("sectionCount", std::int32_t{16});
    m.set_property("bodySections", body_sections(body_part(), sculpted_body_parts().kinds));
    std::vector<glm::vec4> paints{colour_vec(a.body_color)};
    for (const Color c : a.extra_body_colors) paints.push_back(colour_vec(c));
    if (paints.size() >= 5)
        common::panic(fmt::format("the body has {} colours, the car shader takes 4", paints.size()));
    m.set_property("paintCount", static_cast<std::int32_t>(paints.size()));
    m.set_property("paintColors", std::move(paints));
    m.set_property("paintAngle", a.paint_angle * 0.01745329238474369f);
    m.set_property("paintSpacing", a.paint_spacing);
    m.set_property("paintBlend", a.paint_blend);
    m.set_property("paintBoxMin", body_box().min);
    m.set_property("paintBoxMax", body_box().max);
    return m;
}

struct TyreGroup {
    MaterialResource material;
    float radius = 0.0f, half_width = 0.0f;
    bool steerable = false;
    Skin skin;
};

struct RimSet {
    Skin face, back, disc;
    MaterialResource face_material, back_material, disc_material;
    float radius = 0.0f;
};

bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The blur disc of one wheel, inside the spokes' depth.
void blur_disc(MeshBuilder& builder, RimStyle style, float radius, float w, float s) {
    const float q = 0.72f * radius;
    const float h = 0.28f * radius;
    const float p = 0.9f * q;
    const float k = 0.055f / (p - h);
    const SpokeLayout layout = spoke_bands(style, h, p);
    float lo = 0.0f, hi = 0.02f;
    for (const Band& band : layout.bands) {
        lo = std::fmax(lo, band.lift);
        hi = std::fmin(hi, band.lift + band.thickness);
    }
    lo += 0.002f;
    hi -= 0.002f;
    const std::array<float, 3> rings{0.034f, h, p - 0.001f};
    const auto depth = [&](float r) { return 0.055f * (std::max(r, h) - h) / (p - h); };
    for (const auto& [f, e] : {std::pair{s, lo}, std::pair{-s, hi}}) {
        for (int annulus = 0; annulus < 2; ++annulus) {
            const float ra = rings[static_cast<std::size_t>(annulus)];
            const float rb = rings[static_cast<std::size_t>(annulus) + 1];
            for (int j = 0; j < 48; ++j) {
                const float a0 = static_cast<float>(j) * 6.2831855f / 48.0f;
                const float a1 = static_cast<float>(j + 1) * 6.2831855f / 48.0f;
                const auto corner = [&](float r, float a) {
                    const float x = s * (w - 0.085f + depth(r)) - e * s;
                    const glm::vec3 n = r <= h ? glm::vec3(f, 0.0f, 0.0f)
                                               : glm::normalize(glm::vec3(f, -k * f * s * std::cos(a),
                                                                          -k * f * s * std::sin(a)));
                    return FaceCorner{
                        {x, r * std::cos(a), r * std::sin(a)}, n, {r * std::cos(a), r * std::sin(a)}};
                };
                quad(builder, {corner(ra, a0), corner(rb, a0), corner(rb, a1), corner(ra, a1)});
            }
        }
    }
}

SurfaceResource digit_surface(bool vertical, float length) {
    MeshBuilder builder(1024, 4096);
    segment_faces(builder, glm::vec3(0.0f), vertical, length);
    return surface(std::move(builder));
}

void render_mask_two(ks::graph::Graph& graph, NodeHandle root) {
    std::vector<NodeHandle> stack{root};
    while (!stack.empty()) {
        const NodeHandle next = stack.back();
        stack.pop_back();
        auto* node = graph.try_get_mut(next);
        if (node == nullptr) common::panic("a car's node is in the scene");
        for (const NodeHandle child : node->base().children) stack.push_back(child);
        node->base_mut().render_mask.set_value_and_mark(ks::graph::physics::BitMask{2});
    }
}

// The pieces every wheel of the running gear draws with: the link cylinder,
// the boot surface, the suspension's and the ski's materials and the
// colours of tyres and rims.
struct GearPieces {
    SurfaceResource cylinder;
    SurfaceResource boot;
    MaterialResource strut_material, chrome_material, spring_material, boot_material, ski_material;
    Color tyre_color, accent, rim_color, back_color;
    std::uint8_t rim_kind = 0;
};

// What the wheels fill: the bones, the tyre groups, the rim sets and the
// shared skins.
struct GearSkins {
    Bones bones;
    std::vector<TyreGroup> groups;
    std::vector<RimSet> rim_sets;
    Skin nut, link, strut, chrome, spring, boot, ski, digit;
};

// 1: the shared pieces, their materials entered in the car's looks.
GearPieces shared_pieces(CarNodes& car, const CarParams& params, const CarAppearance& a,
                         const CarLook& look) {
    GearPieces out;
    out.cylinder = SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
        ks::mesh::surface::SurfaceData::make_cylinder(16, 1.0f, glm::mat4(1.0f))));
    MeshBuilder boot_builder(1024, 4096);
    boot_faces(boot_builder);
    out.boot = surface(std::move(boot_builder));

    const bool strut_given = a.strut_color.has_value();
    const bool strut_metal = !strut_given || picked_finish(*a.strut_color) == 1;
    const Color strut_color = a.strut_color.value_or(Color::opaque(62, 63, 66));
    const Color chrome_color = a.strut_color.value_or(Color::opaque(230, 232, 236));
    out.strut_material = embed(strut_metal ? look.material(1, strut_color, 0.5f, 0.0f)
                                           : look.material(6, strut_color, 0.45f, 0.3f));
    out.chrome_material = embed(strut_metal ? look.material(1, chrome_color, 0.12f, 0.0f)
                                            : look.material(6, chrome_color, 0.25f, 0.6f));
    auto spring = look.material(4, a.spring_color, 0.35f, 0.5f);
    if (a.spring_gradient) {
        spring.set_property("gradientColor", *a.spring_gradient);
        spring.set_property("gradientShare", 1.0f);
    }
    out.spring_material = embed(std::move(spring));
    out.boot_material = embed(look.material(4, Color::opaque(14, 14, 16), 0.8f, 0.05f));
    car.looks.emplace_back(out.strut_material, strut_color);
    car.looks.emplace_back(out.chrome_material, chrome_color);
    car.looks.emplace_back(out.spring_material, a.spring_color);
    car.looks.emplace_back(out.boot_material, Color::opaque(14, 14, 16));
    car.suspension = suspension_geometry(params);
    out.ski_material = embed(look.material(6, a.body_color, 0.35f, 0.5f));
    car.looks.emplace_back(out.ski_material, a.body_color);

    out.tyre_color = a.tyre_color.value_or(Color::opaque(255, 255, 255));
    out.accent = a.tyre_wall_color                    ? *a.tyre_wall_color
                 : a.tyre_wall == TyreWall::WhiteWall ? Color::opaque(255, 255, 255)
                                                      : a.body_color;
    out.rim_color = a.rim_color.value_or(a.body_color);
    const auto back_byte = [](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<float>(c) * 0.8f, 0.0f, 255.0f));
    };
    out.back_color = {back_byte(out.rim_color.r), back_byte(out.rim_color.g), back_byte(out.rim_color.b),
                      255};
    out.rim_kind = static_cast<std::uint8_t>(5 * static_cast<int>(a.rim_finish) + 1);
    return out;
}

// 2.3: the tyre group of a wheel's size and steering, made on first meeting
// with its tread material; gives its index.
std::size_t tyre_group(CarNodes& car, const CarAppearance& a, const CarLook& look, const GearPieces& pieces,
                       std::vector<TyreGroup>& groups, float radius, float w, bool steerable) {
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const TyreGroup& g) {
        return same_bits(g.radius, radius) && same_bits(g.half_width, w) && g.steerable == steerable;
    });
    if (group != groups.end()) return static_cast<std::size_t>(group - groups.begin());
    auto m = look.material(3, Color::opaque(255, 255, 255), 0.8f, 0.2f);
    m.set_property("treadStyle", static_cast<std::uint32_t>(a.tread));
    m.set_property("treadFront", steerable ? 1.0f : 0.0f);
    m.set_property("accentColor", pieces.accent);
    m.set_property("tyreWall", a.tyre_wall == TyreWall::Ring    ? glm::vec2(0.7f, 0.8f)
                               : a.tyre_wall == TyreWall::Plain ? glm::vec2(1.0f, 0.0f)
                                                                : glm::vec2(0.08f, 0.84f));
    m.set_property("tyreColor", pieces.tyre_color);
    m.set_property("treadSize", glm::vec3(6.2831855f * radius, w - 0.045f, 0.07068584f));
    auto material = embed(std::move(m));
    car.looks.emplace_back(material, Color::opaque(255, 255, 255));
    groups.push_back(TyreGroup{material, radius, w, steerable, {}});
    car.tyre_spins.push_back(TyreSpin{{}, 0.0f, 0.0f, 0.0f, 0.0f, radius});
    return groups.size() - 1;
}

// 2.4: the rim set of a wheel's size, made on first meeting with its face,
// back and disc materials; gives its index.
std::size_t rim_set(CarNodes& car, const CarAppearance& a, const CarLook& look, const GearPieces& pieces,
                    std::vector<RimSet>& rim_sets, float radius) {
    const auto set = std::find_if(rim_sets.begin(), rim_sets.end(),
                                  [&](const RimSet& r) { return same_bits(r.radius, radius); });
    if (set != rim_sets.end()) return static_cast<std::size_t>(set - rim_sets.begin());
    const auto cover = rim_cover(a.rim_style, radius);
    const float q = 0.72f * radius;
    const auto style = static_cast<std::uint8_t>(a.rim_style);
    auto face_m = look.rim(pieces.rim_kind, a.body_color, pieces.rim_color, q, style);
    spin_rim(face_m, 1, cover, q);
    auto back_m = a.rim_finish == RimFinish::Plastic ? look.material(6, pieces.back_color, 0.4f, 0.4f)
                                                     : look.material(1, pieces.back_color, 0.45f, 0.0f);
    if (a.rim_finish != RimFinish::Plastic) {
        back_m.set_property("reflection", 0.5f);
        back_m.set_property("skyLight", 0.3f);
    }
    spin_rim(back_m, 2, cover, q);
    auto disc_m = look.rim(pieces.rim_kind, a.body_color, pieces.rim_color, q, style);
    spin_rim(disc_m, 3, cover, q);
    RimSet made;
    made.face_material = embed(std::move(face_m));
    made.back_material = embed(std::move(back_m));
    made.disc_material = embed(std::move(disc_m));
    made.radius = radius;
    car.looks.emplace_back(made.face_material, pieces.rim_color);
    car.looks.emplace_back(made.back_material, pieces.back_color);
    car.looks.emplace_back(made.disc_material, pieces.rim_color);
    rim_sets.push_back(std::move(made));
    return rim_sets.size() - 1;
}

// 2.9: the fourteen link pivots of wheel `i`, each in its skin.
WheelParts add_links(ks::graph::Graph& graph, NodeHandle root, std::size_t i, const GearPieces& pieces,
                     const SurfaceResource& spring_surface, GearSkins& gear) {
    const auto link = [&](std::string_view part, Skin& skin, const SurfaceResource& data) {
        const auto added = gear.bones.add(graph, root, fmt::format("{}_{}", part, i),
                                          ks::transform::TransformBuilder().build());
        skin.add(data, added.number);
        return added.handle;
    };
    WheelParts parts;
    parts.lower_front = link("lower_front", gear.link, pieces.cylinder);
    parts.lower_rear = link("lower_rear", gear.link, pieces.cylinder);
    parts.upper_front = link("upper_front", gear.link, pieces.cylinder);
    parts.upper_rear = link("upper_rear", gear.link, pieces.cylinder);
    parts.upright = link("upright", gear.link, pieces.cylinder);
    parts.damper_body = link("damper_body", gear.strut, pieces.cylinder);
    parts.damper_rod = link("damper_rod", gear.chrome, pieces.cylinder);
    parts.spring = link("spring", gear.spring, spring_surface);
    parts.lower_seat = link("lower_seat", gear.chrome, pieces.cylinder);
    parts.upper_seat = link("upper_seat", gear.chrome, pieces.cylinder);
    parts.stub_axle = link("stub_axle", gear.link, pieces.cylinder);
    parts.drive_shaft = link("drive_shaft", gear.link, pieces.cylinder);
    parts.inner_boot = link("inner_boot", gear.boot, pieces.boot);
    parts.outer_boot = link("outer_boot", gear.boot, pieces.boot);
    return parts;
}

// 2: one wheel: its tyre, rim, blur disc and nut on its pivot, its ski, its
// spring and its links.
void build_wheel(CarNodes& car, ks::graph::Graph& graph, const CarParams& params, const CarAppearance& a,
                 const CarLook& look, const GearPieces& pieces, GearSkins& gear, std::size_t i) {
    const auto& wheel = params.wheels[i];
    const float radius = gear_f32(wheel.radius);
    const float w = gear_f32(wheel.width) * 0.5f;
    const float s = std::isnan(gear_f32(wheel.hardpoint.x))     ? std::nanf("")
                    : std::signbit(gear_f32(wheel.hardpoint.x)) ? -1.0f
                                                                : 1.0f;
    const glm::vec3 c = wheel_centre(wheel);
    MeshBuilder tyre(4096, 16384), face(4096, 16384), nut(1024, 4096), back(4096, 16384);
    tyre_faces(tyre, radius, w);
    wheel_faces(a.rim_style, face, nut, back, radius, w, s);
    const auto wheel_bone = gear.bones.add(graph, car.root, fmt::format("wheel_{}", i), placed_at(c));
    car.wheels[i] = wheel_bone.handle;

    const std::size_t group = tyre_group(car, a, look, pieces, gear.groups, radius, w, wheel.steerable);
    gear.groups[group].skin.add(surface(std::move(tyre)), wheel_bone.number);
    car.tyre_spins[group].wheels.push_back(i);

    RimSet& set = gear.rim_sets[rim_set(car, a, look, pieces, gear.rim_sets, radius)];
    MeshBuilder disc(1024, 4096);
    blur_disc(disc, a.rim_style, radius, w, s);
    const std::uint8_t steer_tag = wheel.steerable ? 0 : 1;
    for (auto [skin, builder] :
         {std::pair{&set.face, &face}, std::pair{&set.back, &back}, std::pair{&set.disc, &disc}}) {
        const std::size_t first = skin->vertices.size();
        skin->add(surface(std::move(*builder)), wheel_bone.number);
        skin->tag_from(first, steer_tag);
    }
    gear.nut.add(surface(std::move(nut)), wheel_bone.number);

    // The ski, shown in place of the wheel while it glides on water.
    MeshBuilder ski_body(1024, 4096), ski_fittings(1024, 4096);
    ski_faces(ski_body, ski_fittings, radius);
    const auto ski_bone = gear.bones.add(graph, car.root, fmt::format("ski_{}", i), placed_at(c));
    car.skis[i] = ski_bone.handle;
    gear.ski.add(surface(std::move(ski_body)), ski_bone.number);
    gear.link.add(surface(std::move(ski_fittings)), ski_bone.number);

    MeshBuilder spring_builder(1024, 4096);
    spring_faces(spring_builder, car.suspension[i].spring_rest_length);
    const SurfaceResource spring_surface = surface(std::move(spring_builder));
    car.wheel_parts[i] = add_links(graph, car.root, i, pieces, spring_surface, gear);
}

// 4: the speed readout's three seven-segment digits on the tail.
void add_digits(CarNodes& car, ks::graph::Graph& graph, const CarParams& params, GearSkins& gear) {
    const SurfaceResource across = digit_surface(false, 0.06f);
    const SurfaceResource upright = digit_surface(true, 0.046f);
    constexpr std::array<float, 3> digit_x{0.115f, 0.0f, -0.115f};
    constexpr std::array<float, 7> offset_x{0.0f, -0.033f, -0.033f, 0.0f, 0.033f, 0.033f, 0.0f};
    constexpr std::array<float, 7> offset_y{0.5745f, 0.5485f, 0.4965f, 0.4705f, 0.4965f, 0.5485f, 0.5225f};
    constexpr std::array<bool, 7> vertical{false, true, true, false, true, true, false};
    const float tail = shift_lights::body_tail(params);
    for (std::size_t d = 0; d < 3; ++d) {
        car.digit_centres[d] = {digit_x[d], offset_y[6], tail - 0.018f};
        for (std::size_t k = 0; k < 7; ++k) {
            const auto added =
                gear.bones.add(graph, car.root, fmt::format("digit_{}_{}", d, k),
                               placed_at({digit_x[d] + offset_x[k], offset_y[k], tail - 0.018f}));
            gear.digit.add(vertical[k] ? upright : across, added.number);
            car.digits[d][k] = DigitSegment{added.handle, glm::vec3(1.0f)};
        }
    }
}

// 7: the skins built into the "parts", "rims" and "rim_blur" meshes.
void build_gear_meshes(CarNodes& car, ks::graph::Graph& graph, const GearPieces& pieces, GearSkins& gear,
                       const MaterialResource& link_material, const MaterialResource& nut_material,
                       const MaterialResource& digit_material) {
    Bones& bones = gear.bones;
    std::vector<ks::mesh::surface::Surface> parts_surfaces, rims_surfaces, blur_surfaces;
    for (TyreGroup& g : gear.groups) parts_surfaces.push_back(std::move(g.skin).build(g.material, bones));
    for (RimSet& r : gear.rim_sets) {
        rims_surfaces.push_back(std::move(r.face).build(r.face_material, bones));
        rims_surfaces.push_back(std::move(r.back).build(r.back_material, bones));
        blur_surfaces.push_back(std::move(r.disc).build(r.disc_material, bones));
        const float q = 0.72f * r.radius;
        car.spin_materials.push_back({r.face_material, q, 1});
        car.spin_materials.push_back({r.back_material, q, 2});
        car.spin_materials.push_back({r.disc_material, q, 3});
    }
    parts_surfaces.push_back(std::move(gear.nut).build(nut_material, bones));
    parts_surfaces.push_back(std::move(gear.link).build(link_material, bones));
    parts_surfaces.push_back(std::move(gear.strut).build(pieces.strut_material, bones));
    parts_surfaces.push_back(std::move(gear.chrome).build(pieces.chrome_material, bones));
    parts_surfaces.push_back(std::move(gear.spring).build(pieces.spring_material, bones));
    parts_surfaces.push_back(std::move(gear.boot).build(pieces.boot_material, bones));
    parts_surfaces.push_back(std::move(gear.ski).build(pieces.ski_material, bones));
    parts_surfaces.push_back(std::move(gear.digit).build(digit_material, bones));
    mesh_node(graph, "parts", std::move(parts_surfaces), car.root);
    car.rims = mesh_node(graph, "rims", std::move(rims_surfaces), car.root);
    car.rim_blur = mesh_node(graph, "rim_blur", std::move(blur_surfaces), car.root);
}

// 8: the booster: its bells and its flame, hidden until it fires.
void add_booster(CarNodes& car, ks::graph::Graph& graph, const CarParams& params,
                 const MaterialResource& bell_material, const MaterialResource& bell_glow) {
    const auto [first, second] = rocket_flame::mouths(params);
    const rocket_flame::Bells made = rocket_flame::bells(first, second);
    std::vector<ks::mesh::surface::Surface> bell_surfaces;
    bell_surfaces.push_back(plain_surface(made.outer.surface(), bell_material));
    bell_surfaces.push_back(plain_surface(made.inner.surface(), bell_glow));
    const NodeHandle bells_node =
        ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name("booster_bells").with_visibility(false))
            .with_surfaces(std::move(bell_surfaces))
            .build(graph);
    graph.link_nodes(bells_node, car.root);

    auto flame = kelvane_material::Material::from_shader(rocket_flame::flame_shader());
    flame.set_property("exhaust", rocket_flame::exhaust_axis);
    flame.set_property("mouthRadius", rocket_flame::mouth_radius);
    car.flame_material = embed(std::move(flame));
    std::vector<ks::mesh::surface::Surface> flame_surfaces;
    flame_surfaces.push_back(plain_surface(rocket_flame::flame_surface({first, second}), car.flame_material));
    const NodeHandle flame_node = ks::mesh::MeshBuilder(ks::base::BaseBuilder()
                                                            .with_name("booster_flame")
                                                            .with_visibility(false)
                                                            .with_frustum_culling(false)
                                                            .with_cast_shadows(false))
                                      .with_surfaces(std::move(flame_surfaces))
                                      .with_render_path(ks::mesh::RenderPath::Forward)
                                      .build(graph);
    graph.link_nodes(flame_node, car.root);
    scene::env_probes::keep_out_of_captures(graph, flame_node);
    car.flame_nodes = {bells_node, flame_node};
}

// The running gear: wheels, rims, tyres, blur discs, suspension links, ski
// pivots and the speed digits.
void running_gear(CarNodes& car, ks::graph::Graph& graph, const CarParams& params, const CarAppearance& a,
                  const CarLook& look, const MaterialResource& link_material,
                  const MaterialResource& nut_material, const MaterialResource& digit_material,
                  const MaterialResource& bell_material, const MaterialResource& bell_glow) {
    const GearPieces pieces = shared_pieces(car, params, a, look);

    // 2, 3: the wheels, each with its parts.
    GearSkins gear;
    for (std::size_t i = 0; i < 4; ++i) build_wheel(car, graph, params, a, look, pieces, gear, i);

    add_digits(car, graph, params, gear);

    // 5: the tyre lists, in group order.
    for (const TyreGroup& g : gear.groups) {
        car.tyre_materials.push_back(g.material);
        car.tyre_fronts.push_back(g.steerable);
    }

    // 6: the tyre lettering.
    if (a.tyre_brand) {
        // No logo of the catalogue has a size yet: an unknown height gives a square.
        car.tyre_brand = TyreBrand{paint::painter::start_tyre_brand(*a.tyre_brand), 1.0f,
                                   gear_f32(params.wheels[0].radius) * 0.46f * 0.27999997f};
    }

    build_gear_meshes(car, graph, pieces, gear, link_material, nut_material, digit_material);
    add_booster(car, graph, params, bell_material, bell_glow);

    // 9, 10: every node in the car's render mask; the blur discs cast no shadow.
    render_mask_two(graph, car.root);
    auto* blur = graph.try_get_mut(car.rim_blur);
    if (blur == nullptr || blur->cast<ks::mesh::Mesh>() == nullptr)
        common::panic("the blur discs are a mesh");
    blur->base_mut().cast_shadows.set_value_and_mark(false);
}

}  // namespace

std::vector<FlagMount> flag_mounts(std::string_view size, std::string_view side, float top) {
    namespace ws = game::wire::style;
    if (!position_in(ws::CAR_FLAG_SIZES, size))
        common::panic(fmt::format("'{}' is not a flag on a car, they are {}", size,
                                  common::quoted_list(ws::CAR_FLAG_SIZES)));
    constexpr float height = 0.775f, z = -1.3f;
    std::vector<FlagMount> mounts;
    if (side == "right") {
        mounts.push_back({{-0.5f, height, z}, 0.0f, true});
    } else if (side == "left") {
        mounts.push_back({{0.5f, height, z}, 0.0f, false});
    } else if (side == "both") {
        mounts.push_back({{-0.5f, height, z}, 0.0f, true});
        mounts.push_back({{0.5f, height, z}, 0.0f, false});
    } else {
        // Crossed: the masts lean towards each other, each standing 0.1 m
        // beyond the centre line at 5 cm over the body's top.
        struct Crossing {
            std::string_view side;
            float tangent, angle;
        };
        constexpr std::array<Crossing, 3> crossings{
            {{"crossed 30", 0.5773502588272095f, 0.5235987901687622f},
             {"crossed 45", 1.0f, 0.7853981852531433f},
             {"crossed 60", 1.732050895690918f, 1.0471975803375244f}}};
        const auto* crossing = std::find_if(crossings.begin(), crossings.end(),
                                            [&](const Crossing& c) { return c.side == side; });
        if (crossing == crossings.end())
            common::panic(fmt::format("'{}' is not a flag side, they are {}", side,
                                      common::quoted_list(ws::FLAG_SIDES)));
        const float d = (top + 0.05f - height) * crossing->tangent - 0.1f;
        mounts.push_back({{d, height, z}, crossing->angle, true});
        mounts.push_back({{-d, height, z}, -crossing->angle, false});
    }
    if (size == "off") mounts.clear();
    return mounts;
}

namespace {

// The flags of the car's style under the body, their materials in `looks`.
void build_flags(CarNodes& car, ks::graph::Graph& graph, const CarLook& look, const CarAppearance& a) {
    const float top = body_box().max.y;
    const std::vector<FlagMount> mounts = flag_mounts(a.car_flag, a.flag_side, top);
    if (mounts.empty()) return;
    auto cloth = look.material(9, Color::opaque(255, 255, 255), 0.8f, 0.3f);
    cloth.bind("picture", kelvane_material::MaterialResourceBinding(paint::flags::large_texture()));
    const auto cloth_material = embed(std::move(cloth));
    const Color mast_color = a.flag_mast_color.value_or(Color::opaque(70, 72, 76));
    const auto mast_material = embed(a.flag_mast_color ? look.material(1, mast_color, 0.3f, 0.6f)
                                                       : look.material(1, mast_color, 0.35f, 0.0f));
    car.looks.emplace_back(cloth_material, Color::opaque(255, 255, 255));
    car.looks.emplace_back(mast_material, mast_color);
    for (const FlagMount& mount : mounts) {
        std::string_view key = mount.flies_right ? a.flag_right : a.flag_left;
        if (key.empty()) key = a.country_flag;
        if (key.empty()) key = "race_white";
        auto flag = car_flag::CarFlag::build(graph, car.body, mount.position, a.car_flag == "big", mount.lean,
                                             top + 0.05f, key, cloth_material, mast_material);
        if (flag) car.flags.push_back(std::move(*flag));
    }
}

}  // namespace

namespace {

// The materials the car's parts share (the paint aside), entered in the
// car's looks after the paint.
struct SharedMaterials {
    MaterialResource steering, link, nut, trim, digit, bell, bell_glow;
    Color digit_color;
};

// 5: the steering wheel's, the links', the nuts', the trim's, the digits'
// and the booster bells' materials.
SharedMaterials shared_materials(CarNodes& car, const CarLook& look, const CarAppearance& a) {
    SharedMaterials m;
    m.steering = embed(look.material(2, Color::opaque(255, 255, 255), 0.32f, 0.9f));
    const Color link_color = a.link_color.value_or(Color::opaque(62, 63, 66));
    const bool link_metal = !a.link_color || picked_finish(*a.link_color) == 1;
    m.link = embed(link_metal ? look.material(1, link_color, 0.5f, 0.0f)
                              : look.material(6, link_color, 0.4f, 0.3f));
    const Color rim_color = a.rim_color.value_or(a.body_color);
    const Color nut_color = a.nut_color.value_or(rim_color);
    const bool plastic = a.rim_finish == RimFinish::Plastic;
    m.nut = embed(look.material(static_cast<std::uint8_t>(5 * static_cast<int>(a.rim_finish) + 1), nut_color,
                                0.3f, plastic ? 0.5f : 0.0f));
    m.trim = embed(look.material(4, Color::opaque(18, 18, 20), 0.4f, 0.3f));
    m.digit_color = a.digit_color.value_or(Color::opaque(255, 190, 60));
    m.digit = make_emissive_material(m.digit_color,
                                     {1.7f * linear_of(m.digit_color.r), 1.7f * linear_of(m.digit_color.g),
                                      1.7f * linear_of(m.digit_color.b)});
    m.bell = embed(look.material(1, Color::opaque(52, 50, 54), 0.45f, 0.0f));
    m.bell_glow = make_emissive_material(Color::opaque(255, 130, 40), {3.0f, 0.9f, 0.15f});
    car.looks = {{car.paint, a.body_color},
                 {m.steering, Color::opaque(255, 255, 255)},
                 {m.link, link_color},
                 {m.nut, nut_color},
                 {m.trim, Color::opaque(18, 18, 20)},
                 {m.digit, m.digit_color},
                 {m.bell, Color::opaque(52, 50, 54)},
                 {m.bell_glow, Color::opaque(255, 130, 40)}};
    return m;
}

// 7, 8: the lamps on the tail, then the body: the shell, the lamps'
// housing and their lenses.
void add_body(CarNodes& car, ks::graph::Graph& graph, const CarParams& params, const CarLook& look,
              const CarAppearance& a, const MaterialResource& trim_material) {
    MeshBuilder housing(1024, 4096), lenses(1024, 4096);
    shift_lights::lamp_boxes(housing, lenses, shift_lights::body_tail(params));
    car.lamps = embed(shift_lights::lamps_material(look, a));
    car.looks.emplace_back(car.lamps, Color::opaque(255, 255, 255));
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(
        plain_surface(sculpted_surface(body_part(), std::nullopt, glm::vec3(0.0f)), car.paint));
    surfaces.push_back(plain_surface(surface(std::move(housing)), trim_material));
    surfaces.push_back(plain_surface(surface(std::move(lenses)), car.lamps));
    car.body = mesh_node(graph, "body", std::move(surfaces), car.root);
}

// 9-11: the driver's helmet and its visor on the body.
void add_helmet(CarNodes& car, ks::graph::Graph& graph, const CarLook& look, const CarAppearance& a,
                const content::CarPart& helmet) {
    const Color helmet_color =
        a.helmet_color.value_or(part_color(helmet, "helmet", Color::opaque(255, 255, 255)));
    const Color visor_color = a.visor_color.value_or(part_color(helmet, "visor", Color::opaque(12, 15, 20)));
    const auto helmet_material = embed(look.material(6, helmet_color, 0.35f, 0.5f));
    const auto visor_material = embed(look.material(8, visor_color, 0.02f, 1.0f));
    car.looks.emplace_back(helmet_material, helmet_color);
    car.looks.emplace_back(visor_material, visor_color);
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(plain_surface(sculpted_surface(helmet, "helmet", glm::vec3(0.0f)), helmet_material));
    surfaces.push_back(plain_surface(sculpted_surface(helmet, "visor", glm::vec3(0.0f)), visor_material));
    car.head = mesh_node(graph, "helmet", std::move(surfaces), car.body);
}

// 15: the steering wheel about its centre.
void add_steering_wheel(CarNodes& car, ks::graph::Graph& graph, const MaterialResource& steering_material) {
    const content::CarPart& wheel_part = content::sculpted_part("Plane");
    const glm::vec3 centre = centroid(wheel_part);
    car.steering = ks::pivot::PivotBuilder(
                       ks::base::BaseBuilder().with_name("steering").with_local_transform(placed_at(centre)))
                       .build(graph);
    graph.link_nodes(car.steering, car.body);
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(plain_surface(sculpted_surface(wheel_part, std::nullopt, centre), steering_material));
    mesh_node(graph, "steering_wheel", std::move(surfaces), car.steering);
}

}  // namespace

CarNodes CarNodes::build(ks::Scene& scene, const CarParams& tuned, const CarAppearance& appearance,
                         std::string_view name, const CarLook& look) {
    const CarParams stock = CarParams::gt_v10();
    const CarParams* chosen = &tuned;
    if (auto checked = drawable(tuned); !checked) {
        common::log::warn(
            nodes_log,
            "the tuned car cannot be drawn as tuned ({}): it is drawn with the stock car's geometry",
            checked.error().message);
        chosen = &stock;
    }
    const CarParams& params = *chosen;
    const CarAppearance& a = appearance;
    ks::graph::Graph& graph = scene.graph;
    CarNodes car;

    // 1-3: the paint.
    car.paint = embed(paint_material(look, params, a));
    // 4: the painted decals, off the main thread.
    if (!a.trim.decals.empty())
        car.decal_layer =
            paint::painter::start_decal_layer(a.trim.decals, a.driver_name, a.race_number, a.country_flag);

    // 5: materials the car's parts share.
    const SharedMaterials m = shared_materials(car, look, a);

    // 6: the root.
    car.root = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name(name)).build(graph);

    // 7, 8: the lamps and the body.
    add_body(car, graph, params, look, a, m.trim);

    // 9-11: the driver's helmet.
    const content::CarPart& helmet = content::sculpted_part("helmet");
    add_helmet(car, graph, look, a, helmet);

    // 12: the underglow under the body.
    car.underglow = underglow::Underglow::build(graph, car.root, a, params);

    // 13: the flags on their masts at the rear.
    build_flags(car, graph, look, a);

    // 14: the neck the head turns about.
    car.neck = centroid(helmet) + glm::vec3(0.0f, -0.13f, -0.02f);
    car.neck_axis = glm::normalize(glm::vec3(0.0f, 0.13f, 0.02f));

    // 15: the steering wheel.
    add_steering_wheel(car, graph, m.steering);

    // 16: the running gear.
    running_gear(car, graph, params, a, look, m.link, m.nut, m.digit, m.bell, m.bell_glow);
    // The wheels and skis now exist: they keep the underglow off the road beneath them.
    if (car.underglow)
        car.underglow->block_with(graph, underglow::wheel_shields(params, car.wheels, car.skis));

    // 17: the record.
    car.env_probes = look.probes;
    shift_lights::ShiftGuide guide = shift_lights::shift_guide(params);
    car.shift_points = std::move(guide.shift_points);
    car.lamp_starts = std::move(guide.lamp_starts);
    car.limiter_rpm = guide.limiter_rpm;
    return car;
}

}  // namespace client::car::car_mesh
