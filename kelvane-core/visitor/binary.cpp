#include "kelvane-core/visitor/binary.hpp"
#include "kelvane-core/visitor/glm_kinds.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace kelvane_core::visitor {

VisitError ByteReader::end_of_data(std::size_t needed) const {
    return VisitError::io(fmt::format("unexpected end of data: {} bytes needed at offset {}, {} left", needed,
                                      at_, remaining()));
}

namespace {

constexpr std::size_t u32_max = std::numeric_limits<std::uint32_t>::max();
// An empty name and a one-byte payload; an empty name and no fields or children.
constexpr std::size_t smallest_field_record = 4 + 1 + 1;
constexpr std::size_t smallest_node_record = 4 + 4 + 4;

// Names are nearly always ASCII: a word-at-a-time test first.
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080ull) != 0) return common::is_utf8(text);
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return common::is_utf8(text);
    }
    return true;
}

// ---- writing ----

// Appends to a byte vector that it grows ahead in large steps; the vector is
// cut back to what was written when the output ends.
class Output {
public:
    explicit Output(std::vector<std::uint8_t>& out) : out_(out), size_(out.size()) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { out_.resize(size_); }

    template <class T>
    requires std::is_arithmetic_v<T>
    void number(T value) {
        using Bits = std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        auto bits = std::bit_cast<Bits>(value);
        if constexpr (std::endian::native == std::endian::big) bits = std::byteswap(bits);
        bytes(&bits, sizeof(T));
    }

    void bytes(const void* data, std::size_t size) {
        if (size == 0) return;
        if (out_.size() - size_ < size) out_.resize(std::max(out_.size() * 2, size_ + size + 4096));
        std::memcpy(out_.data() + size_, data, size);
        size_ += size;
    }

    // A length-prefixed run of bytes; the prefix is 32 bits.
    VisitResult sized(const void* data, std::size_t size, std::string_view what) {
        if (size > u32_max) {
            return fail(VisitError::user(
                fmt::format("A {} of {} bytes is longer than the binary form can hold.", what, size)));
        }
        number(static_cast<std::uint32_t>(size));
        bytes(data, size);
        return {};
    }

    VisitResult name(std::string_view text) {
        if (!is_utf8(text)) return fail(errors::InvalidName{});
        return sized(text.data(), text.size(), "name");
    }

    VisitResult count(std::size_t n, std::string_view what) {
        if (n > u32_max) {
            return fail(VisitError::user(
                fmt::format("A node with {} {} has more than the binary form can hold.", n, what)));
        }
        number(static_cast<std::uint32_t>(n));
        return {};
    }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t size_;
};

template <int N, class T>
void write_vec_n(Output& out, const glm::vec<N, T>& v) {
    for (int i = 0; i < N; ++i) out.number(v[i]);
}

template <int C, int R>
void write_matrix(Output& out, const glm::mat<C, R, float>& m) {
    for (int c = 0; c < C; ++c) write_vec_n(out, m[c]);
}

VisitResult write_field(Output& out, const Field& field) {
    if (auto named = out.name(field.name); !named) return named;
    out.number(binary_tags[field.kind.index()]);
    return std::visit(
        [&out](const auto& value) -> VisitResult {
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                out.number(std::uint8_t{value ? std::uint8_t{1} : std::uint8_t{0}});
            } else if constexpr (std::is_arithmetic_v<T>) {
                out.number(value);
            } else if constexpr (std::is_same_v<T, glm::quat>) {
                out.number(value.x);
                out.number(value.y);
                out.number(value.z);
                out.number(value.w);
            } else if constexpr (std::is_same_v<T, UnitComplex>) {
                out.number(value.re);
                out.number(value.im);
            } else if constexpr (IsMat<T>::value) {
                write_matrix(out, value);
            } else if constexpr (IsVec<T>::value) {
                write_vec_n(out, value);
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                return out.sized(value.data(), value.size(), "binary blob");
            } else if constexpr (std::is_same_v<T, uuid::Uuid>) {
                out.bytes(value.bytes.data(), value.bytes.size());
            } else if constexpr (std::is_same_v<T, PodArray>) {
                out.number(value.type_id);
                out.number(value.element_size);
                out.number(static_cast<std::uint64_t>(value.bytes.size()));
                out.bytes(value.bytes.data(), value.bytes.size());
            } else {
                static_assert(std::is_same_v<T, std::string>);
                if (!is_utf8(value)) return fail(errors::InvalidName{});
                return out.sized(value.data(), value.size(), "text");
            }
            return {};
        },
        field.kind);
}

VisitResult write_node(Output& out, const VisitorNode& node) {
    if (auto named = out.name(node.name); !named) return named;
    if (auto counted = out.count(node.fields.size(), "fields"); !counted) return counted;
    for (const Field& field : node.fields) {
        if (auto written = write_field(out, field); !written) return written;
    }
    return out.count(node.children.size(), "children");
}

// ---- reading ----

template <class T>
std::expected<T, VisitError> read_value(ByteReader& in);

template <int N, class T>
std::expected<glm::vec<N, T>, VisitError> read_vec_n(ByteReader& in) {
    glm::vec<N, T> v;
    for (int i = 0; i < N; ++i) {
        auto c = in.read<T>();
        if (!c) return std::unexpected(std::move(c.error()));
        v[i] = *c;
    }
    return v;
}

std::expected<std::string_view, VisitError> read_utf8(ByteReader& in) {
    auto length = in.read<std::uint32_t>();
    if (!length) return std::unexpected(std::move(length.error()));
    auto bytes = in.take(*length);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!is_utf8(text)) return std::unexpected(errors::InvalidName{});
    return text;
}

template <class T>
std::expected<T, VisitError> read_value(ByteReader& in) {
    if constexpr (std::is_same_v<T, bool>) {
        auto byte = in.read<std::uint8_t>();
        if (!byte) return std::unexpected(std::move(byte.error()));
        return *byte != 0;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return in.read<T>();
    } else if constexpr (std::is_same_v<T, glm::quat>) {
        auto v = read_vec_n<4, float>(in);
        if (!v) return std::unexpected(std::move(v.error()));
        return normalize_quaternion(v->x, v->y, v->z, v->w);
    } else if constexpr (std::is_same_v<T, UnitComplex>) {
        auto v = read_vec_n<2, float>(in);
        if (!v) return std::unexpected(std::move(v.error()));
        return normalize_complex(v->x, v->y);
    } else if constexpr (IsMat<T>::value) {
        T m;
        for (int c = 0; c < T::length(); ++c) {
            auto column = read_vec_n<T::col_type::length(), float>(in);
            if (!column) return std::unexpected(std::move(column.error()));
            m[c] = *column;
        }
        return m;
    } else if constexpr (IsVec<T>::value) {
        return read_vec_n<T::length(), typename T::value_type>(in);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        auto length = in.read<std::uint32_t>();
        if (!length) return std::unexpected(std::move(length.error()));
        auto bytes = in.take(*length);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    } else if constexpr (std::is_same_v<T, uuid::Uuid>) {
        auto bytes = in.take(16);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        uuid::Uuid id;
        std::memcpy(id.bytes.data(), bytes->data(), 16);
        return id;
    } else if constexpr (std::is_same_v<T, PodArray>) {
        PodArray array;
        auto type_id = in.read<std::uint8_t>();
        if (!type_id) return std::unexpected(std::move(type_id.error()));
        auto element_size = in.read<std::uint32_t>();
        if (!element_size) return std::unexpected(std::move(element_size.error()));
        auto length = in.read<std::uint64_t>();
        if (!length) return std::unexpected(std::move(length.error()));
        if (*length > in.remaining()) {
            return std::unexpected(VisitError::io(
                fmt::format("unexpected end of data: a pod array of {} bytes at offset {}, {} left", *length,
                            in.offset(), in.remaining())));
        }
        auto bytes = in.take(static_cast<std::size_t>(*length));
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        array.type_id = *type_id;
        array.element_size = *element_size;
        array.bytes.assign(bytes->begin(), bytes->end());
        return array;
    } else {
        static_assert(std::is_same_v<T, std::string>);
        auto text = read_utf8(in);
        if (!text) return std::unexpected(std::move(text.error()));
        return std::string(*text);
    }
}

using ReadPayload = std::expected<FieldKind, VisitError> (*)(ByteReader&);

template <std::size_t I>
std::expected<FieldKind, VisitError> read_payload(ByteReader& in) {
    auto value = read_value<std::variant_alternative_t<I, FieldKind>>(in);
    if (!value) return std::unexpected(std::move(value.error()));
    return FieldKind(std::in_place_index<I>, std::move(*value));
}

constexpr auto payload_readers = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<ReadPayload, field_kind_count>{&read_payload<I>...};
}
(std::make_index_sequence<field_kind_count>{});

}  // namespace

VisitResult BinaryWriter::write(const Visitor& visitor, std::vector<std::uint8_t>& out) {
    Output output(out);
    output.bytes(binary_magic, sizeof binary_magic);
    output.number(visitor.version());
    // An explicit stack instead of recursion: writing has no depth limit of
    // its own. Children go on in list order, so the last is written first.
    std::vector<NodeHandle> stack{visitor.root_handle()};
    while (!stack.empty()) {
        const VisitorNode& node = visitor.node(stack.back());
        stack.pop_back();
        if (auto written = write_node(output, node); !written) return written;
        stack.insert(stack.end(), node.children.begin(), node.children.end());
    }
    return {};
}

std::expected<Field, VisitError> BinaryReader::read_field(ByteReader& reader) {
    auto length = reader.read<std::uint32_t>();
    if (!length) return std::unexpected(std::move(length.error()));
    auto name = reader.take(*length);
    if (!name) return std::unexpected(std::move(name.error()));
    auto tag = reader.read<std::uint8_t>();
    if (!tag) return std::unexpected(std::move(tag.error()));
    const std::string_view name_text(reinterpret_cast<const char*>(name->data()), name->size());
    if (!is_utf8(name_text)) return std::unexpected(errors::InvalidName{});
    const std::uint8_t kind = kind_of_binary_tag[*tag];
    if (kind == field_kind_count) return std::unexpected(errors::UnknownFieldType{*tag});
    auto value = payload_readers[kind](reader);
    if (!value) return std::unexpected(std::move(value.error()));
    return Field(name_text, std::move(*value));
}

std::expected<NodeHandle, VisitError> BinaryReader::read_node(ByteReader& reader,
                                                              pool::Pool<VisitorNode>& nodes,
                                                              std::size_t depth) {
    if (depth > Visitor::max_depth) return std::unexpected(Visitor::nesting_too_deep());
    auto name = read_utf8(reader);
    if (!name) return std::unexpected(std::move(name.error()));
    VisitorNode node(*name);

    // Counts are trusted only as far as the bytes left could hold that many
    // of the smallest record.
    auto field_count = reader.read<std::uint32_t>();
    if (!field_count) return std::unexpected(std::move(field_count.error()));
    node.fields.reserve(std::min<std::size_t>(*field_count, reader.remaining() / smallest_field_record));
    for (std::uint32_t i = 0; i < *field_count; ++i) {
        auto field = read_field(reader);
        if (!field) return std::unexpected(std::move(field.error()));
        node.fields.push_back(std::move(*field));
    }

    auto child_count = reader.read<std::uint32_t>();
    if (!child_count) return std::unexpected(std::move(child_count.error()));
    node.children.reserve(std::min<std::size_t>(*child_count, reader.remaining() / smallest_node_record));
    for (std::uint32_t i = 0; i < *child_count; ++i) {
        auto child = read_node(reader, nodes, depth + 1);
        if (!child) return std::unexpected(std::move(child.error()));
        node.children.push_back(*child);
    }

    const NodeHandle handle = nodes.spawn(std::move(node));
    for (const NodeHandle child : nodes.borrow(handle).children) nodes.borrow_mut(child).parent = handle;
    return handle;
}

std::expected<Visitor, VisitError> BinaryReader::read_document(ByteReader& reader) {
    auto version = reader.read<std::uint32_t>();
    if (!version) return std::unexpected(std::move(version.error()));
    pool::Pool<VisitorNode> nodes;
    auto root = read_node(reader, nodes);
    if (!root) return std::unexpected(std::move(root.error()));
    return Visitor::reading(std::move(nodes), *root, *version);
}

}  // namespace kelvane_core::visitor
