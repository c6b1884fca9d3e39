#include "gltf/accessor.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <fmt/format.h>

namespace gltf {

namespace {

std::uint32_t u16_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}

std::uint32_t u32_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The bytes of a buffer view, which must lie in its buffer's bytes.
common::Result<Bytes> view_bytes(const Document& doc, const BufferSource& source, std::uint32_t view_index) {
    if (view_index >= doc.buffer_views.size()) {
        return common::fail(fmt::format("buffer view {} does not exist", view_index));
    }
    const BufferView& view = doc.buffer_views[view_index];
    if (view.buffer >= doc.buffers.size()) {
        return common::fail(
            fmt::format("buffer view {} lies in buffer {}, which does not exist", view_index, view.buffer));
    }
    auto bytes = source.buffer(doc, view.buffer, view_index);
    if (!bytes) return std::unexpected(bytes.error());
    if (view.byte_offset > bytes->size() || view.byte_length > bytes->size() - view.byte_offset) {
        return common::fail(fmt::format("buffer view {} reaches past the {} bytes of {}", view_index,
                                        bytes->size(), source.describe(view.buffer)));
    }
    return bytes->subspan(view.byte_offset, view.byte_length);
}

// `count` elements of `size` bytes, `stride` apart from `offset`, must fit in `bytes`.
bool fits(Bytes bytes, std::uint64_t offset, std::uint64_t stride, std::uint64_t count, std::uint64_t size) {
    if (count == 0) return true;
    std::uint64_t last = 0;
    std::uint64_t end = 0;
    if (__builtin_mul_overflow(stride, count - 1, &last)) return false;
    if (__builtin_add_overflow(offset, last, &end)) return false;
    if (__builtin_add_overflow(end, size, &end)) return false;
    return end <= bytes.size();
}

// The elements of an accessor's buffer view (which it must have), every one
// of them checked to lie inside it; sparse substitutions are not looked at.
common::Result<DenseElements> dense_part(const Document& doc, const BufferSource& bin, std::uint32_t index) {
    const Accessor& accessor = doc.accessors[index];
    const std::uint32_t size = element_size(accessor.component_type, accessor.type);
    auto bytes = view_bytes(doc, bin, *accessor.buffer_view);
    if (!bytes) return std::unexpected(bytes.error());
    const std::uint64_t stride = doc.buffer_views[*accessor.buffer_view].byte_stride.value_or(size);
    if (stride < size || !fits(*bytes, accessor.byte_offset, stride, accessor.count, size)) {
        return common::fail(
            fmt::format("accessor {} reaches past the end of buffer view {}", index, *accessor.buffer_view));
    }
    // No elements may start anywhere, even past the view: none is ever read.
    const std::uint64_t offset = accessor.count == 0 ? 0 : accessor.byte_offset;
    return DenseElements{bytes->data() + offset, stride, accessor.count, size};
}

// Where component k of an element starts: matrix columns are padded to four bytes.
std::uint32_t component_offset(const Accessor& accessor, std::uint32_t k) {
    const std::uint32_t size = component_size(accessor.component_type);
    std::uint32_t rows = 0;
    switch (accessor.type) {
        case ElementType::Mat2:
            rows = 2;
            break;
        case ElementType::Mat3:
            rows = 3;
            break;
        case ElementType::Mat4:
            rows = 4;
            break;
        default:
            return k * size;
    }
    const std::uint32_t column_bytes = (rows * size + 3) / 4 * 4;
    return (k / rows) * column_bytes + (k % rows) * size;
}

float as_float(const std::uint8_t* p, ComponentType type, bool normalized) {
    switch (type) {
        case ComponentType::Byte: {
            const auto c = static_cast<float>(static_cast<std::int8_t>(p[0]));
            return normalized ? std::max(c / 127.0f, -1.0f) : c;
        }
        case ComponentType::UnsignedByte: {
            const auto c = static_cast<float>(p[0]);
            return normalized ? c / 255.0f : c;
        }
        case ComponentType::Short: {
            const auto c = static_cast<float>(static_cast<std::int16_t>(u16_at(p)));
            return normalized ? std::max(c / 32767.0f, -1.0f) : c;
        }
        case ComponentType::UnsignedShort: {
            const auto c = static_cast<float>(u16_at(p));
            return normalized ? c / 65535.0f : c;
        }
        case ComponentType::UnsignedInt:
            return static_cast<float>(u32_at(p));
        case ComponentType::Float:
            return std::bit_cast<float>(u32_at(p));
    }
    return 0.0f;
}

std::uint32_t as_unsigned(const std::uint8_t* p, ComponentType type) {
    switch (type) {
        case ComponentType::UnsignedByte:
            return p[0];
        case ComponentType::UnsignedShort:
            return u16_at(p);
        default:
            return u32_at(p);
    }
}

// Writes an accessor's sparse elements over its dense (or zero) ones.
template <class T, class Convert>
common::Result<std::vector<T>> apply_sparse(const Document& doc, const BufferSource& bin, std::uint32_t index,
                                            std::vector<T> out, Convert convert) {
    const Accessor& accessor = doc.accessors[index];
    const std::uint32_t components = component_count(accessor.type);
    const std::uint32_t size = element_size(accessor.component_type, accessor.type);
    if (accessor.sparse) {
        const Sparse& sparse = *accessor.sparse;
        auto index_bytes = view_bytes(doc, bin, sparse.indices.buffer_view);
        if (!index_bytes) return std::unexpected(index_bytes.error());
        auto value_bytes = view_bytes(doc, bin, sparse.values.buffer_view);
        if (!value_bytes) return std::unexpected(value_bytes.error());
        const std::uint32_t index_size = component_size(sparse.indices.component_type);
        if (sparse.count > accessor.count ||
            !fits(*index_bytes, sparse.indices.byte_offset, index_size, sparse.count, index_size) ||
            !fits(*value_bytes, sparse.values.byte_offset, size, sparse.count, size)) {
            return common::fail(
                fmt::format("the sparse data of accessor {} reaches past its buffer views", index));
        }
        std::uint64_t previous = 0;
        for (std::uint64_t s = 0; s < sparse.count; ++s) {
            const std::uint64_t target =
                as_unsigned(index_bytes->data() + sparse.indices.byte_offset + s * index_size,
                            sparse.indices.component_type);
            if (target >= accessor.count || (s > 0 && target <= previous)) {
                return common::fail(
                    fmt::format("sparse index {} of accessor {} is {}, but the indices must rise strictly "
                                "and stay below the "
                                "accessor's {} elements",
                                s, index, target, accessor.count));
            }
            previous = target;
            const std::uint8_t* element = value_bytes->data() + sparse.values.byte_offset + s * size;
            for (std::uint32_t k = 0; k < components; ++k) {
                out[target * components + k] = convert(element + component_offset(accessor, k));
            }
        }
    }
    return out;
}

// Reads every component of an accessor through `convert`, element after
// element, dense data first and sparse substitutions over it.
template <class T, class Convert>
common::Result<std::vector<T>> read_components(const Document& doc, const BufferSource& bin,
                                               std::uint32_t index, Convert convert) {
    if (index >= doc.accessors.size()) return common::fail(fmt::format("accessor {} does not exist", index));
    const Accessor& accessor = doc.accessors[index];
    const std::uint32_t components = component_count(accessor.type);
    const std::uint32_t size = element_size(accessor.component_type, accessor.type);
    std::vector<T> out;

    if (accessor.buffer_view) {
        auto dense = dense_part(doc, bin, index);
        if (!dense) return std::unexpected(dense.error());
        if constexpr (std::is_same_v<T, float>) {
            // Floats are stored as the machine holds them (little-endian, and
            // a float matrix has no column padding): copied as they are, one
            // block when the elements lie back to back.
            static_assert(std::endian::native == std::endian::little);
            if (accessor.component_type == ComponentType::Float) {
                out.resize(accessor.count * components);
                if (dense->stride == size) {
                    std::memcpy(out.data(), dense->first, accessor.count * size);
                } else {
                    for (std::uint64_t e = 0; e < accessor.count; ++e) {
                        std::memcpy(out.data() + e * components, dense->element(e), size);
                    }
                }
                return apply_sparse(doc, bin, index, std::move(out), convert);
            }
        }
        out.reserve(accessor.count * components);
        for (std::uint64_t e = 0; e < accessor.count; ++e) {
            const std::uint8_t* element = dense->element(e);
            for (std::uint32_t k = 0; k < components; ++k) {
                out.push_back(convert(element + component_offset(accessor, k)));
            }
        }
    } else {
        // Zeros, as many as the file and the buffers handed over could hold:
        // the document reader bounds the count by what the file declares.
        std::uint64_t bytes = 0;
        std::uint64_t budget = 0;
        if (__builtin_mul_overflow(accessor.count, std::uint64_t{size}, &bytes) ||
            __builtin_add_overflow(doc.embedded_bytes, bin.total_bytes(), &budget) || bytes > budget) {
            return common::fail(
                fmt::format("accessor {} describes more bytes than the file and its buffers hold", index));
        }
        out.assign(accessor.count * components, T{});
    }

    return apply_sparse(doc, bin, index, std::move(out), convert);
}

}  // namespace

common::Result<DenseElements> dense_elements(const Document& doc, const BufferSource& source,
                                             std::uint32_t accessor) {
    if (accessor >= doc.accessors.size())
        return common::fail(fmt::format("accessor {} does not exist", accessor));
    if (!doc.accessors[accessor].buffer_view || doc.accessors[accessor].sparse) {
        return common::fail(
            fmt::format("accessor {} has no buffer view of its own elements alone", accessor));
    }
    return dense_part(doc, source, accessor);
}

common::Result<std::vector<float>> read_floats(const Document& doc, const BufferSource& bin,
                                               std::uint32_t accessor, Finite finite) {
    if (accessor >= doc.accessors.size())
        return common::fail(fmt::format("accessor {} does not exist", accessor));
    const ComponentType type = doc.accessors[accessor].component_type;
    const bool normalized = doc.accessors[accessor].normalized;
    auto values = read_components<float>(
        doc, bin, accessor, [&](const std::uint8_t* p) { return as_float(p, type, normalized); });
    if (!values || finite == Finite::Allowed) return values;
    const auto bad = std::ranges::find_if(*values, [](float v) { return !std::isfinite(v); });
    if (bad != values->end()) {
        const auto at = static_cast<std::size_t>(bad - values->begin());
        const std::uint32_t components = component_count(doc.accessors[accessor].type);
        return common::fail(fmt::format("accessor {} holds a number that is not finite, in element {}",
                                        accessor, at / components));
    }
    return values;
}

common::Result<std::vector<std::array<float, 3>>> read_vec3(const Document& doc, const BufferSource& bin,
                                                            std::uint32_t accessor) {
    if (accessor >= doc.accessors.size())
        return common::fail(fmt::format("accessor {} does not exist", accessor));
    if (doc.accessors[accessor].type != ElementType::Vec3) {
        return common::fail(fmt::format("accessor {} does not hold three numbers per element", accessor));
    }
    auto values = read_floats(doc, bin, accessor);
    if (!values) return std::unexpected(values.error());
    std::vector<std::array<float, 3>> out(values->size() / 3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = {(*values)[3 * i], (*values)[3 * i + 1], (*values)[3 * i + 2]};
    }
    return out;
}

common::Result<std::vector<std::uint32_t>> read_indices(const Document& doc, const BufferSource& bin,
                                                        std::uint32_t accessor) {
    if (accessor >= doc.accessors.size())
        return common::fail(fmt::format("accessor {} does not exist", accessor));
    const Accessor& info = doc.accessors[accessor];
    const ComponentType type = info.component_type;
    if (info.type != ElementType::Scalar || info.normalized ||
        (type != ComponentType::UnsignedByte && type != ComponentType::UnsignedShort &&
         type != ComponentType::UnsignedInt)) {
        return common::fail(
            fmt::format("accessor {} does not hold plain unsigned 8-, 16- or 32-bit integers", accessor));
    }
    return read_components<std::uint32_t>(doc, bin, accessor,
                                          [&](const std::uint8_t* p) { return as_unsigned(p, type); });
}

common::Result<std::vector<std::uint32_t>> read_unsigned(const Document& doc, const BufferSource& bin,
                                                         std::uint32_t accessor) {
    if (accessor >= doc.accessors.size())
        return common::fail(fmt::format("accessor {} does not exist", accessor));
    const ComponentType type = doc.accessors[accessor].component_type;
    if (type != ComponentType::UnsignedByte && type != ComponentType::UnsignedShort &&
        type != ComponentType::UnsignedInt) {
        return common::fail(
            fmt::format("accessor {} does not hold unsigned 8-, 16- or 32-bit integers", accessor));
    }
    return read_components<std::uint32_t>(doc, bin, accessor,
                                          [&](const std::uint8_t* p) { return as_unsigned(p, type); });
}

common::Result<std::vector<float>> read_floats(const Document& doc, Bytes bin, std::uint32_t accessor) {
    return read_floats(doc, BufferSource::glb_chunk(bin), accessor);
}

common::Result<std::vector<std::array<float, 3>>> read_vec3(const Document& doc, Bytes bin,
                                                            std::uint32_t accessor) {
    return read_vec3(doc, BufferSource::glb_chunk(bin), accessor);
}

common::Result<std::vector<std::uint32_t>> read_indices(const Document& doc, Bytes bin,
                                                        std::uint32_t accessor) {
    return read_indices(doc, BufferSource::glb_chunk(bin), accessor);
}

common::Result<Bytes> BufferSource::buffer(const Document& doc, std::uint32_t index,
                                           std::uint32_t view) const {
    if (is_chunk_) {
        if (index != 0 || index >= doc.buffers.size() || doc.buffers[index].uri) {
            return common::fail(fmt::format(
                "buffer view {} lies in buffer {}, which names an outside file that is never opened", view,
                index));
        }
        return chunk_;
    }
    if (index >= buffers_.size() || !buffers_[index]) {
        return common::fail(
            fmt::format("buffer view {} lies in buffer {}, whose bytes were not found", view, index));
    }
    return *buffers_[index];
}

std::uint64_t BufferSource::total_bytes() const {
    if (is_chunk_) return chunk_.size();
    std::uint64_t total = 0;
    for (const auto& bytes : buffers_) {
        if (bytes) total += bytes->size();
    }
    return total;
}

std::string BufferSource::describe(std::uint32_t index) const {
    return is_chunk_ ? std::string("the binary chunk") : fmt::format("buffer {}", index);
}

}  // namespace gltf
