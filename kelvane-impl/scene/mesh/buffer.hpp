#pragma once
// Geometry storage: the vertices of one piece of geometry as raw bytes with a
// layout that says which attributes each vertex carries, and the triangles
// that join them as triples of vertex indices. Surface data (surface/data.hpp)
// holds one of each; the renderer uploads them.
//
// What callers may rely on:
// - A `VertexBuffer` that exists is valid: its byte length is vertex_count ×
//   vertex_size, no two attributes share a usage or a shader location, every
//   attribute lies inside the vertex, and the dense and sparse layouts hold
//   the same attributes. Building (`new_with_layout`) and loading (`visit`)
//   both check this; a refused load leaves the buffer as it was.
// - The buffers change only through a write access (`modify`); when the
//   access ends the buffer's `modifications_counter` grows by exactly 1. The
//   renderer's geometry cache compares the counters and `layout_hash` with
//   those of the copy it uploaded and uploads again what changed.
// - A vertex view never reads or writes outside its own vertex: an attribute
//   the layout lacks is `NoSuchAttribute`, one too small for the values asked
//   for is `SizeMismatch`.
// - Copies copy everything, the counters and the hash included.
//
// Values are little-endian 32-bit floats in memory order, as the GPU reads
// them.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "common/panic.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-math/triangle.hpp"

namespace kelvane_impl::scene::mesh::buffer {

static_assert(std::endian::native == std::endian::little,
              "vertex bytes are read and written as little-endian floats in place");

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using kelvane_math::TriangleDefinition;

// What an attribute means; the number is the id in saved files. `Count` is
// the number of real usages, never the usage of an attribute.
enum class VertexAttributeUsage : std::uint32_t {
    Position = 0,
    Normal = 1,
    Tangent = 2,
    TexCoord0 = 3,
    TexCoord1 = 4,
    TexCoord2 = 5,
    TexCoord3 = 6,
    TexCoord4 = 7,
    TexCoord5 = 8,
    TexCoord6 = 9,
    TexCoord7 = 10,
    BoneWeight = 11,
    BoneIndices = 12,
    Color = 13,
    Custom0 = 14,
    Custom1 = 15,
    Custom2 = 16,
    Custom3 = 17,
    Custom4 = 18,
    Custom5 = 19,
    Custom6 = 20,
    Custom7 = 21,
    Count = 22,
};

inline constexpr std::size_t usage_count = static_cast<std::size_t>(VertexAttributeUsage::Count);

// "Position", "TexCoord0", ..., "Count".
std::string_view to_string(VertexAttributeUsage usage);

// The type of one component of an attribute; the number is the saved id.
enum class VertexAttributeDataType : std::uint8_t { F32 = 0, U32 = 1, U16 = 2, U8 = 3 };

// "F32", "U32", "U16", "U8".
std::string_view to_string(VertexAttributeDataType type);

// 4, 4, 2, 1.
std::size_t component_bytes(VertexAttributeDataType type);

KELVANE_REFLECT_OPAQUE(
    VertexAttributeUsage, "kelvane_impl::scene::mesh::buffer::VertexAttributeUsage", "kelvane-impl",
    type_doc(" An usage for vertex attribute. It is a fixed set, but there are plenty room "
             "for any custom data - it may be fit into `TexCoordN` attributes."))
KELVANE_REFLECT_OPAQUE(VertexAttributeDataType, "kelvane_impl::scene::mesh::buffer::VertexAttributeDataType",
                       "kelvane-impl", type_doc(" Data type for a vertex attribute component."))

// One attribute as a caller describes it; its offset follows from the order
// of the descriptors.
struct VertexAttributeDescriptor {
    VertexAttributeUsage usage = VertexAttributeUsage::Position;
    VertexAttributeDataType data_type = VertexAttributeDataType::F32;
    std::uint8_t size = 0;  // components, 1 to 4
    std::uint8_t divisor = 0;
    std::uint8_t shader_location = 0;
    bool normalized = false;

    friend bool operator==(const VertexAttributeDescriptor&, const VertexAttributeDescriptor&) = default;
};

// One attribute of a built layout.
struct VertexAttribute {
    VertexAttributeUsage usage = VertexAttributeUsage::Position;
    VertexAttributeDataType data_type = VertexAttributeDataType::F32;
    std::uint8_t size = 0;
    std::uint8_t divisor = 0;
    std::uint8_t offset = 0;
    std::uint8_t shader_location = 0;
    bool normalized = false;

    // Bytes the attribute takes in a vertex.
    std::size_t byte_size() const { return size * component_bytes(data_type); }

    // A region under `name`: "Usage" and "DataType" (each with "Id"), "Size",
    // "Divisor", "Offset", "ShaderLocation", then the optional "Normalized".
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const VertexAttribute&, const VertexAttribute&) = default;
};

// "VertexAttribute { usage: Position, data_type: F32, size: 3, ... }"
std::string debug_text(const VertexAttribute& attribute);

KELVANE_REFLECT(
    VertexAttribute, "kelvane_impl::scene::mesh::buffer::VertexAttribute", "kelvane-impl",
    type_doc(
        " Vertex attribute is a simple \"bridge\" between raw data and its interpretation. In other words "
        "it defines how to treat raw data in vertex shader."),
    KELVANE_FIELD(usage, doc(" Claimed usage of the attribute. It could be Position, Normal, etc.")),
    KELVANE_FIELD(data_type,
                  doc(" Data type of every component of the attribute. It could be F32, U32, U16, etc.")),
    KELVANE_FIELD(size, doc(" Size of attribute expressed in components. For example, for `Position` it "
                            "could be 3 - which means there are 3 components in attribute of `data_type`.")),
    KELVANE_FIELD(divisor,
                  doc(" Sets a \"fetch rate\" for vertex shader at which it will read vertex attribute:\n  "
                      "0 - per vertex (default)\n  1 - per instance\n  2 - per 2 instances and so on.")),
    KELVANE_FIELD(offset, doc(" Offset in bytes from beginning of the vertex.")),
    KELVANE_FIELD(shader_location,
                  doc(" Defines location of the attribute in a shader (`layout(location = x) attrib;`)")),
    KELVANE_FIELD(normalized,
                  doc(" Whether the attribute values should be normalized into `0.0..1.0` range or not. If "
                      "this field is set to `false`, then the numbers will appear \"as-is\" when fetching "
                      "them in the shader. On the other hand, if it is `true`, then any numeric value "
                      "will be normalized by applying `normalized = num / T::max()` equation. This "
                      "way all numbers will always stay in `0.0..1.0` range.")))

// Slot u holds the attribute of usage u, or nothing.
using SparseLayout = std::array<std::optional<VertexAttribute>, usage_count>;

// ---------------------------------------------------------------------------
// Errors

namespace validation_error {
struct InvalidAttributeSize {
    std::size_t size = 0;
    friend bool operator==(const InvalidAttributeSize&, const InvalidAttributeSize&) = default;
};
struct InvalidDataSize {
    std::size_t expected = 0;
    std::size_t actual = 0;
    friend bool operator==(const InvalidDataSize&, const InvalidDataSize&) = default;
};
struct InvalidVertexSize {
    std::uint8_t expected = 0;
    std::uint8_t actual = 0;
    friend bool operator==(const InvalidVertexSize&, const InvalidVertexSize&) = default;
};
struct DuplicatedAttributeDescriptor {
    friend bool operator==(const DuplicatedAttributeDescriptor&,
                           const DuplicatedAttributeDescriptor&) = default;
};
struct ConflictingShaderLocations {
    std::size_t location = 0;
    friend bool operator==(const ConflictingShaderLocations&, const ConflictingShaderLocations&) = default;
};
// A descriptor of usage `Count`, which has no slot in a layout.
struct InvalidAttributeUsage {
    VertexAttributeUsage usage = VertexAttributeUsage::Count;
    friend bool operator==(const InvalidAttributeUsage&, const InvalidAttributeUsage&) = default;
};
// A layout wider than the 8-bit vertex size and offsets can say.
struct VertexSizeTooLarge {
    std::size_t size = 0;
    friend bool operator==(const VertexSizeTooLarge&, const VertexSizeTooLarge&) = default;
};
// More vertices than the 32-bit vertex count and indices can name.
struct TooManyVertices {
    std::size_t count = 0;
    friend bool operator==(const TooManyVertices&, const TooManyVertices&) = default;
};
}  // namespace validation_error

// Why a layout or a push was refused.
struct ValidationError {
    using Value =
        std::variant<validation_error::InvalidAttributeSize, validation_error::InvalidDataSize,
                     validation_error::InvalidVertexSize, validation_error::DuplicatedAttributeDescriptor,
                     validation_error::ConflictingShaderLocations, validation_error::InvalidAttributeUsage,
                     validation_error::VertexSizeTooLarge, validation_error::TooManyVertices>;
    Value value;

    // "Invalid data size. Expected 96, got 100." and the like.
    std::string to_string() const;
    // "InvalidDataSize { expected: 96, actual: 100 }"
    std::string debug() const;

    friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

namespace vertex_fetch_error {
struct NoSuchAttribute {
    VertexAttributeUsage usage = VertexAttributeUsage::Position;
    friend bool operator==(const NoSuchAttribute&, const NoSuchAttribute&) = default;
};
// The attribute holds fewer bytes than the values asked for.
struct SizeMismatch {
    std::uint8_t expected = 0;
    std::uint8_t actual = 0;
    friend bool operator==(const SizeMismatch&, const SizeMismatch&) = default;
};
struct Io {
    std::string text;
    friend bool operator==(const Io&, const Io&) = default;
};
// A triangle names a vertex the buffer does not have.
struct NoSuchVertex {
    std::size_t triangle = 0;
    std::uint32_t vertex = 0;
    std::size_t vertex_count = 0;
    friend bool operator==(const NoSuchVertex&, const NoSuchVertex&) = default;
};
}  // namespace vertex_fetch_error

// Why an attribute of a vertex could not be read or written.
struct VertexFetchError {
    using Value = std::variant<vertex_fetch_error::NoSuchAttribute, vertex_fetch_error::SizeMismatch,
                               vertex_fetch_error::Io, vertex_fetch_error::NoSuchVertex>;
    Value value;

    // "No attribute with such usage: TexCoord0" and the like.
    std::string to_string() const;
    // "NoSuchAttribute(TexCoord0)"
    std::string debug() const;

    friend bool operator==(const VertexFetchError&, const VertexFetchError&) = default;
};

template <class T>
using FetchResult = std::expected<T, VertexFetchError>;

// ---------------------------------------------------------------------------
// Vertex records

// A vertex record type: trivially copyable, without padding, and with a
// static `layout()` giving its descriptors in byte order.
template <class V>
concept VertexTrait = std::is_trivially_copyable_v<V> && requires {
    { V::layout() } -> std::convertible_to<std::span<const VertexAttributeDescriptor>>;
};

// The raw vertex bytes of a buffer, with the size and alignment of the
// allocation that holds them. Bytes made from records keep the record's
// alignment and the array's capacity; bytes read from a file or appended to
// are byte-aligned with their capacity as size. Only the bytes are saved and
// reflected.
class BytesStorage {
public:
    BytesStorage() = default;
    explicit BytesStorage(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), capacity_(bytes_.capacity()) {}

    // The records' bytes in order.
    template <VertexTrait V>
    static BytesStorage from_vertices(std::span<const V> vertices) {
        BytesStorage storage;
        storage.bytes_.resize(vertices.size_bytes());
        if (!vertices.empty()) std::memcpy(storage.bytes_.data(), vertices.data(), vertices.size_bytes());
        storage.alignment_ = alignof(V);
        storage.capacity_ = storage.bytes_.capacity();
        return storage;
    }

    // Appends bytes; afterwards the storage is byte-aligned.
    void extend_from_slice(std::span<const std::uint8_t> bytes);
    void clear();

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t alignment() const { return alignment_; }
    std::size_t capacity() const { return capacity_; }

    // A storage read from a file: those bytes, byte-aligned.
    void replace_read(std::vector<std::uint8_t> bytes);

    friend bool operator==(const BytesStorage& a, const BytesStorage& b) { return a.bytes_ == b.bytes_; }

private:
    friend class VertexBuffer;
    friend class VertexBufferRefMut;

    std::vector<std::uint8_t> bytes_;
    std::size_t alignment_ = 1;
    std::size_t capacity_ = 0;

    friend KELVANE_REFLECT(BytesStorage, "kelvane_impl::scene::mesh::buffer::BytesStorage", "kelvane-impl",
                           type_doc(" Bytes storage of a vertex buffer."), KELVANE_FIELD_AS(bytes_, "bytes"))
};

// ---------------------------------------------------------------------------
// Vertex views

// Where `wanted` bytes of the attribute of `usage` start in a vertex of the
// layout: NoSuchAttribute when the layout lacks it, SizeMismatch when the
// attribute (or the vertex) holds fewer bytes.
FetchResult<std::size_t> attribute_offset(const SparseLayout& layout, std::size_t vertex_size,
                                          VertexAttributeUsage usage, std::size_t wanted);

// One attribute of a buffer's vertices, looked up once: loops over many
// vertices read and write it through this instead of searching the layout
// for every vertex. Only a place found in the views' own buffer fits them.
template <class T>
class AttributePlace {
public:
    static FetchResult<AttributePlace> find(const SparseLayout& layout, std::size_t vertex_size,
                                            VertexAttributeUsage usage) {
        auto offset = attribute_offset(layout, vertex_size, usage, sizeof(T));
        if (!offset) return std::unexpected(std::move(offset.error()));
        return AttributePlace(*offset);
    }
    std::size_t offset() const { return offset_; }

private:
    explicit AttributePlace(std::size_t offset) : offset_(offset) {}
    std::size_t offset_;
};

// One vertex's bytes seen through the buffer's layout.
template <class Byte>
class BasicVertexView {
public:
    BasicVertexView(std::span<Byte> bytes, const SparseLayout& layout) : bytes_(bytes), layout_(&layout) {}

    // The value at a place found once for the whole buffer.
    template <class T>
    T read_at(AttributePlace<T> place) const {
        T value;
        std::memcpy(&value, checked(place.offset(), sizeof(T)), sizeof(T));
        return value;
    }

    // The first 2, 3 or 4 components of the attribute of `usage`, read as
    // floats from its offset.
    FetchResult<glm::vec2> read_vec2(VertexAttributeUsage usage) const { return read<glm::vec2>(usage); }
    FetchResult<glm::vec3> read_vec3(VertexAttributeUsage usage) const { return read<glm::vec3>(usage); }
    FetchResult<glm::vec4> read_vec4(VertexAttributeUsage usage) const { return read<glm::vec4>(usage); }

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    const SparseLayout& layout() const { return *layout_; }

protected:
    // The attribute's bytes when they hold at least `wanted` bytes.
    FetchResult<std::span<Byte>> place(VertexAttributeUsage usage, std::size_t wanted) const {
        auto offset = attribute_offset(*layout_, bytes_.size(), usage, wanted);
        if (!offset) return std::unexpected(std::move(offset.error()));
        return bytes_.subspan(*offset, wanted);
    }

    // A place from another buffer could point past this vertex: that is a
    // caller's fault, caught before any byte is touched.
    Byte* checked(std::size_t offset, std::size_t size) const {
        if (offset + size > bytes_.size())
            common::panic("An attribute place does not fit the vertex it is used on.");
        return bytes_.data() + offset;
    }

    template <class T>
    FetchResult<T> read(VertexAttributeUsage usage) const {
        auto place_of = place(usage, sizeof(T));
        if (!place_of) return std::unexpected(std::move(place_of.error()));
        T value;
        std::memcpy(&value, place_of->data(), sizeof(T));
        return value;
    }

    std::span<Byte> bytes_;
    const SparseLayout* layout_;
};

using VertexViewRef = BasicVertexView<const std::uint8_t>;

class VertexViewMut : public BasicVertexView<std::uint8_t> {
public:
    using BasicVertexView::BasicVertexView;

    FetchResult<void> write_vec3(VertexAttributeUsage usage, glm::vec3 value) const {
        return write(usage, value);
    }
    FetchResult<void> write_vec4(VertexAttributeUsage usage, glm::vec4 value) const {
        return write(usage, value);
    }
    template <class T>
    void write_at(AttributePlace<T> place, const T& value) const {
        std::memcpy(checked(place.offset(), sizeof(T)), &value, sizeof(T));
    }

private:
    template <class T>
    FetchResult<void> write(VertexAttributeUsage usage, const T& value) const {
        auto place_of = place(usage, sizeof(T));
        if (!place_of) return std::unexpected(std::move(place_of.error()));
        std::memcpy(place_of->data(), &value, sizeof(T));
        return {};
    }
};

// The views of every vertex of a buffer, in index order.
template <class View, class Byte>
class VertexViews {
public:
    VertexViews(std::span<Byte> bytes, std::size_t vertex_size, std::size_t count, const SparseLayout& layout)
        : bytes_(bytes), vertex_size_(vertex_size), count_(count), layout_(&layout) {}

    class Iterator {
    public:
        Iterator(const VertexViews* views, std::size_t index) : views_(views), index_(index) {}
        View operator*() const { return (*views_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        const VertexViews* views_;
        std::size_t index_;
    };

    View operator[](std::size_t i) const {
        return View(bytes_.subspan(i * vertex_size_, vertex_size_), *layout_);
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, count_); }
    std::size_t size() const { return count_; }

private:
    std::span<Byte> bytes_;
    std::size_t vertex_size_;
    std::size_t count_;
    const SparseLayout* layout_;
};

// ---------------------------------------------------------------------------
// Vertex buffer

class VertexBuffer;

// Write access to a vertex buffer; its counter grows by 1 when this ends.
class VertexBufferRefMut {
public:
    explicit VertexBufferRefMut(VertexBuffer& buffer) : buffer_(&buffer) {}
    VertexBufferRefMut(VertexBufferRefMut&& other) noexcept
        : buffer_(std::exchange(other.buffer_, nullptr)) {}
    VertexBufferRefMut& operator=(VertexBufferRefMut&&) = delete;
    ~VertexBufferRefMut();

    VertexViews<VertexViewMut, std::uint8_t> iter_mut() const;
    std::optional<VertexViewMut> get_mut(std::size_t index) const;

    // Appends the records; InvalidVertexSize (nothing changed) when a record
    // is not vertex_size bytes long.
    template <VertexTrait V>
    std::expected<void, ValidationError> push_vertices(std::span<const V> vertices) const {
        return push_vertex_bytes(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(vertices.data()),
                                          vertices.size_bytes()),
            sizeof(V));
    }
    // Appends whole vertices of `record_size` bytes each from raw bytes;
    // refused like push_vertices, and when the bytes are no whole number of
    // records.
    std::expected<void, ValidationError> push_vertex_bytes(std::span<const std::uint8_t> bytes,
                                                           std::size_t record_size) const;
    // Drops every vertex; the layout stays.
    void clear() const;
    // Every vertex's bytes, for writers that change whole vertices in place;
    // the layout and the count stay as they are.
    std::span<std::uint8_t> raw_data_mut() const;

    VertexBuffer& buffer() const { return *buffer_; }

private:
    VertexBuffer* buffer_;
};

class VertexBuffer {
public:
    // An empty buffer: no attributes, vertex size 0, no vertices, hash 0.
    VertexBuffer() = default;

    // Builds the layout from the descriptors in order, each attribute right
    // after the one before, and checks the data against it (see the
    // ValidationError cases). Uniqueness of usages and shader locations is
    // checked first, usage before location, the first pair deciding.
    static std::expected<VertexBuffer, ValidationError> new_with_layout(
        std::span<const VertexAttributeDescriptor> descriptors, std::size_t vertex_count, BytesStorage data);

    // A buffer of records of a vertex type, in that type's layout.
    template <VertexTrait V>
    static std::expected<VertexBuffer, ValidationError> new_from_vertices(std::span<const V> vertices) {
        return new_with_layout(V::layout(), vertices.size(), BytesStorage::from_vertices(vertices));
    }

    std::uint32_t vertex_count() const { return vertex_count_; }
    std::uint8_t vertex_size() const { return vertex_size_; }
    const std::vector<VertexAttribute>& layout() const { return dense_layout_; }
    const SparseLayout& sparse_layout() const { return sparse_layout_; }
    // The attribute of `usage` as a T in every vertex of this buffer.
    template <class T>
    FetchResult<AttributePlace<T>> place_of(VertexAttributeUsage usage) const {
        return AttributePlace<T>::find(sparse_layout_, vertex_size_, usage);
    }
    // The attribute of `usage`, or null.
    const VertexAttribute* attribute(VertexAttributeUsage usage) const;
    bool has_attribute(VertexAttributeUsage usage) const { return attribute(usage) != nullptr; }
    const std::vector<std::uint8_t>& raw_data() const { return data_.bytes(); }
    const BytesStorage& data() const { return data_; }
    std::uint64_t layout_hash() const { return layout_hash_; }
    std::uint64_t modifications_count() const { return modifications_counter_; }

    VertexViews<VertexViewRef, const std::uint8_t> iter() const;
    // The view of vertex `index`, or none past the last vertex.
    std::optional<VertexViewRef> get(std::size_t index) const;

    VertexBufferRefMut modify() { return VertexBufferRefMut(*this); }

    // Adds an attribute after the last one: every vertex is followed by the
    // new attribute's bytes, all zero. Refused as `new_with_layout` would
    // refuse the grown layout (a usage or a shader location taken, a vertex
    // past 255 bytes), leaving the buffer as it was; otherwise the counter
    // grows by 1.
    std::expected<void, ValidationError> append_attribute(const VertexAttributeDescriptor& descriptor);

    // The saved region (see the format notes in buffer.cpp). A stored buffer
    // that breaks the invariants above is refused with a User error and this
    // buffer stays as it was.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const VertexBuffer&, const VertexBuffer&) = default;

private:
    friend class VertexBufferRefMut;

    std::vector<VertexAttribute> dense_layout_;
    SparseLayout sparse_layout_{};
    std::uint8_t vertex_size_ = 0;
    std::uint32_t vertex_count_ = 0;
    BytesStorage data_;
    std::uint64_t layout_hash_ = 0;
    std::uint64_t modifications_counter_ = 0;

    friend KELVANE_REFLECT(
        VertexBuffer, "kelvane_impl::scene::mesh::buffer::VertexBuffer", "kelvane-impl",
        type_doc(
            " Vertex buffer with dynamic layout. It is used to store multiple vertices of a single type, "
            "that implements [`VertexTrait`]. Different vertex types used to for efficient memory "
            "usage. For example, you could have a simple vertex with only position expressed as Vector3 "
            "and it will be enough for simple cases, when only position is required. However, if you "
            "want to draw a mesh with skeletal animation, that also supports texturing, lighting, you "
            "need to provide a lot more data (bone indices, bone weights, normals, tangents, texture "
            "coordinates)."),
        KELVANE_FIELD_AS(dense_layout_, "dense_layout"), KELVANE_FIELD_AS(sparse_layout_, "sparse_layout"),
        KELVANE_FIELD_AS(vertex_size_, "vertex_size"), KELVANE_FIELD_AS(vertex_count_, "vertex_count"),
        KELVANE_FIELD_AS(data_, "data"), KELVANE_FIELD_AS(layout_hash_, "layout_hash"),
        KELVANE_FIELD_AS(modifications_counter_, "modifications_counter"))
};

// The descriptors of the buffer's layout, in order: what `new_with_layout`
// builds that layout from.
std::vector<VertexAttributeDescriptor> descriptors_of(const VertexBuffer& vertices);
// The same into a list the caller keeps (emptied first), for paths that run
// every frame and should not allocate once the list has grown.
void descriptors_of(const VertexBuffer& vertices, std::vector<VertexAttributeDescriptor>& into);

// The hash of a dense layout: the multiply-rotate mix of the attribute count,
// then each attribute's seven fields in order.
std::uint64_t layout_hash(std::span<const VertexAttribute> layout);

// "VertexBuffer { vertex_size: 64, vertex_count: 24, layout_hash: ..., ... }"
std::string debug_text(const VertexBuffer& buffer);

// ---------------------------------------------------------------------------
// Triangle buffer

class TriangleBuffer;

// Write access to a triangle buffer; its counter grows by 1 when this ends.
class TriangleBufferRefMut {
public:
    explicit TriangleBufferRefMut(TriangleBuffer& buffer) : buffer_(&buffer) {}
    TriangleBufferRefMut(TriangleBufferRefMut&& other) noexcept
        : buffer_(std::exchange(other.buffer_, nullptr)) {}
    TriangleBufferRefMut& operator=(TriangleBufferRefMut&&) = delete;
    ~TriangleBufferRefMut();

    void push_triangles(std::span<const TriangleDefinition> triangles) const;
    // Appends each triangle with `offset` added to its three indices: the
    // triangles of one more piece after the vertices already there. An index
    // that would pass the largest 32-bit value is a caller's broken invariant
    // and stops the program before anything is appended.
    void push_triangles_iter_with_offset(std::uint32_t offset,
                                         std::span<const TriangleDefinition> triangles) const;
    void clear() const;

    std::vector<TriangleDefinition>& triangles() const;

private:
    TriangleBuffer* buffer_;
};

class TriangleBuffer {
public:
    TriangleBuffer() = default;
    explicit TriangleBuffer(std::vector<TriangleDefinition> triangles) : triangles_(std::move(triangles)) {}

    const std::vector<TriangleDefinition>& triangles() const { return triangles_; }
    std::size_t size() const { return triangles_.size(); }
    std::uint64_t modifications_count() const { return modifications_counter_; }

    TriangleBufferRefMut modify() { return TriangleBufferRefMut(*this); }

    // One blob field "Data": 12 bytes a triangle, A, B, C as little-endian
    // u32. The counter is not saved. A blob that is no whole number of
    // triangles is refused and the buffer stays as it was.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const TriangleBuffer&, const TriangleBuffer&) = default;

private:
    friend class TriangleBufferRefMut;

    std::vector<TriangleDefinition> triangles_;
    std::uint64_t modifications_counter_ = 0;

    friend KELVANE_REFLECT(TriangleBuffer, "kelvane_impl::scene::mesh::buffer::TriangleBuffer",
                           "kelvane-impl",
                           type_doc(" A buffer for data that defines connections between vertices."),
                           KELVANE_FIELD_AS(triangles_, "triangles"),
                           KELVANE_FIELD_AS(modifications_counter_, "modifications_counter"))
};

static_assert(sizeof(TriangleDefinition) == 12, "triangles are saved as their 12 raw bytes");

// "TriangleBuffer { triangles: 12, modifications_counter: 0 }"
std::string debug_text(const TriangleBuffer& buffer);

}  // namespace kelvane_impl::scene::mesh::buffer
