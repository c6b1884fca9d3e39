#include "client/scene/screens.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/scene/map_render.hpp"
#include "client/scene/pads.hpp"
#include "client/scene/signs.hpp"
#include "client/scene/speed_signs.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"

namespace client::scene::screens {

namespace {

namespace ks = kelvane_impl::scene;
using ks::mesh::buffer::VertexAttributeUsage;

struct KeyHash {
    std::size_t operator()(const std::array<std::int64_t, 3>& k) const {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::int64_t v : k) h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001b3ull;
        return static_cast<std::size_t>(h);
    }
};

glm::vec3 world_of(const glm::mat4& m, glm::vec3 p) {
    glm::vec4 w = m * glm::vec4(p, 1.0f);
    if (w.w != 0.0f) return glm::vec3(w) / w.w;
    return glm::vec3(w);
}

kelvane_material::MaterialResource cached(Materials& materials, const std::string& name,
                                          const std::function<kelvane_material::MaterialResource()>& make) {
    auto found = materials.find(name);
    if (found == materials.end()) found = materials.emplace(name, make()).first;
    return found->second;
}

}  // namespace

void edit(const kelvane_material::MaterialResource& resource,
          const std::function<void(kelvane_material::Material&)>& change) {
    auto guard = resource.untyped.lock();
    auto* material =
        guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data()) : nullptr;
    if (material == nullptr) common::panic("a shader material is embedded");
    change(*material);
}

float upper_median(std::vector<float> samples) {
    std::sort(samples.begin(), samples.end(),
              [](float a, float b) { return signs::total_key(a) < signs::total_key(b); });
    return samples[samples.size() / 2];
}

std::optional<Kind> kind_of(std::string_view lowered) {
    for (std::size_t k = 0; k < kind_names.size(); ++k)
        for (std::string_view prefix : {"shader_dynamic_", "shader_no_shadow_"})
            if (lowered.contains(std::string(prefix) + std::string(kind_names[k])))
                return static_cast<Kind>(k);
    return std::nullopt;
}

common::Result<std::vector<glm::vec2>> pad_sizes(std::span<const glm::vec3> world,
                                                 std::span<const glm::vec2> screen,
                                                 std::span<const kelvane_math::TriangleDefinition> triangles,
                                                 std::string_view track, std::string_view name) {
    const std::vector<signs::Piece> pieces = signs::pieces(world, triangles);
    std::vector<std::uint32_t> piece_of(world.size(), 0);
    for (std::uint32_t p = 0; p < pieces.size(); ++p)
        for (std::uint32_t v : pieces[p].vertices) piece_of[v] = p;
    std::vector<std::vector<float>> lengths(pieces.size()), widths(pieces.size());
    for (const auto& t : triangles)
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = t[e], b = t[(e + 1) % 3];
            const float d = glm::distance(world[a], world[b]);
            const float du = std::abs(screen[a].x - screen[b].x);
            const float dv = std::abs(screen[a].y - screen[b].y);
            if (du > 0.0001f && !(dv > 0.0001f))
                lengths[piece_of[a]].push_back(d / du);
            else if (!(du > 0.0001f) && dv > 0.0001f)
                widths[piece_of[a]].push_back(d / dv);
        }
    std::vector<glm::vec2> sizes(pieces.size());
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        for (auto [list, word] : {std::pair{&lengths[p], "length"}, std::pair{&widths[p], "width"}})
            if (list->empty())
                return common::fail(fmt::format(
                    "track '{}': pad screen '{}' piece {} has no edge along its {}, so its size is not known",
                    track, name, p, word));
        sizes[p] = {upper_median(lengths[p]), upper_median(widths[p])};
    }
    std::vector<glm::vec2> out(world.size());
    for (std::size_t v = 0; v < world.size(); ++v) out[v] = sizes[piece_of[v]];
    return out;
}

common::Result<void> pad_screen_sizes(ks::mesh::surface::SurfaceData& data, const glm::mat4& global_transform,
                                      std::string_view track, std::string_view name) {
    if (const std::string fault = data.index_problem(); !fault.empty())
        return common::fail(fmt::format("track '{}': pad screen '{}': {}", track, name, fault));
    const auto& vertices = data.vertex_buffer;
    auto at = vertices.place_of<glm::vec3>(VertexAttributeUsage::Position);
    if (!at)
        return common::fail(
            fmt::format("track '{}': pad screen '{}' has no positions: {}", track, name, at.error().debug()));
    auto uv = vertices.place_of<glm::vec2>(VertexAttributeUsage::TexCoord2);
    if (!uv)
        return common::fail(fmt::format("track '{}': pad screen '{}' has no screen coordinates: {}", track,
                                        name, uv.error().debug()));
    std::vector<glm::vec3> world;
    std::vector<glm::vec2> screen;
    for (const auto& v : vertices.iter()) {
        world.push_back(world_of(global_transform, v.read_at(*at)));
        screen.push_back(v.read_at(*uv));
    }
    auto sizes = pad_sizes(world, screen, data.geometry_buffer.triangles(), track, name);
    if (!sizes) return std::unexpected(sizes.error());
    auto size_at = vertices.place_of<glm::vec2>(VertexAttributeUsage::TexCoord0);
    if (!size_at)
        return common::fail(fmt::format("track '{}': pad screen '{}' cannot take its size: {}", track, name,
                                        size_at.error().debug()));
    auto write = data.vertex_buffer.modify();
    std::size_t i = 0;
    for (auto v : write.iter_mut()) v.write_at(*size_at, (*sizes)[i++]);
    return {};
}

common::Result<std::vector<BeltVertex>> belt_coordinates(
    std::span<const glm::vec3> positions, std::span<const glm::vec2> belt,
    std::span<const kelvane_math::TriangleDefinition> triangles, std::string_view track,
    std::string_view name) {
    std::unordered_map<std::array<std::int64_t, 3>, float, KeyHash> width;
    for (const auto& t : triangles)
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = t[e], b = t[(e + 1) % 3];
            const float dv = std::abs(belt[a].y - belt[b].y);
            const float du = std::abs(belt[a].x - belt[b].x);
            if (!(dv > 0.0001f && du < 0.001f)) continue;
            const float w = glm::distance(positions[a], positions[b]) / dv;
            width[signs::millimetre_key(positions[a])] = w;
            width[signs::millimetre_key(positions[b])] = w;
        }
    std::vector<BeltVertex> out;
    out.reserve(positions.size());
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const auto found = width.find(signs::millimetre_key(positions[v]));
        if (found == width.end()) {
            const glm::vec3 p = positions[v];
            return common::fail(
                fmt::format("track '{}': belt '{}' has a vertex at [{}, {}, {}] with no edge across "
                            "the belt at its place, so its width is not known",
                            track, name, p.x, p.y, p.z));
        }
        const float w = found->second;
        out.push_back({{belt[v].x, (belt[v].y - 0.5f) * w}, {w * 0.5f, 0.0f}});
    }
    return out;
}

common::Result<void> belt_across_in_metres(ks::mesh::surface::SurfaceData& data, std::string_view track,
                                           std::string_view name) {
    if (const std::string fault = data.index_problem(); !fault.empty())
        return common::fail(fmt::format("track '{}': belt '{}': {}", track, name, fault));
    const auto& vertices = data.vertex_buffer;
    auto at = vertices.place_of<glm::vec3>(VertexAttributeUsage::Position);
    if (!at)
        return common::fail(
            fmt::format("track '{}': belt '{}' has no positions: {}", track, name, at.error().debug()));
    auto uv = vertices.place_of<glm::vec2>(VertexAttributeUsage::TexCoord2);
    if (!uv)
        return common::fail(fmt::format("track '{}': belt '{}' has no belt coordinates: {}", track, name,
                                        uv.error().debug()));
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> belt;
    for (const auto& v : vertices.iter()) {
        positions.push_back(v.read_at(*at));
        belt.push_back(v.read_at(*uv));
    }
    auto coordinates = belt_coordinates(positions, belt, data.geometry_buffer.triangles(), track, name);
    if (!coordinates) return std::unexpected(coordinates.error());
    auto half_at = vertices.place_of<glm::vec2>(VertexAttributeUsage::TexCoord0);
    if (!half_at)
        return common::fail(fmt::format("track '{}': belt '{}' cannot take its half width: {}", track, name,
                                        half_at.error().debug()));
    auto write = data.vertex_buffer.modify();
    std::size_t i = 0;
    for (auto v : write.iter_mut()) {
        v.write_at(*uv, (*coordinates)[i].coordinates);
        v.write_at(*half_at, (*coordinates)[i].half_width);
        ++i;
    }
    return {};
}

common::Result<void> dress(ks::mesh::Mesh& mesh, Kind kind, std::string_view written, Load& load) {
    const std::string lowered = common::ascii_lower(written);
    const auto forward_without_shadows = [&] {
        mesh.set_render_path(ks::mesh::RenderPath::Forward);
        mesh.base.cast_shadows.set_value_and_mark(false);
    };
    kelvane_material::MaterialResource material;
    if (kind == Kind::PadScreen) {
        // Each copy is measured once, so a geometry two pads share is
        // measured at the first of them.
        for (const auto& copy : map_render::own_geometry(mesh, load.copies)) {
            auto guard = copy.untyped.lock();
            auto* data = dynamic_cast<ks::mesh::surface::SurfaceData*>(guard->state.data());
            if (data == nullptr) common::panic("a geometry copy is loaded");
            if (auto sized = pad_screen_sizes(*data, mesh.base.global_transform, load.track, written); !sized)
                return sized;
        }
        if (lowered.contains("speed_band")) {
            auto surfaces =
                speed_signs::band_surfaces(mesh.surfaces(), mesh.base.global_transform, load.bands,
                                           load.materials, load.miles, load.round_to, load.track, written);
            if (!surfaces) return std::unexpected(surfaces.error());
            mesh.set_surfaces(std::move(*surfaces));
            forward_without_shadows();
            return {};
        }
        const auto pad = pads::kind_of(lowered);
        if (!pad)
            return common::fail(
                fmt::format("track '{}': the pad screen '{}' names no pad kind", load.track, written));
        material = cached(load.materials, fmt::format("pad_screen_{}", pads::kinds[*pad]), [&] {
            auto made = map_render::shader_material("pad_screen");
            edit(made, [&](kelvane_material::Material& m) {
                m.set_property("row", static_cast<float>(*pad));
                m.set_property("rows", static_cast<float>(pads::kinds.size()));
                m.bind("pictures", kelvane_material::MaterialResourceBinding(pads::texture()));
            });
            return made;
        });
    } else {
        std::string shader(kind_names[static_cast<std::size_t>(kind)]);
        if (kind == Kind::Belt && lowered.contains("belt_slow_shader")) shader = "belt_slow";
        material = cached(load.materials, shader, [&] {
            auto made = map_render::shader_material(shader);
            if (kind == Kind::SignScreen)
                edit(made, [&](kelvane_material::Material& m) {
                    m.set_property("columns", static_cast<float>(signs::columns));
                    m.set_property("rows", static_cast<float>(signs::rows_for(signs::pictures())));
                    m.bind("pictures", kelvane_material::MaterialResourceBinding(signs::texture()));
                });
            return made;
        });
        if (kind == Kind::Belt || kind == Kind::SignScreen) {
            // Each copy is rewritten once: two belts sharing one geometry
            // would otherwise be made (v − 0.5) · W twice.
            std::uint64_t billboards = 0;
            for (const auto& copy : map_render::own_geometry(mesh, load.copies)) {
                auto guard = copy.untyped.lock();
                auto* data = dynamic_cast<ks::mesh::surface::SurfaceData*>(guard->state.data());
                if (data == nullptr) common::panic("a geometry copy is loaded");
                if (kind == Kind::Belt) {
                    if (auto done = belt_across_in_metres(*data, load.track, written); !done) return done;
                    continue;
                }
                auto given = signs::choose_billboards(load.track, written, *data);
                if (!given) return std::unexpected(given.error());
                billboards += *given;
            }
            if (billboards > 0)
                common::log::info(map_render::log_target,
                                  "track model '{}': {} trackside billboards on '{}' given their pictures",
                                  load.track, billboards, written);
        }
    }
    std::vector<ks::mesh::surface::Surface> surfaces;
    for (const auto& surface : mesh.surfaces())
        surfaces.push_back(ks::mesh::surface::SurfaceBuilder(*surface.data).with_material(material).build());
    mesh.set_surfaces(std::move(surfaces));
    forward_without_shadows();
    return {};
}

}  // namespace client::scene::screens
