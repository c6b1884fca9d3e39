#include "kelvane-impl/resource/gltf/surface.hpp"

#include <array>
#include <cstring>
#include <limits>

#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-math/half.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

using ::gltf::BufferSource;
using ::gltf::ComponentType;
using ::gltf::Document;
using ::gltf::Primitive;
using scene::mesh::buffer::BytesStorage;
using scene::mesh::buffer::VertexAttributeDataType;
using scene::mesh::buffer::VertexAttributeDescriptor;
using scene::mesh::buffer::VertexAttributeUsage;

// A stream of elements of `width` floats, or none when the attribute is
// absent or its data cannot be read.
struct Stream {
    std::vector<float> values;
    std::size_t width = 0;
    bool open = false;

    std::size_t size() const { return width == 0 ? 0 : values.size() / width; }
    bool has(std::size_t element) const { return open && element < size(); }
    const float* at(std::size_t element) const { return values.data() + element * width; }
};

// Floats as stored; unsigned bytes and shorts (normalised, as the reader
// requires of texture coordinates and weights) scaled by 1/255 or 1/65535,
// the factor rounded to single precision, so that 255 becomes exactly 1.
std::optional<std::vector<float>> read_scaled(const Document& doc, const BufferSource& buffers,
                                              std::uint32_t accessor) {
    const ComponentType type = doc.accessors[accessor].component_type;
    if (type == ComponentType::Float) {
        auto values = ::gltf::read_floats(doc, buffers, accessor, ::gltf::Finite::Allowed);
        if (!values) return std::nullopt;
        return std::move(*values);
    }
    auto raw = ::gltf::read_unsigned(doc, buffers, accessor);
    if (!raw) return std::nullopt;
    const float factor = type == ComponentType::UnsignedByte ? 1.0f / 255.0f : 1.0f / 65535.0f;
    std::vector<float> out(raw->size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>((*raw)[i]) * factor;
    return out;
}

Stream open_stream(const Document& doc, const Primitive& primitive, const BufferSource& buffers,
                   std::string_view name, std::size_t width) {
    Stream stream;
    stream.width = width;
    const auto accessor = primitive.attribute(name);
    if (!accessor) return stream;
    auto values = read_scaled(doc, buffers, *accessor);
    if (!values || values->size() % width != 0) return stream;
    stream.values = std::move(*values);
    stream.open = true;
    return stream;
}

// Joint indices as stored, four per vertex.
std::optional<std::vector<std::uint32_t>> open_joints(const Document& doc, const Primitive& primitive,
                                                      const BufferSource& buffers) {
    const auto accessor = primitive.attribute("JOINTS_0");
    if (!accessor) return std::nullopt;
    auto values = ::gltf::read_unsigned(doc, buffers, *accessor);
    if (!values || values->size() % 4 != 0) return std::nullopt;
    return std::move(*values);
}

constexpr std::array<VertexAttributeDescriptor, 1> position_vertex_layout = {
    VertexAttributeDescriptor{VertexAttributeUsage::Position, VertexAttributeDataType::F32, 3, 0, 0, false}};

// The sizes are constants, so that each copy is a few moves in place rather
// than a call per attribute and vertex.
template <std::size_t N>
void put(std::uint8_t* vertex, std::size_t offset, const float* values) {
    std::memcpy(vertex + offset, values, N * sizeof(float));
}

// A value from the stream, or the stand-in when it has none.
template <std::size_t N>
void put_or(std::uint8_t* vertex, std::size_t offset, const Stream& stream, std::size_t element,
            const std::array<float, N>& stand_in) {
    put<N>(vertex, offset, stream.has(element) ? stream.at(element) : stand_in.data());
}

constexpr std::array<float, 2> zero2 = {0.0f, 0.0f};
constexpr std::array<float, 3> up = {0.0f, 1.0f, 0.0f};
constexpr std::array<float, 4> zero4 = {0.0f, 0.0f, 0.0f, 0.0f};

// The first 48 bytes, which the skinned and the static vertex share:
// position, first texture coordinates, normal and tangent.
void put_shared(std::uint8_t* vertex, std::size_t i, const Stream& positions, const Stream& uv0,
                const Stream& normals, const Stream& tangents) {
    put<3>(vertex, 0, positions.at(i));
    put_or(vertex, 12, uv0, i, zero2);
    put_or(vertex, 20, normals, i, up);
    put_or(vertex, 32, tangents, i, zero4);
}

// A stream that is open but ended before vertex i.
bool ended(const Stream& stream, std::size_t i) {
    return stream.open && i >= stream.size();
}

SurfaceResult<VertexBuffer> make_buffer(std::span<const VertexAttributeDescriptor> layout, std::size_t count,
                                        std::vector<std::uint8_t> bytes) {
    auto buffer = VertexBuffer::new_with_layout(layout, count, BytesStorage(std::move(bytes)));
    if (!buffer) return std::unexpected(SurfaceDataError::validation(std::move(buffer.error())));
    return std::move(*buffer);
}

}  // namespace

SurfaceResult<VertexBuffer> build_vertex_data(const Document& doc, const Primitive& primitive,
                                              const BufferSource& buffers) {
    const Stream weights = open_stream(doc, primitive, buffers, "WEIGHTS_0", 4);
    const Stream normals = open_stream(doc, primitive, buffers, "NORMAL", 3);
    const bool animated = weights.open;
    // Texture coordinates without normals still make a static vertex: the
    // normals are computed afterwards, and they need somewhere to go.
    const bool has_static = normals.open || primitive.attribute("TEXCOORD_0").has_value();

    const Stream positions = open_stream(doc, primitive, buffers, "POSITION", 3);
    if (!positions.open)
        return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::MissingPosition));
    const std::size_t count = positions.size();

    if (!animated && !has_static) {
        return make_buffer(
            position_vertex_layout, count,
            std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(positions.values.data()),
                                      reinterpret_cast<const std::uint8_t*>(positions.values.data()) +
                                          positions.values.size() * sizeof(float)));
    }

    const Stream uv0 = open_stream(doc, primitive, buffers, "TEXCOORD_0", 2);
    const Stream tangents = open_stream(doc, primitive, buffers, "TANGENT", 4);

    if (animated) {
        const auto joints = open_joints(doc, primitive, buffers);
        if (!joints) return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::MissingBoneIndex));
        const std::size_t joint_count = joints->size() / 4;
        constexpr std::size_t size = sizeof(scene::mesh::vertex::AnimatedVertex);
        std::vector<std::uint8_t> bytes(count * size);
        for (std::size_t i = 0; i < count; ++i) {
            if (i < joint_count) {
                for (std::size_t k = 0; k < 4; ++k) {
                    if ((*joints)[4 * i + k] > 255) {
                        return std::unexpected(
                            SurfaceDataError::of(SurfaceDataError::Kind::InvalidBoneIndex));
                    }
                }
            }
            if (ended(normals, i) || ended(uv0, i) || ended(tangents, i) || ended(weights, i) ||
                i >= joint_count) {
                return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::CountMismatch));
            }
            std::uint8_t* vertex = bytes.data() + i * size;
            put_shared(vertex, i, positions, uv0, normals, tangents);
            put<4>(vertex, 48, weights.at(i));
            for (std::size_t k = 0; k < 4; ++k)
                vertex[64 + k] = static_cast<std::uint8_t>((*joints)[4 * i + k]);
        }
        return make_buffer(scene::mesh::vertex::AnimatedVertex::layout(), count, std::move(bytes));
    }

    const Stream uv1 = open_stream(doc, primitive, buffers, "TEXCOORD_1", 2);
    const Stream uv2 = open_stream(doc, primitive, buffers, "TEXCOORD_2", 2);
    constexpr std::size_t size = sizeof(scene::mesh::vertex::StaticVertex);
    std::vector<std::uint8_t> bytes(count * size);
    for (std::size_t i = 0; i < count; ++i) {
        // The second and third texture coordinates may run short: the rest get zeros.
        if (ended(normals, i) || ended(uv0, i) || ended(tangents, i)) {
            return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::CountMismatch));
        }
        std::uint8_t* vertex = bytes.data() + i * size;
        put_shared(vertex, i, positions, uv0, normals, tangents);
        put_or(vertex, 48, uv1, i, zero2);
        put_or(vertex, 56, uv2, i, zero2);
    }
    return make_buffer(scene::mesh::vertex::StaticVertex::layout(), count, std::move(bytes));
}

SurfaceResult<std::vector<kelvane_math::TriangleDefinition>> triangles_from_indices(
    std::span<const std::uint32_t> indices, GeometryType type) {
    const std::size_t n = indices.size();
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::Int));
    }
    const bool counted = type == GeometryType::Triangles ? (n > 0 && n % 3 == 0) : n >= 3;
    if (!counted) {
        return std::unexpected(SurfaceDataError::invalid_vertex_count(static_cast<std::uint32_t>(n), type));
    }
    std::vector<kelvane_math::TriangleDefinition> out;
    switch (type) {
        case GeometryType::Triangles:
            out.reserve(n / 3);
            for (std::size_t m = 0; m + 2 < n; m += 3)
                out.push_back({{indices[m], indices[m + 1], indices[m + 2]}});
            break;
        case GeometryType::TriangleStrip:
            // Every second triangle swaps its last two corners to keep the winding.
            out.reserve(n - 2);
            for (std::size_t k = 0; k + 2 < n; ++k) {
                if (k % 2 == 0) {
                    out.push_back({{indices[k], indices[k + 1], indices[k + 2]}});
                } else {
                    out.push_back({{indices[k], indices[k + 2], indices[k + 1]}});
                }
            }
            break;
        case GeometryType::TriangleFan:
            // The shared first corner comes last, which keeps the fan's winding.
            out.reserve(n - 2);
            for (std::size_t k = 0; k + 2 < n; ++k)
                out.push_back({{indices[k + 1], indices[k + 2], indices[0]}});
            break;
    }
    return out;
}

SurfaceResult<TriangleBuffer> build_triangle_data(const Document& doc, const Primitive& primitive,
                                                  const BufferSource& buffers, std::uint32_t vertex_count,
                                                  GeometryType type) {
    std::vector<std::uint32_t> indices;
    bool explicit_indices = false;
    if (primitive.indices) {
        if (auto read = ::gltf::read_indices(doc, buffers, *primitive.indices)) {
            indices = std::move(*read);
            explicit_indices = true;
        }
    }
    if (!explicit_indices) {
        indices.resize(vertex_count);
        for (std::uint32_t i = 0; i < vertex_count; ++i) indices[i] = i;
    }
    auto triangles = triangles_from_indices(indices, type);
    if (!triangles) return std::unexpected(std::move(triangles.error()));
    return TriangleBuffer(std::move(*triangles));
}

std::unordered_map<std::uint32_t, HalfVector3> iter_to_map(std::span<const float> xyz) {
    std::unordered_map<std::uint32_t, HalfVector3> out;
    const std::size_t count =
        std::min<std::size_t>(xyz.size() / 3, std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const float x = xyz[3 * i];
        const float y = xyz[3 * i + 1];
        const float z = xyz[3 * i + 2];
        // A zero delta is not stored; one with a component that is not a number is.
        if (x == 0.0f && y == 0.0f && z == 0.0f) continue;
        out.emplace(static_cast<std::uint32_t>(i),
                    HalfVector3{kelvane_math::half_from_float(x), kelvane_math::half_from_float(y),
                                kelvane_math::half_from_float(z)});
    }
    return out;
}

std::vector<InputBlendShapeData> inner_build_morph_data(const Document& doc, const Primitive& primitive,
                                                        const MorphDefaults& morphs,
                                                        const BufferSource& buffers) {
    std::vector<InputBlendShapeData> out;
    out.reserve(primitive.targets.size());
    for (std::size_t t = 0; t < primitive.targets.size(); ++t) {
        InputBlendShapeData shape;
        shape.name = t < morphs.names.size() ? morphs.names[t] : std::to_string(t);
        shape.default_weight = t < morphs.weights.size() ? morphs.weights[t] : 0.0f;
        const auto deltas = [&](std::string_view name) -> std::unordered_map<std::uint32_t, HalfVector3> {
            const auto accessor = ::gltf::find_attribute(primitive.targets[t], name);
            if (!accessor) return {};
            const auto values = ::gltf::read_floats(doc, buffers, *accessor, ::gltf::Finite::Allowed);
            if (!values) return {};
            return iter_to_map(*values);
        };
        shape.positions = deltas("POSITION");
        shape.normals = deltas("NORMAL");
        shape.tangents = deltas("TANGENT");
        out.push_back(std::move(shape));
    }
    return out;
}

SurfaceResult<std::optional<SurfaceData>> build_surface_data(const Document& doc, const Primitive& primitive,
                                                             const MorphDefaults& morphs,
                                                             const BufferSource& buffers) {
    GeometryType type = GeometryType::Triangles;
    switch (primitive.mode) {
        case 4:
            type = GeometryType::Triangles;
            break;
        case 5:
            type = GeometryType::TriangleStrip;
            break;
        case 6:
            type = GeometryType::TriangleFan;
            break;
        default:
            return std::optional<SurfaceData>();  // points and lines draw no surface
    }

    auto vertices = build_vertex_data(doc, primitive, buffers);
    if (!vertices) return std::unexpected(std::move(vertices.error()));
    const std::uint32_t vertex_count = vertices->vertex_count();
    auto triangles = build_triangle_data(doc, primitive, buffers, vertex_count, type);
    if (!triangles) return std::unexpected(std::move(triangles.error()));
    // The normal and tangent calculations, and the renderer, read vertices by
    // these indices.
    for (const kelvane_math::TriangleDefinition& triangle : triangles->triangles()) {
        for (const std::uint32_t index : triangle.indices) {
            if (index >= vertex_count) {
                return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::InvalidIndex));
            }
        }
    }

    std::optional<SurfaceData> data(std::in_place, std::move(*vertices), std::move(*triangles));
    if (!primitive.targets.empty()) {
        auto container = scene::mesh::surface::BlendShapesContainer::from_lists(
            vertex_count, inner_build_morph_data(doc, primitive, morphs, buffers));
        // Only a storage texture past 2^32 texels fails: a size that does not fit.
        if (!container) return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::Int));
        data->blend_shapes_container = std::move(*container);
    }

    const bool has_uv = primitive.attribute("TEXCOORD_0").has_value();
    const bool has_normal = primitive.attribute("NORMAL").has_value();
    const bool has_tangent = primitive.attribute("TANGENT").has_value();
    if (has_uv && !has_normal) {
        if (auto made = data->calculate_normals(); !made) {
            return std::unexpected(SurfaceDataError::fetch(std::move(made.error())));
        }
    }
    if (has_uv && (!has_normal || !has_tangent)) {
        if (auto made = data->calculate_tangents(); !made) {
            return std::unexpected(SurfaceDataError::fetch(std::move(made.error())));
        }
    }
    return data;
}

}  // namespace kelvane_impl::resource::gltf
