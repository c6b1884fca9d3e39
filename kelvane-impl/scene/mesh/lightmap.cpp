#include "kelvane-impl/scene/mesh/lightmap.hpp"

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace kelvane_impl::scene::mesh {

using buffer::VertexAttributeUsage;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

constexpr std::size_t coordinate_bytes = 8;  // two little-endian f32

const Mesh* mesh_of(const graph::Graph& graph, node::NodeHandle handle) {
    const node::Node* found = graph.try_get(handle);
    return found == nullptr ? nullptr : found->cast<Mesh>();
}

}  // namespace

std::uint64_t content_hash(const surface::SurfaceData& data) {
    const std::vector<kelvane_math::TriangleDefinition>& triangles = data.geometry_buffer.triangles();
    kelvane_core::hash::FastHasher t;
    t.write_u64(triangles.size());
    for (const kelvane_math::TriangleDefinition& triangle : triangles) {
        std::uint8_t bytes[12];
        std::memcpy(bytes, &triangle, sizeof(bytes));
        t.write_u64(3);
        std::uint64_t ab = 0;
        std::uint32_t c = 0;
        std::memcpy(&ab, bytes, 8);
        std::memcpy(&c, bytes + 8, 4);
        t.write_u64(ab);
        t.write_u32(c);
    }
    const std::vector<std::uint8_t>& bytes = data.vertex_buffer.raw_data();
    kelvane_core::hash::FastHasher v;
    v.write_u64(bytes.size());
    v.write_bytes(bytes.data(), bytes.size());
    const std::uint64_t th = t.finish();
    return th ^ (v.finish() + 0x9e3779b9ULL + (th << 6) + (th >> 2));
}

std::optional<std::string> apply_patch(surface::SurfaceData& data,
                                       const utils::lightmap::SurfaceDataPatch& patch,
                                       std::uint8_t location) {
    buffer::VertexBuffer& vertices = data.vertex_buffer;
    // Every check first: a patch that does not fit changes nothing.
    const buffer::VertexAttribute* existing = vertices.attribute(VertexAttributeUsage::TexCoord1);
    const std::size_t old_size = vertices.vertex_size();
    if (old_size == 0) return "the vertex size is 0";
    if (existing == nullptr && old_size + coordinate_bytes > 255) return "a vertex would grow past 255 bytes";
    const std::size_t size = existing != nullptr ? old_size : old_size + coordinate_bytes;
    const std::size_t offset = existing != nullptr ? existing->offset : old_size;
    if (offset + coordinate_bytes > size) return "the coordinates would lie outside a vertex";
    std::size_t count = vertices.vertex_count();
    for (const std::uint32_t index : patch.additional_vertices) {
        if (index >= count) return fmt::format("vertex {} of {} is duplicated", index, count);
        ++count;
    }
    if (count != patch.second_tex_coords.size())
        return fmt::format("{} coordinates for {} vertices", patch.second_tex_coords.size(), count);

    if (existing == nullptr) {
        const buffer::VertexAttributeDescriptor coordinates{
            VertexAttributeUsage::TexCoord1, buffer::VertexAttributeDataType::F32, 2, 0, location, false};
        if (auto added = vertices.append_attribute(coordinates); !added) return added.error().to_string();
    }
    data.geometry_buffer.modify().triangles() = patch.triangles;
    std::vector<std::uint8_t> bytes = vertices.raw_data();
    std::size_t end = bytes.size();
    bytes.resize(count * size);
    // Each index was checked against the vertices before it, copies included.
    for (const std::uint32_t index : patch.additional_vertices) {
        std::memcpy(bytes.data() + end, bytes.data() + std::size_t{index} * size, size);
        end += size;
    }
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(bytes.data() + i * size + offset, &patch.second_tex_coords[i], coordinate_bytes);
    buffer::VertexBufferRefMut access = vertices.modify();
    access.clear();
    if (auto pushed = access.push_vertex_bytes(bytes, size); !pushed) return pushed.error().to_string();
    return std::nullopt;
}

void apply_lightmap(graph::Graph& graph) {
    if (!graph.lightmap) return;
    const utils::lightmap::Lightmap& lightmap = *graph.lightmap;

    // Each shared data once, however many meshes draw it.
    std::vector<surface::SurfaceResource> shared;
    kelvane_core::hash::HashSet<std::uintptr_t> seen;
    for (const auto& [handle, entries] : lightmap.map) {
        const Mesh* mesh = mesh_of(graph, handle);
        if (mesh == nullptr) continue;
        for (const Surface& surface : mesh->surfaces()) {
            if (seen.insert(reinterpret_cast<std::uintptr_t>(surface.data->untyped.identity())).second)
                shared.push_back(*surface.data);
        }
    }
    for (const surface::SurfaceResource& resource : shared) {
        auto locked = lock_loaded(resource);
        if (!locked) continue;
        const std::uint64_t hash = content_hash(locked->data);
        auto patch = lightmap.patches.find(hash);
        if (patch == lightmap.patches.end()) continue;
        if (auto problem =
                apply_patch(locked->data, patch->second.patch, lightmap.second_tex_coord_location)) {
            Log::writeln(MessageKind::Warning,
                         fmt::format("The lightmap patch for surface data 0x{:016x} does not fit it: {}. Its "
                                     "geometry is left as it was.",
                                     hash, *problem));
        }
    }

    const kelvane_core::sstorage::ImmutableString binding_name(lightmap.texture_name);
    for (const auto& [handle, entries] : lightmap.map) {
        node::Node* found = graph.try_get_mut(handle);
        Mesh* mesh = found == nullptr ? nullptr : found->cast_mut<Mesh>();
        if (mesh == nullptr) continue;
        std::vector<Surface>& surfaces = mesh->surfaces_mut();
        for (std::size_t i = 0; i < std::min(surfaces.size(), entries.size()); ++i) {
            kelvane_material::MaterialResource copy = kelvane_material::deep_copy(*surfaces[i].material);
            {
                auto header = copy.untyped.lock();
                auto* material = header->state.is_ok()
                                     ? dynamic_cast<kelvane_material::Material*>(header->state.data())
                                     : nullptr;
                if (material != nullptr) material->bind(binding_name, entries[i].texture);
            }
            surfaces[i].material.set_value_and_mark(std::move(copy));
        }
    }
}

}  // namespace kelvane_impl::scene::mesh
