#include "kelvane-impl/resource/fbx/convert/mesh.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-impl/utils/raw_mesh_builder.hpp"
#include "kelvane-math/triangulate.hpp"

namespace kelvane_impl::resource::fbx::convert {

using error::fail;
using error::FbxError;
using error::FbxResult;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_impl::scene::mesh::surface::BlendShape;
using kelvane_impl::scene::mesh::surface::BlendShapesContainer;
using kelvane_impl::scene::mesh::surface::InputBlendShapeData;
using kelvane_impl::scene::mesh::surface::Surface;
using kelvane_impl::scene::mesh::surface::SurfaceData;
using kelvane_impl::scene::mesh::surface::SurfaceResource;
using kelvane_impl::scene::mesh::surface::VertexWeightSet;
using kelvane_impl::scene::mesh::vertex::AnimatedVertex;
using kelvane_impl::scene::mesh::vertex::StaticVertex;
using kelvane_impl::scene::node::NodeHandle;
using scene::FbxBlendShapeChannel;
using scene::FbxCluster;
using scene::FbxDeformer;
using scene::FbxLayerElement;
using scene::FbxMapping;
using scene::FbxMeshGeometry;
using scene::FbxReference;
using scene::FbxShapeGeometry;

glm::quat euler_rotation(glm::vec3 degrees) {
    const glm::vec3 radians = degrees * degrees_to_radians;
    const glm::quat qx = glm::angleAxis(radians.x, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::quat qy = glm::angleAxis(radians.y, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::quat qz = glm::angleAxis(radians.z, glm::vec3(0.0f, 0.0f, 1.0f));
    return qz * qy * qx;
}

glm::mat4 geometric_transform(const FbxModel& model) {
    const glm::mat4 translation = glm::translate(glm::mat4(1.0f), model.geometric_translation);
    const glm::mat4 rotation = glm::mat4_cast(euler_rotation(model.geometric_rotation));
    const glm::mat4 scaling = glm::scale(glm::mat4(1.0f), model.geometric_scale);
    return translation * rotation * scaling;
}

void add_bone_weight(VertexWeightSet& set, float weight, NodeHandle bone) {
    if (set.count < set.weights.size()) {
        set.weights[set.count++] = {weight, bone};
        return;
    }
    // A fifth bone would be lost anyway; what is kept must still move the
    // vertex as a whole, not further than its bones.
    float sum = 0.0f;
    for (const auto& kept : set.weights) sum += kept.value;
    if (sum < std::numeric_limits<float>::epsilon()) return;
    for (auto& kept : set.weights) kept.value /= sum;
}

namespace {

template <class T>
FbxResult<T> component_as(const FbxScene& fbx, Handle<FbxComponent> handle) {
    auto component = fbx.components().try_borrow(handle);
    if (!component) return fail(FbxError::of(FbxError::Kind::InvalidPoolHandle));
    const auto* value = (*component)->template as<std::remove_cvref_t<std::remove_pointer_t<T>>>();
    if (value == nullptr) return fail(FbxError::of(FbxError::Kind::UnexpectedType));
    return value;
}

// The element a corner takes. `vertex_side` is the control point (or, for
// material indices, the polygon counter), `polygon_vertex` the corner's
// position in the polygon vertex list.
template <class T>
FbxResult<T> element_at(const FbxLayerElement<T>& layer, std::size_t vertex_side,
                        std::size_t polygon_vertex) {
    std::size_t position = vertex_side;
    if (layer.mapping == FbxMapping::ByPolygonVertex) position = polygon_vertex;
    if (layer.mapping == FbxMapping::AllSame) position = 0;
    if (layer.reference == FbxReference::IndexToDirect) {
        if (position >= layer.index.size() || layer.index[position] < 0)
            return fail(FbxError::of(FbxError::Kind::IndexOutOfBounds));
        position = static_cast<std::size_t>(layer.index[position]);
    }
    if (position >= layer.elements.size()) return fail(FbxError::of(FbxError::Kind::IndexOutOfBounds));
    return layer.elements[position];
}

template <class B>
struct VertexOf;
template <class V>
struct VertexOf<utils::RawMeshBuilder<V>> {
    using type = V;
};

// A corner as every vertex kind has it.
struct Corner {
    glm::vec3 position{0.0f};
    glm::vec2 tex_coord{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec4 tangent{0.0f, 1.0f, 0.0f, 1.0f};
};

// The working data of one output surface.
struct SurfaceWork {
    using StaticBuilder = utils::RawMeshBuilder<StaticVertex>;
    using AnimatedBuilder = utils::RawMeshBuilder<AnimatedVertex>;
    explicit SurfaceWork(bool animated)
        : builder(animated ? decltype(builder)(std::in_place_index<1>, 0, 0)
                           : decltype(builder)(std::in_place_index<0>, 0, 0)) {}

    std::variant<utils::RawMeshBuilder<StaticVertex>, utils::RawMeshBuilder<AnimatedVertex>> builder;
    std::vector<InputBlendShapeData> blend_shapes;
    std::vector<VertexWeightSet> skin_data;

    // Adds the corner; its vertex index and whether the vertex is new.
    std::pair<std::uint32_t, bool> insert(const Corner& corner) {
        return std::visit(
            [&](auto& raw) {
                using V = typename VertexOf<std::remove_cvref_t<decltype(raw)>>::type;
                V vertex{};
                vertex.position = corner.position;
                vertex.tex_coord = corner.tex_coord;
                vertex.normal = corner.normal;
                vertex.tangent = corner.tangent;
                const bool added = raw.insert(vertex);
                return std::pair{raw.indices().back(), added};
            },
            builder);
    }

    FbxResult<SurfaceData> build() && {
        return std::visit(
            [](auto& raw) -> FbxResult<SurfaceData> {
                auto mesh = std::move(raw).build();
                using V = typename decltype(mesh.vertices)::value_type;
                if constexpr (std::is_same_v<V, StaticVertex>) {
                    return SurfaceData::from_raw_mesh(mesh);
                } else {
                    auto vertices = kelvane_impl::scene::mesh::buffer::VertexBuffer::new_from_vertices(
                        std::span<const V>(mesh.vertices));
                    if (!vertices) return fail(FbxError::custom(vertices.error().to_string()));
                    return SurfaceData(
                        std::move(*vertices),
                        kelvane_impl::scene::mesh::buffer::TriangleBuffer(std::move(mesh.triangles)));
                }
            },
            builder);
    }
};

// The triangles of one polygon as corner numbers; none when it has fewer
// than three corners or names a control point the geometry lacks.
void polygon_triangles(const FbxMeshGeometry& geometry, std::span<const std::int32_t> corners,
                       std::vector<kelvane_math::TriangleIndices>& out, std::vector<glm::vec3>& scratch) {
    out.clear();
    if (corners.size() < 3) return;
    for (const std::int32_t c : corners)
        if (c < 0 || static_cast<std::size_t>(c) >= geometry.vertices.size()) return;
    if (corners.size() == 3) {
        out.push_back({0, 1, 2});
        return;
    }
    scratch.clear();
    for (const std::int32_t c : corners) scratch.push_back(geometry.vertices[static_cast<std::size_t>(c)]);
    if (corners.size() > kelvane_math::max_ear_corners)
        Log::writeln(MessageKind::Warning,
                     fmt::format("FBX: a face of {} corners is cut as a fan from its first corner (the ear "
                                 "search takes at most {}); a concave face that large may look wrong",
                                 corners.size(), kelvane_math::max_ear_corners));
    kelvane_math::triangulate(scratch, out);
}

// The control point of a polygon vertex entry (the last one of a polygon is
// stored complemented).
std::int32_t control_point(std::int32_t entry) {
    return entry < 0 ? ~entry : entry;
}

struct GeometryDeformers {
    std::vector<VertexWeightSet> weights;  // per control point
    std::vector<const FbxBlendShapeChannel*> channels;
    std::vector<const FbxShapeGeometry*> shapes;
};

FbxResult<GeometryDeformers> gather_deformers(const FbxScene& fbx, const FbxMeshGeometry& geometry) {
    GeometryDeformers out;
    out.weights.resize(geometry.vertices.size());
    for (const auto deformer_handle : geometry.deformers) {
        auto deformer = component_as<const FbxDeformer*>(fbx, deformer_handle);
        if (!deformer) return fail(deformer.error());
        for (const auto member : (*deformer)->members) {
            auto component = fbx.components().try_borrow(member);
            if (!component) return fail(FbxError::of(FbxError::Kind::InvalidPoolHandle));
            if (const auto* cluster = (*component)->as<FbxCluster>()) {
                for (const auto& [index, weight] : cluster->weights) {
                    if (index < 0 || static_cast<std::size_t>(index) >= out.weights.size())
                        return fail(FbxError::of(FbxError::Kind::IndexOutOfBounds));
                    add_bone_weight(out.weights[static_cast<std::size_t>(index)], weight,
                                    bone_placeholder(cluster->model));
                }
            } else if (const auto* channel = (*component)->as<FbxBlendShapeChannel>()) {
                auto shape = component_as<const FbxShapeGeometry*>(fbx, channel->geometry);
                if (!shape) return fail(shape.error());
                out.channels.push_back(channel);
                out.shapes.push_back(*shape);
            }
        }
    }
    return out;
}

// Records the shape offsets of control point `c` under vertex `vertex`.
FbxResult<void> record_blend_shapes(const GeometryDeformers& deformers, std::int32_t c, std::uint32_t vertex,
                                    std::vector<InputBlendShapeData>& out) {
    namespace surface = kelvane_impl::scene::mesh::surface;
    for (std::size_t k = 0; k < deformers.shapes.size(); ++k) {
        const FbxShapeGeometry& shape = *deformers.shapes[k];
        if (shape.indices.empty()) continue;
        const auto row_entry = shape.indices.find(c);
        if (row_entry == shape.indices.end()) continue;
        if (row_entry->second < 0) return fail(FbxError::of(FbxError::Kind::IndexOutOfBounds));
        const auto row = static_cast<std::size_t>(row_entry->second);
        if (row >= shape.vertices.size()) return fail(FbxError::of(FbxError::Kind::IndexOutOfBounds));
        out[k].positions[vertex] = surface::to_half(shape.vertices[row]);
        if (shape.normals) {
            if (row >= shape.normals->size()) return fail(FbxError::of(FbxError::Kind::IndexOutOfBounds));
            out[k].normals[vertex] = surface::to_half((*shape.normals)[row]);
        }
        if (shape.tangents) {
            if (row >= shape.tangents->size()) return fail(FbxError::of(FbxError::Kind::IndexOutOfBounds));
            out[k].tangents[vertex] = surface::to_half((*shape.tangents)[row]);
        }
    }
    return {};
}

}  // namespace

FbxResult<NodeHandle> convert_mesh(kelvane_impl::scene::base::BaseBuilder base, const FbxScene& fbx,
                                   const FbxModel& model, kelvane_impl::scene::graph::Graph& graph,
                                   const MaterialMap& materials) {
    const glm::mat4 g = geometric_transform(model);
    const glm::mat3 g3(g);
    std::vector<Surface> surfaces;
    std::vector<BlendShape> blend_shapes;
    bool previous_had_channels = false;
    std::vector<kelvane_math::TriangleIndices> triangles;
    std::vector<glm::vec3> scratch;

    for (const auto geometry_handle : model.geoms) {
        auto found = component_as<const FbxMeshGeometry*>(fbx, geometry_handle);
        if (!found) return fail(found.error());
        const FbxMeshGeometry& geometry = **found;

        auto deformers = gather_deformers(fbx, geometry);
        if (!deformers) return fail(deformers.error());
        const bool has_channels = !deformers->channels.empty();
        if (has_channels) {
            if (previous_had_channels)
                Log::writeln(MessageKind::Warning, "More than two geoms with blend shapes?");
            blend_shapes.clear();
            for (const FbxBlendShapeChannel* channel : deformers->channels)
                blend_shapes.push_back(BlendShape{channel->name, channel->deform_percent});
        }
        previous_had_channels = has_channels;

        const std::size_t surface_count = std::max<std::size_t>(1, model.materials.size());
        const bool animated = !geometry.deformers.empty();
        std::vector<SurfaceWork> work;
        work.reserve(surface_count);
        for (std::size_t i = 0; i < surface_count; ++i) {
            SurfaceWork& surface = work.emplace_back(animated);
            for (const FbxBlendShapeChannel* channel : deformers->channels)
                surface.blend_shapes.push_back(
                    InputBlendShapeData{channel->name, channel->deform_percent, {}, {}, {}});
        }

        const bool by_polygon_materials =
            geometry.materials && geometry.materials->mapping == FbxMapping::ByPolygon;
        std::size_t polygon_counter = 0;
        std::size_t start = 0;
        while (start < geometry.indices.size()) {
            std::size_t end = start;
            while (end < geometry.indices.size() && geometry.indices[end] >= 0) ++end;
            end = std::min(end + 1, geometry.indices.size());
            std::vector<std::int32_t> corners;
            corners.reserve(end - start);
            for (std::size_t i = start; i < end; ++i) corners.push_back(control_point(geometry.indices[i]));
            polygon_triangles(geometry, corners, triangles, scratch);

            for (const auto& triangle : triangles) {
                for (const std::size_t corner_number : triangle) {
                    const std::size_t p = start + corner_number;
                    const std::int32_t c = corners[corner_number];
                    const auto cp = static_cast<std::size_t>(c);
                    Corner corner;
                    corner.position = glm::vec3(g * glm::vec4(geometry.vertices[cp], 1.0f));
                    if (geometry.normals) {
                        auto normal = element_at(*geometry.normals, cp, p);
                        if (!normal) return fail(normal.error());
                        corner.normal = *normal;
                    }
                    corner.normal = g3 * corner.normal;
                    glm::vec3 tangent(0.0f, 1.0f, 0.0f);
                    if (geometry.tangents) {
                        auto stored = element_at(*geometry.tangents, cp, p);
                        if (!stored) return fail(stored.error());
                        tangent = *stored;
                    }
                    corner.tangent = glm::vec4(g3 * tangent, 1.0f);
                    if (geometry.uvs) {
                        auto uv = element_at(*geometry.uvs, cp, p);
                        if (!uv) return fail(uv.error());
                        corner.tex_coord = glm::vec2(uv->x, 1.0f - uv->y);
                    }
                    std::size_t material = 0;
                    if (geometry.materials) {
                        auto index = element_at(*geometry.materials, polygon_counter, p);
                        if (!index) return fail(index.error());
                        if (*index < 0 || static_cast<std::size_t>(*index) >= surface_count)
                            return fail(FbxError::of(FbxError::Kind::IndexOutOfBounds));
                        material = static_cast<std::size_t>(*index);
                    }
                    SurfaceWork& target = work[material];
                    const auto [vertex, added] = target.insert(corner);
                    if (added && animated) target.skin_data.push_back(deformers->weights[cp]);
                    if (auto r = record_blend_shapes(*deformers, c, vertex, target.blend_shapes); !r)
                        return fail(r.error());
                }
            }
            if (by_polygon_materials) ++polygon_counter;
            start = end;
        }

        for (std::size_t i = 0; i < work.size(); ++i) {
            auto data = std::move(work[i]).build();
            if (!data) return fail(data.error());
            if (has_channels) {
                auto container = BlendShapesContainer::from_lists(data->vertex_buffer.vertex_count(),
                                                                  work[i].blend_shapes);
                if (!container) return fail(FbxError::custom(container.error()));
                data->blend_shapes_container = std::move(*container);
            }
            // Computed while the data is still ours alone: no lock to take.
            if (!geometry.tangents) (void)data->calculate_tangents();
            auto resource = SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(*data)));
            Surface surface(std::move(resource), kelvane_impl::scene::mesh::surface::new_standard_material(),
                            {}, false);
            surface.vertex_weights = std::move(work[i].skin_data);
            if (!model.materials.empty()) {
                const auto material = materials.find(model.materials[i]);
                if (material != materials.end()) {
                    surface.material.set_value_and_mark(material->second);
                } else {
                    Log::writeln(MessageKind::Error, "No respective material");
                }
            }
            surfaces.push_back(std::move(surface));
        }
    }

    return kelvane_impl::scene::mesh::MeshBuilder(std::move(base))
        .with_surfaces(std::move(surfaces))
        .with_blend_shapes(std::move(blend_shapes))
        .build(graph);
}

}  // namespace kelvane_impl::resource::fbx::convert
