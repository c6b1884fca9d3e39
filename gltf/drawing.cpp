#include "gltf/drawing.hpp"

#include <algorithm>
#include <cstring>
#include <expected>
#include <initializer_list>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "gltf/triangles.hpp"

namespace gltf {

namespace {

// What the drawing takes of one per-vertex attribute: whether the primitive
// names it, and how many elements of `width` components it can read of it
// (none when it cannot, which the drawing takes as absent).
struct Stream {
    bool named = false;
    std::optional<std::uint64_t> length;
    std::string why;  // the reader's word when it is named but unreadable
};

Stream stream_of(const Document& doc, const Primitive& primitive, const BufferSource& buffers,
                 std::string_view name, std::uint32_t width) {
    Stream out;
    const std::optional<std::uint32_t> index = primitive.attribute(name);
    if (!index) return out;
    out.named = true;
    if (*index >= doc.accessors.size()) {
        out.why = fmt::format("accessor {} does not exist", *index);
        return out;
    }
    const Accessor& accessor = doc.accessors[*index];
    const auto take = [&](const auto& read, std::uint64_t components) {
        if (!read) {
            out.why = read.error().message;
        } else if (components % width != 0) {
            out.why = fmt::format("accessor {} holds {} numbers, which are not whole elements of {}", *index,
                                  components, width);
        } else {
            out.length = components / width;
        }
    };
    if (accessor.component_type == ComponentType::Float && component_count(accessor.type) == width &&
        accessor.buffer_view && !accessor.sparse) {
        const auto dense = dense_elements(doc, buffers, *index);
        take(dense, dense ? dense->count * width : 0);
    } else if (accessor.component_type == ComponentType::Float) {
        const auto values = read_floats(doc, buffers, *index, Finite::Allowed);
        take(values, values ? values->size() : 0);
    } else {
        const auto values = read_unsigned(doc, buffers, *index);
        take(values, values ? values->size() : 0);
    }
    return out;
}

// The first vertex an open stream has no element for: `count` when it has
// them all, or when the drawing cannot read it (it stands in for every vertex).
std::uint64_t end_of(const Stream& stream, std::uint64_t count) {
    return stream.length ? std::min(*stream.length, count) : count;
}

Undrawable fault(DrawFault kind, std::string reason) {
    return Undrawable{kind, std::move(reason)};
}

// The attribute of `streams` that runs out first before `count` vertices.
std::optional<Undrawable> short_stream(
    std::initializer_list<std::pair<std::string_view, const Stream*>> streams, std::uint64_t count) {
    for (const auto& [name, stream] : streams) {
        if (end_of(*stream, count) >= count) continue;
        return fault(DrawFault::CountMismatch,
                     fmt::format("has {} {} elements for its {} positions, and every vertex takes one",
                                 *stream->length, name, count));
    }
    return std::nullopt;
}

// The bones of a skinned primitive's vertices, four to a vertex, as JOINTS_0
// gives them; or why the drawing has none.
std::expected<std::vector<std::uint32_t>, Undrawable> joints_of(const Document& doc,
                                                                const Primitive& primitive,
                                                                const BufferSource& buffers) {
    const std::optional<std::uint32_t> index = primitive.attribute("JOINTS_0");
    if (!index)
        return std::unexpected(
            fault(DrawFault::MissingBoneIndex, "has WEIGHTS_0 but no JOINTS_0 to name its bones"));
    auto joints = read_unsigned(doc, buffers, *index);
    if (!joints) {
        return std::unexpected(
            fault(DrawFault::MissingBoneIndex,
                  fmt::format("has a JOINTS_0 that cannot be read: {}", joints.error().message)));
    }
    // The document holds JOINTS_0 to four components a vertex.
    return std::move(*joints);
}

// Each vertex's bones must fit a byte. Vertex by vertex, as the drawing takes
// them, up to the first vertex some stream has run out before: a bone past
// the last is found before a stream that runs out at the same vertex.
std::optional<Undrawable> bone_fault(std::span<const std::uint32_t> joints, std::uint64_t whole) {
    const std::uint64_t vertices = joints.size() / 4;
    for (std::uint64_t i = 0; i < vertices && i <= whole; ++i) {
        for (std::uint64_t k = 0; k < 4; ++k) {
            const std::uint32_t bone = joints[4 * i + k];
            if (bone <= max_bone_index) continue;
            return fault(DrawFault::InvalidBoneIndex,
                         fmt::format("names bone {} for vertex {} in JOINTS_0, and a vertex's bones are "
                                     "numbered 0 to {}",
                                     bone, i, max_bone_index));
        }
    }
    return std::nullopt;
}

std::optional<Undrawable> vertices_fault(const Document& doc, const Primitive& primitive,
                                         const BufferSource& buffers, std::uint64_t& count) {
    const Stream positions = stream_of(doc, primitive, buffers, "POSITION", 3);
    if (!positions.length) {
        return fault(DrawFault::MissingPosition,
                     positions.named ? fmt::format("has a POSITION that cannot be read: {}", positions.why)
                                     : std::string("has no POSITION to place its vertices"));
    }
    count = *positions.length;
    const Stream weights = stream_of(doc, primitive, buffers, "WEIGHTS_0", 4);
    const Stream normals = stream_of(doc, primitive, buffers, "NORMAL", 3);
    const bool skinned = weights.length.has_value();
    // Without normals or texture coordinates a vertex is its position alone.
    if (!skinned && !normals.length && !primitive.attribute("TEXCOORD_0")) return std::nullopt;
    const Stream uv0 = stream_of(doc, primitive, buffers, "TEXCOORD_0", 2);
    const Stream tangents = stream_of(doc, primitive, buffers, "TANGENT", 4);
    if (!skinned) {
        return short_stream({{"NORMAL", &normals}, {"TEXCOORD_0", &uv0}, {"TANGENT", &tangents}}, count);
    }
    const auto joints = joints_of(doc, primitive, buffers);
    if (!joints) return joints.error();
    const Stream bones{true, joints->size() / 4, {}};
    const std::uint64_t whole = std::min({end_of(normals, count), end_of(uv0, count), end_of(tangents, count),
                                          end_of(weights, count), end_of(bones, count)});
    if (auto bone = bone_fault(std::span(*joints).first(std::min(joints->size(), 4 * count)), whole))
        return bone;
    return short_stream({{"NORMAL", &normals},
                         {"TEXCOORD_0", &uv0},
                         {"WEIGHTS_0", &weights},
                         {"JOINTS_0", &bones},
                         {"TANGENT", &tangents}},
                        count);
}

bool readable_in_place(const Accessor& accessor) {
    return accessor.type == ElementType::Scalar && !accessor.normalized && accessor.buffer_view &&
           !accessor.sparse;
}

// The number of indices the drawing takes and the highest of them: the index
// accessor's when it can read it, else the vertices in order.
std::pair<std::uint64_t, std::uint64_t> indices_of(const Document& doc, const Primitive& primitive,
                                                   const BufferSource& buffers, std::uint64_t count) {
    if (primitive.indices && *primitive.indices < doc.accessors.size()) {
        const Accessor& accessor = doc.accessors[*primitive.indices];
        if (readable_in_place(accessor)) {
            if (const auto dense = dense_elements(doc, buffers, *primitive.indices)) {
                const std::uint32_t size = component_size(accessor.component_type);
                std::uint64_t highest = 0;
                for (std::uint64_t e = 0; e < dense->count; ++e) {
                    std::uint8_t bytes[4] = {};
                    std::memcpy(bytes, dense->element(e), size);
                    const std::uint64_t value = std::uint64_t{bytes[0]} | std::uint64_t{bytes[1]} << 8 |
                                                std::uint64_t{bytes[2]} << 16 | std::uint64_t{bytes[3]} << 24;
                    highest = std::max(highest, value);
                }
                return {dense->count, highest};
            }
        }
        if (const auto read = read_indices(doc, buffers, *primitive.indices)) {
            const std::uint32_t highest = read->empty() ? 0 : *std::ranges::max_element(*read);
            return {read->size(), highest};
        }
    }
    return {count, count == 0 ? 0 : count - 1};
}

std::optional<Undrawable> triangles_fault(const Document& doc, const Primitive& primitive,
                                          const BufferSource& buffers, std::uint64_t count) {
    const auto [n, highest] = indices_of(doc, primitive, buffers, count);
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        return fault(DrawFault::TooManyIndices,
                     fmt::format("has {} indices, more than the {} the drawing counts", n,
                                 std::numeric_limits<std::uint32_t>::max()));
    }
    if (!index_count_fits(primitive.mode, n)) {
        const std::string_view mode = mode_name(primitive.mode);
        const std::string_view takes =
            primitive.mode == mode_triangles ? "a multiple of three" : "at least three";
        return fault(DrawFault::InvalidIndexCount,
                     fmt::format("is a {} of {} indices, and a {} takes {}", mode, n, mode, takes));
    }
    if (highest >= count) {
        return fault(DrawFault::IndexPastVertices,
                     fmt::format("has vertex index {}, past its {} positions", highest, count));
    }
    return std::nullopt;
}

}  // namespace

std::optional<Undrawable> undrawable(const Document& doc, const Primitive& primitive,
                                     const BufferSource& buffers) {
    if (primitive.mode != mode_triangles && primitive.mode != mode_triangle_strip &&
        primitive.mode != mode_triangle_fan)
        return std::nullopt;
    std::uint64_t count = 0;
    if (auto vertices = vertices_fault(doc, primitive, buffers, count)) return vertices;
    return triangles_fault(doc, primitive, buffers, count);
}

}  // namespace gltf
