#include "client/effects/bumpers/rail.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/geometric.hpp>

#include "client/effects/bumpers/meshes.hpp"
#include "client/scene/map_render.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::effects::bumpers {

namespace ks = kelvane_impl::scene;

namespace {

// The thinner of the two level axes; of equal ones the later.
std::size_t thin_axis(const BumperPost& post) {
    const std::size_t i = (post.axis + 1) % 3;
    const std::size_t j = (post.axis + 2) % 3;
    return post.half_extents[i] < post.half_extents[j] ? i : j;
}

// The colour of the largest band that glows or not, or `otherwise`.
std::array<std::uint8_t, 4> largest(const std::vector<scene::map_batch::CutBand>& bands, bool emissive,
                                    std::array<std::uint8_t, 4> otherwise) {
    const scene::map_batch::CutBand* best =
        largest_band(bands, [&](const scene::map_batch::CutBand& b) { return glows(b) == emissive; });
    return best ? best->colour : otherwise;
}

// A new pivot at `position` under `parent`.
NodeHandle pivot_at(ks::graph::Graph& graph, NodeHandle parent, const std::string& name, glm::vec3 position) {
    const NodeHandle pivot =
        ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name(name).with_local_transform(
                                    ks::transform::TransformBuilder().with_local_position(position).build()))
            .build(graph);
    if (!graph.is_valid_handle(pivot)) common::panic("a new pivot is in the graph");
    graph.link_nodes(pivot, parent);
    return pivot;
}

}  // namespace

WallLetters wall_letters(float height, float length, std::uint32_t text_width) {
    WallLetters letters;
    letters.rows = std::max(std::round(height / 0.075f), 13.0f);
    const float word = (height / letters.rows) * static_cast<float>(text_width) + 3.0f;
    letters.copies = std::max(std::floor(length / word), 1.0f);
    return letters;
}

glm::vec3 outward(const BumperPost& post, const scene::map_batch::PostCut& cut) {
    const glm::vec3 w = post.axes[thin_axis(post)];
    glm::vec3 sum(0.0f);
    for (const scene::map_batch::CutTriangle& t : cut.triangles) sum += t.a + t.b + t.c;
    const glm::vec3 c = sum / static_cast<float>(3 * std::max<std::size_t>(cut.triangles.size(), 1));
    return glm::dot(w, post.centre - c) >= 0.0f ? w : -w;
}

std::optional<Drawn> rail(ks::graph::Graph& graph, NodeHandle parent, std::size_t n, const BumperPost& post,
                          const scene::map_batch::PostCut& cut, const SharedLooks& looks,
                          std::string_view track) {
    const auto skip = [&]() -> std::optional<Drawn> {
        common::log::error(
            log_target,
            "track '{}': bumper {} has a rail's zone with no rail of {} drawn in it facing the "
            "road, so it is left as the file drew it",
            track, n, post.names.value_or(std::vector<std::string>{}));
        return std::nullopt;
    };
    if (cut.triangles.empty()) return skip();

    const glm::vec3 o = outward(post, cut);
    std::vector<scene::map_batch::CutTriangle> face, rest;
    for (const scene::map_batch::CutTriangle& t : cut.triangles)
        (glm::dot(t.normal, o) > 0.7f ? face : rest).push_back(t);
    const kelvane_core::color::Color rubber = rgba(largest(cut.bands, false, {20, 20, 22, 255}));
    if (face.empty()) {
        // The batcher took these out of the map already: they are drawn
        // back as they were, plain, and never move.
        const NodeHandle pivot = pivot_at(graph, parent, fmt::format("bumper_{}_rail", n), post.centre);
        RailFrame frame;
        frame.origin = post.centre;
        std::vector<ks::mesh::surface::Surface> surfaces;
        surfaces.push_back(
            make_surface(rail_surface(rest, frame, false), plain_material(rubber, looks.flat_230)));
        add_mesh(graph, pivot, fmt::format("bumper_{}_rail_rubber", n), std::move(surfaces), false);
        return skip();
    }

    RailFrame frame;
    frame.up_row = post.axes[post.axis];
    frame.along = glm::normalize(glm::cross(frame.up_row, o));
    frame.origin = post.centre;
    float up_min = std::numeric_limits<float>::infinity(), up_max = -up_min;
    float along_min = up_min, along_max = -up_min;
    for (const scene::map_batch::CutTriangle& t : face)
        for (const glm::vec3& p : {t.a, t.b, t.c}) {
            up_min = std::min(up_min, glm::dot(frame.up_row, p));
            up_max = std::max(up_max, glm::dot(frame.up_row, p));
            along_min = std::min(along_min, glm::dot(frame.along, p));
            along_max = std::max(along_max, glm::dot(frame.along, p));
        }
    frame.up_min = up_min;
    frame.along_min = along_min;
    const float H = up_max - up_min;
    const float L = along_max - along_min;
    const WallLetters letters = wall_letters(H, L, looks.text_width);

    const auto material = scene::map_render::shader_material("bumper");
    {
        auto guard = material.untyped.lock();
        auto* m =
            guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data()) : nullptr;
        if (m == nullptr) common::panic("a shader material is embedded");
        m->set_property("mode", 0.0f);
        m->set_property("litColor", linear(largest(cut.bands, true, {255, 30, 180, 255})));
        m->set_property("glow", stock_glow);
        m->set_property("idle", stock_idle);
        m->set_property("circumference", L);
        m->set_property("bandHeight", H);
        m->set_property("rows", letters.rows);
        m->set_property("copies", letters.copies);
        m->bind("text", kelvane_material::MaterialResourceBinding(looks.text));
    }

    const NodeHandle pivot = pivot_at(graph, parent, fmt::format("bumper_{}_rail", n), post.centre);
    {
        std::vector<ks::mesh::surface::Surface> surfaces;
        surfaces.push_back(make_surface(rail_surface(face, frame, true), material));
        surfaces.push_back(make_surface(rail_surface(face, frame, false), looks.shadow_caster));
        add_mesh(graph, pivot, fmt::format("bumper_{}_rail_face", n), std::move(surfaces), true);
    }
    if (!rest.empty()) {
        std::vector<ks::mesh::surface::Surface> surfaces;
        surfaces.push_back(
            make_surface(rail_surface(rest, frame, false), plain_material(rubber, looks.flat_230)));
        add_mesh(graph, pivot, fmt::format("bumper_{}_rail_rubber", n), std::move(surfaces), false);
    }

    Drawn drawn;
    drawn.lit = {material};
    drawn.shape = Rail{post.centre, o, pivot};
    drawn.zone = post;
    drawn.zone.half_extents[thin_axis(post)] += 1.0f;
    return drawn;
}

}  // namespace client::effects::bumpers
