#include "kelvane-impl/resource/gltf/surface.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#include "gltf/drawing.hpp"
#include "gltf/triangles.hpp"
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

// A stream of elements of `width` floats, or none (closed) when the
// attribute is absent or its data cannot be read. Plain float elements of
// the right width are read where the buffer holds them, `stride` apart;
// anything else (integers to scale, sparse data, another width) is converted
// once into `values` first.
struct Stream {
    std::vector<float> values;
    const std::uint8_t* first = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
    bool open = false;

    std::size_t size() const { return count; }
    bool has(std::size_t element) const { return open && element < count; }
    const std::uint8_t* at(std::size_t element) const { return first + element * stride; }
    // Every element back to back: one copy serves them all.
    bool packed(std::size_t width) const { return stride == width * sizeof(float); }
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

// Whether an accessor's elements can be copied from its buffer as they lie:
// `width` floats each, in a buffer view, with nothing sparse over them.
bool readable_in_place(const ::gltf::Accessor& accessor, std::size_t width) {
    return accessor.component_type == ComponentType::Float &&
           ::gltf::component_count(accessor.type) == width && accessor.buffer_view && !accessor.sparse;
}

Stream open_stream(const Document& doc, const Primitive& primitive, const BufferSource& buffers,
                   std::string_view name, std::size_t width) {
    Stream stream;
    const auto accessor = primitive.attribute(name);
    if (!accessor || *accessor >= doc.accessors.size()) return stream;
    if (readable_in_place(doc.accessors[*accessor], width)) {
        auto dense = ::gltf::dense_elements(doc, buffers, *accessor);
        if (!dense) return stream;
        stream.first = dense->first;
        stream.stride = dense->stride;
        stream.count = dense->count;
        stream.open = true;
        return stream;
    }
    auto values = read_scaled(doc, buffers, *accessor);
    if (!values || values->size() % width != 0) return stream;
    stream.values = std::move(*values);
    stream.first = reinterpret_cast<const std::uint8_t*>(stream.values.data());
    stream.stride = width * sizeof(float);
    stream.count = stream.values.size() / width;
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
void put(std::uint8_t* vertex, std::size_t offset, const std::uint8_t* values) {
    std::memcpy(vertex + offset, values, N * sizeof(float));
}

// A value from the stream, or the stand-in when it has none.
template <std::size_t N>
void put_or(std::uint8_t* vertex, std::size_t offset, const Stream& stream, std::size_t element,
            const std::array<float, N>& stand_in) {
    put<N>(vertex, offset,
           stream.has(element) ? stream.at(element) : reinterpret_cast<const std::uint8_t*>(stand_in.data()));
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

// The first vertex an open stream has no element for (`count` when it has
// them all, or is closed: a closed stream stands in for every vertex).
std::size_t end_of(const Stream& stream, std::size_t count) {
    return stream.open ? std::min(stream.size(), count) : count;
}

constexpr std::size_t large_page = std::size_t{2} << 20;  // bytes

// Asks the system for 2 MiB pages over the whole large pages inside a
// fresh block of a few megabytes or more, before anything is written to
// it. A surface of a million vertices is tens of megabytes of new memory;
// in 4 KiB pages most of its making is the system handing out, and later
// taking back, one page at a time. Only a hint: the block is the same
// without it.
void prefer_large_pages(void* data, std::size_t bytes) {
    if (bytes < 2 * large_page) return;
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t start = (first + large_page - 1) / large_page * large_page;
    const std::uintptr_t end = (first + bytes) / large_page * large_page;
    if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// `count` items of `per` elements each, written by `fill(i, item)` a block
// of items at a time: the zeros the vector puts into a block are still in
// cache when the items overwrite them, so a large surface's memory is
// written once rather than twice.
// `looked_over(first, last)` sees each block once it is written, while it is
// still in cache.
template <class T, class Fill, class LookOver>
std::vector<T> in_blocks(std::size_t count, std::size_t per, Fill fill, LookOver looked_over) {
    constexpr std::size_t block = 256;
    std::vector<T> out;
    out.reserve(count * per);
    prefer_large_pages(out.data(), out.capacity() * sizeof(T));
    for (std::size_t start = 0; start < count; start += block) {
        const std::size_t end = std::min(count, start + block);
        out.resize(end * per);
        for (std::size_t i = start; i < end; ++i) fill(i, out.data() + i * per);
        looked_over(out.data() + start * per, out.data() + end * per);
    }
    return out;
}
template <class T, class Fill>
std::vector<T> in_blocks(std::size_t count, std::size_t per, Fill fill) {
    return in_blocks<T>(count, per, fill, [](const T*, const T*) {});
}

std::uint8_t mode_of(GeometryType type) {
    switch (type) {
        case GeometryType::TriangleStrip:
            return ::gltf::mode_triangle_strip;
        case GeometryType::TriangleFan:
            return ::gltf::mode_triangle_fan;
        case GeometryType::Triangles:
            break;
    }
    return ::gltf::mode_triangles;
}

// The triangles of a list, strip or fan of `n` indices, index k being `at(k)`;
// `highest` becomes the highest index they use (0 for none). The normal and
// tangent calculations, and the renderer, read vertices by these indices, so
// the caller checks it against the vertices; it is found block by block as
// the triangles are written, without stopping early, which keeps the pass
// over millions of triangles free of branches and of a second read.
template <class IndexAt>
SurfaceResult<std::vector<kelvane_math::TriangleDefinition>> form_triangles(std::uint64_t n,
                                                                            GeometryType type, IndexAt at,
                                                                            std::uint32_t& highest) {
    using kelvane_math::TriangleDefinition;
    highest = 0;
    const auto look_over = [&](const TriangleDefinition* first, const TriangleDefinition* last) {
        for (; first != last; ++first) highest = std::max({highest, (*first)[0], (*first)[1], (*first)[2]});
    };
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::Int));
    }
    // The map reader refuses a map by the same rule, so no track the server
    // takes is one its drivers cannot draw.
    if (!::gltf::index_count_fits(mode_of(type), n)) {
        return std::unexpected(SurfaceDataError::invalid_vertex_count(static_cast<std::uint32_t>(n), type));
    }
    switch (type) {
        case GeometryType::Triangles:
            return in_blocks<TriangleDefinition>(
                n / 3, 1,
                [&](std::size_t t, TriangleDefinition* out) {
                    *out = {{at(3 * t), at(3 * t + 1), at(3 * t + 2)}};
                },
                look_over);
        case GeometryType::TriangleStrip:
            // Every second triangle swaps its last two corners to keep the winding.
            return in_blocks<TriangleDefinition>(
                n - 2, 1,
                [&](std::size_t k, TriangleDefinition* out) {
                    if (k % 2 == 0) {
                        *out = {{at(k), at(k + 1), at(k + 2)}};
                    } else {
                        *out = {{at(k), at(k + 2), at(k + 1)}};
                    }
                },
                look_over);
        case GeometryType::TriangleFan:
            // The shared first corner comes last, which keeps the fan's winding.
            return in_blocks<TriangleDefinition>(
                n - 2, 1,
                [&](std::size_t k, TriangleDefinition* out) {
                    *out = {{at(k + 1), at(k + 2), at(0)}};
                },
                look_over);
    }
    return std::vector<TriangleDefinition>();
}

// Whether an index accessor's elements can be read where they lie: plain
// unsigned integers in a buffer view, with nothing sparse over them. Any
// other index accessor is read (or refused) by the shared reader.
bool readable_in_place(const ::gltf::Accessor& accessor) {
    const ComponentType type = accessor.component_type;
    return accessor.type == ::gltf::ElementType::Scalar && !accessor.normalized &&
           (type == ComponentType::UnsignedByte || type == ComponentType::UnsignedShort ||
            type == ComponentType::UnsignedInt) &&
           accessor.buffer_view && !accessor.sparse;
}

// The elements of the primitive's index accessor where they lie, when they
// can be read there and lie inside their buffer view.
std::optional<::gltf::DenseElements> dense_indices(const Document& doc, const Primitive& primitive,
                                                   const BufferSource& buffers) {
    if (!primitive.indices || *primitive.indices >= doc.accessors.size() ||
        !readable_in_place(doc.accessors[*primitive.indices])) {
        return std::nullopt;
    }
    auto dense = ::gltf::dense_elements(doc, buffers, *primitive.indices);
    if (!dense) return std::nullopt;
    return *dense;
}

// Triangles formed straight from little-endian indices of one size.
SurfaceResult<std::vector<kelvane_math::TriangleDefinition>> triangles_in_place(
    const ::gltf::DenseElements& indices, ComponentType component, GeometryType type,
    std::uint32_t& highest) {
    const auto read = [&]<class Index>(Index) {
        static_assert(std::endian::native == std::endian::little);
        return form_triangles(
            indices.count, type,
            [&](std::size_t k) {
                Index value;
                std::memcpy(&value, indices.element(k), sizeof(Index));
                return static_cast<std::uint32_t>(value);
            },
            highest);
    };
    switch (component) {
        case ComponentType::UnsignedByte:
            return read(std::uint8_t{});
        case ComponentType::UnsignedShort:
            return read(std::uint16_t{});
        default:
            return read(std::uint32_t{});
    }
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
        if (positions.packed(3)) {
            const std::uint8_t* first = positions.at(0);
            return make_buffer(position_vertex_layout, count,
                               std::vector<std::uint8_t>(first, first + count * 3 * sizeof(float)));
        }
        return make_buffer(
            position_vertex_layout, count,
            in_blocks<std::uint8_t>(count, 3 * sizeof(float),
                                    [&](std::size_t i, std::uint8_t* v) { put<3>(v, 0, positions.at(i)); }));
    }

    const Stream uv0 = open_stream(doc, primitive, buffers, "TEXCOORD_0", 2);
    const Stream tangents = open_stream(doc, primitive, buffers, "TANGENT", 4);
    // The first vertex a stream that every vertex needs has run out before.
    const std::size_t complete =
        std::min({end_of(normals, count), end_of(uv0, count), end_of(tangents, count)});

    if (animated) {
        const auto joints = open_joints(doc, primitive, buffers);
        if (!joints) return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::MissingBoneIndex));
        const std::size_t joint_count = joints->size() / 4;
        // Vertex after vertex, a joint past a byte is found before a stream
        // that has run out at the same vertex. The map reader refuses a map
        // by the same rule (gltf/drawing.hpp), so no track the server takes
        // is one its drivers cannot draw.
        const std::size_t whole = std::min({complete, end_of(weights, count), joint_count});
        for (std::size_t i = 0; i < std::min(count, joint_count); ++i) {
            if (i > whole) break;
            for (std::size_t k = 0; k < 4; ++k) {
                if ((*joints)[4 * i + k] > ::gltf::max_bone_index) {
                    return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::InvalidBoneIndex));
                }
            }
        }
        if (whole < count)
            return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::CountMismatch));
        constexpr std::size_t size = sizeof(scene::mesh::vertex::AnimatedVertex);
        return make_buffer(scene::mesh::vertex::AnimatedVertex::layout(), count,
                           in_blocks<std::uint8_t>(count, size, [&](std::size_t i, std::uint8_t* vertex) {
                               put_shared(vertex, i, positions, uv0, normals, tangents);
                               put<4>(vertex, 48, weights.at(i));
                               for (std::size_t k = 0; k < 4; ++k)
                                   vertex[64 + k] = static_cast<std::uint8_t>((*joints)[4 * i + k]);
                           }));
    }

    // The second and third texture coordinates may run short: the rest get zeros.
    if (complete < count) return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::CountMismatch));
    const Stream uv1 = open_stream(doc, primitive, buffers, "TEXCOORD_1", 2);
    const Stream uv2 = open_stream(doc, primitive, buffers, "TEXCOORD_2", 2);
    constexpr std::size_t size = sizeof(scene::mesh::vertex::StaticVertex);
    return make_buffer(scene::mesh::vertex::StaticVertex::layout(), count,
                       in_blocks<std::uint8_t>(count, size, [&](std::size_t i, std::uint8_t* vertex) {
                           put_shared(vertex, i, positions, uv0, normals, tangents);
                           put_or(vertex, 48, uv1, i, zero2);
                           put_or(vertex, 56, uv2, i, zero2);
                       }));
}

namespace {

SurfaceResult<std::vector<kelvane_math::TriangleDefinition>> triangles_with_highest(
    std::span<const std::uint32_t> indices, GeometryType type, std::uint32_t& highest) {
    return form_triangles(
        indices.size(), type, [&](std::size_t k) { return indices[k]; }, highest);
}

// The triangles of a primitive and the highest index they use.
SurfaceResult<TriangleBuffer> surface_triangle_data(const Document& doc, const Primitive& primitive,
                                                    const BufferSource& buffers, std::uint32_t vertex_count,
                                                    GeometryType type, std::uint32_t& highest) {
    SurfaceResult<std::vector<kelvane_math::TriangleDefinition>> triangles;
    if (const auto in_place = dense_indices(doc, primitive, buffers)) {
        triangles =
            triangles_in_place(*in_place, doc.accessors[*primitive.indices].component_type, type, highest);
    } else {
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
        triangles = triangles_with_highest(indices, type, highest);
    }
    if (!triangles) return std::unexpected(std::move(triangles.error()));
    return TriangleBuffer(std::move(*triangles));
}

}  // namespace

SurfaceResult<std::vector<kelvane_math::TriangleDefinition>> triangles_from_indices(
    std::span<const std::uint32_t> indices, GeometryType type) {
    std::uint32_t highest = 0;
    return triangles_with_highest(indices, type, highest);
}

SurfaceResult<TriangleBuffer> build_triangle_data(const Document& doc, const Primitive& primitive,
                                                  const BufferSource& buffers, std::uint32_t vertex_count,
                                                  GeometryType type) {
    std::uint32_t highest = 0;
    return surface_triangle_data(doc, primitive, buffers, vertex_count, type, highest);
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
        case ::gltf::mode_triangles:
            type = GeometryType::Triangles;
            break;
        case ::gltf::mode_triangle_strip:
            type = GeometryType::TriangleStrip;
            break;
        case ::gltf::mode_triangle_fan:
            type = GeometryType::TriangleFan;
            break;
        default:
            return std::optional<SurfaceData>();  // points and lines draw no surface
    }

    auto vertices = build_vertex_data(doc, primitive, buffers);
    if (!vertices) return std::unexpected(std::move(vertices.error()));
    const std::uint32_t vertex_count = vertices->vertex_count();
    std::uint32_t highest = 0;
    auto triangles = surface_triangle_data(doc, primitive, buffers, vertex_count, type, highest);
    if (!triangles) return std::unexpected(std::move(triangles.error()));
    // Triangles that use a vertex past the buffer are refused (form_triangles).
    if (!triangles->triangles().empty() && highest >= vertex_count) {
        return std::unexpected(SurfaceDataError::of(SurfaceDataError::Kind::InvalidIndex));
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
