#include "kelvane-impl/scene/mesh/buffer.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/pod.hpp"

namespace kelvane_impl::scene::mesh::buffer {

namespace kv = kelvane_core::visitor;

namespace {

constexpr std::array<std::string_view, usage_count + 1> usage_names = {
    "Position",  "Normal",    "Tangent",   "TexCoord0",  "TexCoord1",   "TexCoord2", "TexCoord3", "TexCoord4",
    "TexCoord5", "TexCoord6", "TexCoord7", "BoneWeight", "BoneIndices", "Color",     "Custom0",   "Custom1",
    "Custom2",   "Custom3",   "Custom4",   "Custom5",    "Custom6",     "Custom7",   "Count"};

constexpr std::array<std::string_view, 4> data_type_names = {"F32", "U32", "U16", "U8"};

// The rotate-xor-multiply step of the layout hash.
std::uint64_t mix_layout_value(std::uint64_t h, std::uint64_t v) {
    return (std::rotl(h, 5) ^ v) * 0x517cc1b727220a95ull;
}

// An enumeration saved as a region holding its number as "Id"; ids at or
// past `count` are refused in the visitor's words.
template <class E>
VisitResult visit_enum_id(E& value, std::string_view name, std::string_view type_name, std::uint32_t count,
                          Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(value);
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id >= count)
            return kv::fail(
                kv::VisitError::user(fmt::format("Unknown ID for type `{}`: `{}`", type_name, id)));
        value = static_cast<E>(id);
    }
    return {};
}

// The vertex bytes: a u8 plain array "Data", or the older list of single
// bytes when the array is missing, of another kind or of another type.
VisitResult read_vertex_bytes(std::vector<std::uint8_t>& out, Visitor& visitor) {
    if (const kv::Field* field = visitor.find_field("Data")) {
        if (const auto* array = std::get_if<kv::PodArray>(&field->kind); array && array->type_id == 0) {
            if (array->element_size != 1)
                return kv::fail(kv::element_size_error("Data", array->element_size, 1));
            out = array->bytes;
            return {};
        }
    }
    auto region = visitor.enter_region("Data");
    if (!region) return kv::fail(std::move(region.error()));
    std::uint32_t length = 0;
    if (auto r = kv::visit(length, "Length", visitor); !r) return r;
    // No room is made ahead for the stated length: every byte must be there
    // as a field of its own, so a false length fails at the first gap.
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint8_t byte = 0;
        if (auto r = kv::visit(byte, kv::detail::item_name(i), visitor); !r) return r;
        bytes.push_back(byte);
    }
    out = std::move(bytes);
    return {};
}

// Whether a stored layout, size and byte length could have been built: the
// checks a loaded buffer passes before it replaces the old one.
VisitResult check_loaded_buffer(const std::vector<VertexAttribute>& dense, const SparseLayout& sparse,
                                std::uint8_t vertex_size, std::uint32_t vertex_count,
                                std::size_t byte_length) {
    const std::uint64_t expected = std::uint64_t{vertex_count} * vertex_size;
    if (byte_length != expected) {
        return kv::fail(
            kv::VisitError::user(fmt::format("The vertex buffer holds {} bytes, not {} vertices of {} bytes.",
                                             byte_length, vertex_count, vertex_size)));
    }
    for (std::size_t i = 0; i < dense.size(); ++i) {
        const VertexAttribute& attribute = dense[i];
        if (attribute.usage == VertexAttributeUsage::Count) {
            return kv::fail(kv::VisitError::user(fmt::format(
                "Attribute {} of the vertex buffer has the usage Count, which no attribute may have.", i)));
        }
        if (attribute.size < 1 || attribute.size > 4) {
            return kv::fail(kv::VisitError::user(fmt::format(
                "Attribute {} of the vertex buffer has {} components, not 1 to 4.", i, attribute.size)));
        }
        const std::size_t end = attribute.offset + attribute.byte_size();
        if (end > vertex_size) {
            return kv::fail(kv::VisitError::user(
                fmt::format("Attribute {} of the vertex buffer ends at byte {}, past its vertex of {} bytes.",
                            i, end, vertex_size)));
        }
    }
    std::size_t filled = 0;
    for (const auto& slot : sparse) filled += slot.has_value() ? 1 : 0;
    bool agree = filled == dense.size();
    for (const VertexAttribute& attribute : dense) {
        const auto& slot = sparse[static_cast<std::size_t>(attribute.usage)];
        agree = agree && slot.has_value() && *slot == attribute;
    }
    if (!agree) {
        return kv::fail(kv::VisitError::user(
            "The sparse layout of the vertex buffer does not hold the attributes of its dense layout."));
    }
    return {};
}

}  // namespace

std::string_view to_string(VertexAttributeUsage usage) {
    const auto id = static_cast<std::size_t>(usage);
    return id < usage_names.size() ? usage_names[id] : std::string_view("Unknown");
}

std::string_view to_string(VertexAttributeDataType type) {
    const auto id = static_cast<std::size_t>(type);
    return id < data_type_names.size() ? data_type_names[id] : std::string_view("Unknown");
}

std::size_t component_bytes(VertexAttributeDataType type) {
    switch (type) {
        case VertexAttributeDataType::F32:
        case VertexAttributeDataType::U32:
            return 4;
        case VertexAttributeDataType::U16:
            return 2;
        case VertexAttributeDataType::U8:
            return 1;
    }
    return 0;
}

VisitResult VertexAttribute::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = visit_enum_id(usage, "Usage", "VertexAttributeUsage", usage_count + 1, visitor); !r)
        return r;
    if (auto r = visit_enum_id(data_type, "DataType", "VertexAttributeDataType", 4, visitor); !r) return r;
    if (auto r = kv::visit(size, "Size", visitor); !r) return r;
    if (auto r = kv::visit(divisor, "Divisor", visitor); !r) return r;
    if (auto r = kv::visit(offset, "Offset", visitor); !r) return r;
    if (auto r = kv::visit(shader_location, "ShaderLocation", visitor); !r) return r;
    // Written by every saver, but files older than the flag lack it: a
    // missing one keeps the value.
    (void)kv::visit(normalized, "Normalized", visitor);
    return {};
}

std::string debug_text(const VertexAttribute& a) {
    return fmt::format(
        "VertexAttribute {{ usage: {}, data_type: {}, size: {}, divisor: {}, offset: {}, shader_location: "
        "{}, "
        "normalized: {} }}",
        to_string(a.usage), to_string(a.data_type), a.size, a.divisor, a.offset, a.shader_location,
        a.normalized);
}

// ---------------------------------------------------------------------------
// Errors

std::string ValidationError::to_string() const {
    namespace ve = validation_error;
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ve::InvalidAttributeSize>)
                return fmt::format("Invalid attribute size {}. Must be either 1, 2, 3 or 4", e.size);
            else if constexpr (std::is_same_v<E, ve::InvalidDataSize>)
                return fmt::format("Invalid data size. Expected {}, got {}.", e.expected, e.actual);
            else if constexpr (std::is_same_v<E, ve::InvalidVertexSize>)
                return fmt::format("Invalid vertex size. Expected {}, got {}.", e.expected, e.actual);
            else if constexpr (std::is_same_v<E, ve::DuplicatedAttributeDescriptor>)
                return "A duplicate of a descriptor was found.";
            else if constexpr (std::is_same_v<E, ve::ConflictingShaderLocations>)
                return fmt::format("Duplicate shader locations were found {}.", e.location);
            else if constexpr (std::is_same_v<E, ve::InvalidAttributeUsage>)
                return fmt::format("Invalid attribute usage {}.", buffer::to_string(e.usage));
            else if constexpr (std::is_same_v<E, ve::VertexSizeTooLarge>)
                return fmt::format("Vertex size {} is over 255 bytes.", e.size);
            else
                return fmt::format("Vertex count {} is over 4294967295.", e.count);
        },
        value);
}

std::string ValidationError::debug() const {
    namespace ve = validation_error;
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ve::InvalidAttributeSize>)
                return fmt::format("InvalidAttributeSize({})", e.size);
            else if constexpr (std::is_same_v<E, ve::InvalidDataSize>)
                return fmt::format("InvalidDataSize {{ expected: {}, actual: {} }}", e.expected, e.actual);
            else if constexpr (std::is_same_v<E, ve::InvalidVertexSize>)
                return fmt::format("InvalidVertexSize {{ expected: {}, actual: {} }}", e.expected, e.actual);
            else if constexpr (std::is_same_v<E, ve::DuplicatedAttributeDescriptor>)
                return "DuplicatedAttributeDescriptor";
            else if constexpr (std::is_same_v<E, ve::ConflictingShaderLocations>)
                return fmt::format("ConflictingShaderLocations({})", e.location);
            else if constexpr (std::is_same_v<E, ve::InvalidAttributeUsage>)
                return fmt::format("InvalidAttributeUsage({})", buffer::to_string(e.usage));
            else if constexpr (std::is_same_v<E, ve::VertexSizeTooLarge>)
                return fmt::format("VertexSizeTooLarge({})", e.size);
            else
                return fmt::format("TooManyVertices({})", e.count);
        },
        value);
}

std::string VertexFetchError::to_string() const {
    namespace fe = vertex_fetch_error;
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, fe::NoSuchAttribute>)
                return fmt::format("No attribute with such usage: {}", buffer::to_string(e.usage));
            else if constexpr (std::is_same_v<E, fe::SizeMismatch>)
                return fmt::format("Size mismatch. Expected {}, got {}", e.expected, e.actual);
            else if constexpr (std::is_same_v<E, fe::Io>)
                return fmt::format("An i/o error has occurred {}", e.text);
            else
                return fmt::format("Triangle {} names vertex {}, but the buffer has {} vertices.", e.triangle,
                                   e.vertex, e.vertex_count);
        },
        value);
}

std::string VertexFetchError::debug() const {
    namespace fe = vertex_fetch_error;
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, fe::NoSuchAttribute>)
                return fmt::format("NoSuchAttribute({})", buffer::to_string(e.usage));
            else if constexpr (std::is_same_v<E, fe::SizeMismatch>)
                return fmt::format("SizeMismatch {{ expected: {}, actual: {} }}", e.expected, e.actual);
            else if constexpr (std::is_same_v<E, fe::Io>)
                return fmt::format("Io({})", e.text);
            else
                return fmt::format("NoSuchVertex {{ triangle: {}, vertex: {}, vertex_count: {} }}",
                                   e.triangle, e.vertex, e.vertex_count);
        },
        value);
}

// ---------------------------------------------------------------------------
// Bytes

void BytesStorage::extend_from_slice(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    alignment_ = 1;
    capacity_ = bytes_.capacity();
}

void BytesStorage::clear() {
    bytes_.clear();
}

void BytesStorage::replace_read(std::vector<std::uint8_t> bytes) {
    bytes_ = std::move(bytes);
    alignment_ = 1;
    capacity_ = bytes_.capacity();
}

// ---------------------------------------------------------------------------
// Vertex buffer

std::uint64_t layout_hash(std::span<const VertexAttribute> layout) {
    std::uint64_t h = mix_layout_value(0, layout.size());
    for (const VertexAttribute& a : layout) {
        h = mix_layout_value(h, static_cast<std::uint32_t>(a.usage));
        h = mix_layout_value(h, static_cast<std::uint8_t>(a.data_type));
        h = mix_layout_value(h, a.size);
        h = mix_layout_value(h, a.divisor);
        h = mix_layout_value(h, a.offset);
        h = mix_layout_value(h, a.shader_location);
        h = mix_layout_value(h, a.normalized ? 1 : 0);
    }
    return h;
}

std::expected<VertexBuffer, ValidationError> VertexBuffer::new_with_layout(
    std::span<const VertexAttributeDescriptor> descriptors, std::size_t vertex_count, BytesStorage data) {
    namespace ve = validation_error;
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        for (std::size_t j = 0; j < descriptors.size(); ++j) {
            if (i == j) continue;
            if (descriptors[i].usage == descriptors[j].usage)
                return std::unexpected(ValidationError{ve::DuplicatedAttributeDescriptor{}});
            if (descriptors[i].shader_location == descriptors[j].shader_location)
                return std::unexpected(
                    ValidationError{ve::ConflictingShaderLocations{descriptors[i].shader_location}});
        }
    }

    VertexBuffer buffer;
    std::size_t offset = 0;
    for (const VertexAttributeDescriptor& d : descriptors) {
        if (static_cast<std::size_t>(d.usage) >= usage_count)
            return std::unexpected(ValidationError{ve::InvalidAttributeUsage{d.usage}});
        if (d.size < 1 || d.size > 4)
            return std::unexpected(ValidationError{ve::InvalidAttributeSize{d.size}});
        const VertexAttribute attribute{
            d.usage,           d.data_type, d.size, d.divisor, static_cast<std::uint8_t>(offset),
            d.shader_location, d.normalized};
        offset += attribute.byte_size();
        // Checked before the next offset is taken, so every stored offset fits.
        if (offset > 255) {
            std::size_t total = 0;
            for (const auto& each : descriptors) total += each.size * component_bytes(each.data_type);
            return std::unexpected(ValidationError{ve::VertexSizeTooLarge{total}});
        }
        buffer.dense_layout_.push_back(attribute);
        buffer.sparse_layout_[static_cast<std::size_t>(d.usage)] = attribute;
    }
    if (vertex_count > UINT32_MAX) return std::unexpected(ValidationError{ve::TooManyVertices{vertex_count}});
    const std::size_t expected = vertex_count * offset;
    if (expected != data.size())
        return std::unexpected(ValidationError{ve::InvalidDataSize{expected, data.size()}});

    buffer.layout_hash_ = buffer::layout_hash(buffer.dense_layout_);
    buffer.vertex_count_ = static_cast<std::uint32_t>(vertex_count);
    buffer.vertex_size_ = static_cast<std::uint8_t>(offset);
    buffer.data_ = std::move(data);
    return buffer;
}

std::vector<VertexAttributeDescriptor> descriptors_of(const VertexBuffer& vertices) {
    std::vector<VertexAttributeDescriptor> descriptors;
    descriptors_of(vertices, descriptors);
    return descriptors;
}

void descriptors_of(const VertexBuffer& vertices, std::vector<VertexAttributeDescriptor>& into) {
    into.clear();
    into.reserve(vertices.layout().size());
    for (const VertexAttribute& a : vertices.layout())
        into.push_back({a.usage, a.data_type, a.size, a.divisor, a.shader_location, a.normalized});
}

std::expected<void, ValidationError> VertexBuffer::append_attribute(
    const VertexAttributeDescriptor& descriptor) {
    std::vector<VertexAttributeDescriptor> descriptors = descriptors_of(*this);
    descriptors.push_back(descriptor);
    const std::size_t added = descriptor.size >= 1 && descriptor.size <= 4
                                  ? descriptor.size * component_bytes(descriptor.data_type)
                                  : 0;
    const std::vector<std::uint8_t>& old = data_.bytes();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t{vertex_count_} * (vertex_size_ + added));
    for (std::size_t start = 0; vertex_size_ != 0 && start + vertex_size_ <= old.size();
         start += vertex_size_) {
        bytes.insert(bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(start),
                     old.begin() + static_cast<std::ptrdiff_t>(start + vertex_size_));
        bytes.resize(bytes.size() + added, 0);
    }
    auto grown = new_with_layout(descriptors, vertex_count_, BytesStorage(std::move(bytes)));
    if (!grown) return std::unexpected(std::move(grown.error()));
    grown->modifications_counter_ = modifications_counter_ + 1;
    *this = std::move(*grown);
    return {};
}

FetchResult<std::size_t> attribute_offset(const SparseLayout& layout, std::size_t vertex_size,
                                          VertexAttributeUsage usage, std::size_t wanted) {
    const auto slot = static_cast<std::size_t>(usage);
    if (slot >= usage_count || !layout[slot])
        return std::unexpected(VertexFetchError{vertex_fetch_error::NoSuchAttribute{usage}});
    const VertexAttribute& attribute = *layout[slot];
    const std::size_t available = attribute.byte_size();
    if (available < wanted || attribute.offset + wanted > vertex_size) {
        return std::unexpected(VertexFetchError{vertex_fetch_error::SizeMismatch{
            static_cast<std::uint8_t>(wanted), static_cast<std::uint8_t>(available)}});
    }
    return attribute.offset;
}

const VertexAttribute* VertexBuffer::attribute(VertexAttributeUsage usage) const {
    const auto slot = static_cast<std::size_t>(usage);
    if (slot >= usage_count || !sparse_layout_[slot]) return nullptr;
    return &*sparse_layout_[slot];
}

VertexViews<VertexViewRef, const std::uint8_t> VertexBuffer::iter() const {
    return {std::span<const std::uint8_t>(data_.bytes_), vertex_size_, vertex_count_, sparse_layout_};
}

std::optional<VertexViewRef> VertexBuffer::get(std::size_t index) const {
    if (index >= vertex_count_) return std::nullopt;
    return iter()[index];
}

VisitResult VertexBuffer::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (!visitor.is_reading()) {
        if (auto r = kv::visit(dense_layout_, "DenseLayout", visitor); !r) return r;
        if (auto r = kv::visit(sparse_layout_, "SparseLayout", visitor); !r) return r;
        if (auto r = kv::visit(vertex_size_, "VertexSize", visitor); !r) return r;
        if (auto r = kv::visit(vertex_count_, "VertexCount", visitor); !r) return r;
        kv::PodArray array{0, 1, data_.bytes_};
        if (auto r =
                visitor.add_field("Data", kv::FieldKind(std::in_place_type<kv::PodArray>, std::move(array)));
            !r)
            return r;
        if (auto r = kv::visit(layout_hash_, "LayoutHash", visitor); !r) return r;
        return kv::visit(modifications_counter_, "ModificationsCounter", visitor);
    }

    // Read into a copy, so that a refused file leaves this buffer whole; the
    // copy keeps what the file leaves out (sparse slots, hash, counter).
    VertexBuffer read = *this;
    if (auto r = kv::visit(read.dense_layout_, "DenseLayout", visitor); !r) return r;
    if (auto r = kv::visit(read.sparse_layout_, "SparseLayout", visitor); !r) return r;
    if (auto r = kv::visit(read.vertex_size_, "VertexSize", visitor); !r) return r;
    if (auto r = kv::visit(read.vertex_count_, "VertexCount", visitor); !r) return r;
    std::vector<std::uint8_t> bytes;
    if (auto r = read_vertex_bytes(bytes, visitor); !r) return r;
    (void)kv::visit(read.layout_hash_, "LayoutHash", visitor);
    (void)kv::visit(read.modifications_counter_, "ModificationsCounter", visitor);
    if (auto r = check_loaded_buffer(read.dense_layout_, read.sparse_layout_, read.vertex_size_,
                                     read.vertex_count_, bytes.size());
        !r)
        return r;
    read.data_.replace_read(std::move(bytes));
    *this = std::move(read);
    return {};
}

std::string debug_text(const VertexBuffer& buffer) {
    std::string layout;
    for (const VertexAttribute& a : buffer.layout()) {
        if (!layout.empty()) layout += ", ";
        layout += debug_text(a);
    }
    return fmt::format(
        "VertexBuffer {{ dense_layout: [{}], vertex_size: {}, vertex_count: {}, data: {} bytes, layout_hash: "
        "{}, "
        "modifications_counter: {} }}",
        layout, buffer.vertex_size(), buffer.vertex_count(), buffer.raw_data().size(), buffer.layout_hash(),
        buffer.modifications_count());
}

VertexBufferRefMut::~VertexBufferRefMut() {
    if (buffer_ != nullptr) ++buffer_->modifications_counter_;
}

VertexViews<VertexViewMut, std::uint8_t> VertexBufferRefMut::iter_mut() const {
    return {std::span<std::uint8_t>(buffer_->data_.bytes_), buffer_->vertex_size_, buffer_->vertex_count_,
            buffer_->sparse_layout_};
}

std::optional<VertexViewMut> VertexBufferRefMut::get_mut(std::size_t index) const {
    if (index >= buffer_->vertex_count_) return std::nullopt;
    return iter_mut()[index];
}

std::expected<void, ValidationError> VertexBufferRefMut::push_vertex_bytes(
    std::span<const std::uint8_t> bytes, std::size_t record_size) const {
    namespace ve = validation_error;
    const std::uint8_t size = buffer_->vertex_size_;
    if (record_size != size) {
        return std::unexpected(ValidationError{
            ve::InvalidVertexSize{size, static_cast<std::uint8_t>(std::min<std::size_t>(record_size, 255))}});
    }
    const std::size_t count = size == 0 ? 0 : bytes.size() / size;
    if (count * size != bytes.size())
        return std::unexpected(ValidationError{ve::InvalidDataSize{count * size, bytes.size()}});
    const std::size_t total = std::size_t{buffer_->vertex_count_} + count;
    if (total > UINT32_MAX) return std::unexpected(ValidationError{ve::TooManyVertices{total}});
    buffer_->data_.extend_from_slice(bytes);
    buffer_->vertex_count_ = static_cast<std::uint32_t>(total);
    return {};
}

void VertexBufferRefMut::clear() const {
    buffer_->data_.clear();
    buffer_->vertex_count_ = 0;
}

std::span<std::uint8_t> VertexBufferRefMut::raw_data_mut() const {
    return std::span<std::uint8_t>(buffer_->data_.bytes_);
}

// ---------------------------------------------------------------------------
// Triangle buffer

TriangleBufferRefMut::~TriangleBufferRefMut() {
    if (buffer_ != nullptr) ++buffer_->modifications_counter_;
}

std::vector<TriangleDefinition>& TriangleBufferRefMut::triangles() const {
    return buffer_->triangles_;
}

void TriangleBufferRefMut::push_triangles(std::span<const TriangleDefinition> triangles) const {
    buffer_->triangles_.insert(buffer_->triangles_.end(), triangles.begin(), triangles.end());
}

void TriangleBufferRefMut::push_triangles_iter_with_offset(
    std::uint32_t offset, std::span<const TriangleDefinition> triangles) const {
    for (const TriangleDefinition& t : triangles) {
        for (std::uint32_t index : t.indices) {
            if (index > UINT32_MAX - offset) {
                common::panic(fmt::format(
                    "Triangle index {} plus the offset {} passes the largest 32-bit index.", index, offset));
            }
        }
    }
    buffer_->triangles_.reserve(buffer_->triangles_.size() + triangles.size());
    for (const TriangleDefinition& t : triangles) {
        buffer_->triangles_.push_back(TriangleDefinition{{t[0] + offset, t[1] + offset, t[2] + offset}});
    }
}

void TriangleBufferRefMut::clear() const {
    buffer_->triangles_.clear();
}

VisitResult TriangleBuffer::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (!visitor.is_reading()) return kv::BinaryBlob<TriangleDefinition>(triangles_).visit("Data", visitor);
    auto found = kv::find_field_of<std::vector<std::uint8_t>>("Data", visitor);
    if (!found) return kv::fail(std::move(found.error()));
    const std::vector<std::uint8_t>& bytes = **found;
    if (bytes.size() % sizeof(TriangleDefinition) != 0) {
        return kv::fail(kv::VisitError::user(
            fmt::format("\"Data\" holds {} bytes, not a whole number of 12-byte triangles.", bytes.size())));
    }
    std::vector<TriangleDefinition> triangles(bytes.size() / sizeof(TriangleDefinition));
    if (!triangles.empty()) std::memcpy(triangles.data(), bytes.data(), bytes.size());
    triangles_ = std::move(triangles);
    return {};
}

std::string debug_text(const TriangleBuffer& buffer) {
    return fmt::format("TriangleBuffer {{ triangles: {}, modifications_counter: {} }}", buffer.size(),
                       buffer.modifications_count());
}

}  // namespace kelvane_impl::scene::mesh::buffer
