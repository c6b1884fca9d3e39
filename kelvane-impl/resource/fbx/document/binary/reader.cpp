#include "kelvane-impl/resource/fbx/document/binary/reader.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "common/utf8.hpp"
#include "kelvane-impl/resource/fbx/document/binary/little_endian.hpp"

namespace kelvane_impl::resource::fbx::document::binary {

namespace {

// The element type of an array code; none for a code that is no array.
std::optional<FbxArray::Kind> array_kind(std::uint8_t code) {
    switch (code) {
        case 'b':
            return FbxArray::Kind::Bool;
        case 'i':
            return FbxArray::Kind::Integer;
        case 'l':
            return FbxArray::Kind::Long;
        case 'f':
            return FbxArray::Kind::Float;
        case 'd':
            return FbxArray::Kind::Double;
        case 'c':
            // Exporters write flags per polygon or edge as arrays of bytes.
            return FbxArray::Kind::Byte;
        default:
            return std::nullopt;
    }
}

// The scalar at the start of `bytes`, which hold enough for it.
FbxAttribute decode_scalar(std::uint8_t code, std::span<const std::uint8_t> bytes) {
    switch (code) {
        case 'C':
        case 'b':
            return FbxAttribute::from_bool(bytes[0] != 0);
        case 'Y':
            return FbxAttribute::from_integer(little_endian<std::int16_t>(bytes));
        case 'I':
        case 'i':
            return FbxAttribute::from_integer(little_endian<std::int32_t>(bytes));
        case 'L':
        case 'l':
            return FbxAttribute::from_long(little_endian<std::int64_t>(bytes));
        case 'F':
        case 'f':
            return FbxAttribute::from_float(little_endian<float>(bytes));
        default:
            return FbxAttribute::from_double(little_endian<double>(bytes));
    }
}

std::size_t scalar_size(std::uint8_t code) {
    switch (code) {
        case 'C':
            return 1;
        case 'Y':
            return 2;
        case 'I':
        case 'F':
            return 4;
        case 'L':
        case 'D':
            return 8;
        default:
            return array_kind(code) ? FbxArray::element_size(*array_kind(code)) : 0;
    }
}

// Inflates the zlib stream `compressed` into exactly `out.size()` bytes, or
// fewer when the stream ends first; the count of bytes written.
FbxResult<std::size_t> inflate_into(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return error::fail(FbxError::custom("zlib could not start inflating"));
    stream.next_in = const_cast<Bytef*>(compressed.data());
    std::size_t in_left = compressed.size();
    std::size_t written = 0;
    int status = Z_OK;
    // zlib counts in 32-bit units; feed it in slices.
    constexpr std::size_t slice = std::size_t{1} << 30;
    while (written < out.size()) {
        if (stream.avail_in == 0) {
            stream.avail_in = static_cast<uInt>(std::min(in_left, slice));
            in_left -= stream.avail_in;
        }
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(std::min(out.size() - written, slice));
        const uInt before = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        written += before - stream.avail_out;
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && in_left == 0) {
            inflateEnd(&stream);
            return error::fail(FbxError::custom("compressed array ends inside its zlib stream"));
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            std::string text = stream.msg ? stream.msg : zError(status);
            inflateEnd(&stream);
            return error::fail(FbxError::custom(std::move(text)));
        }
    }
    inflateEnd(&stream);
    return written;
}

// An array value: count, encoding and length, then the elements, plain or
// as a zlib stream. The elements become the packed array of a record "a",
// kept as the file typed them: a geometry array holds millions of them.
FbxResult<FbxNode> read_array(FbxArray::Kind kind, ByteReader& reader) {
    auto count = reader.u32();
    if (!count) return error::fail(std::move(count.error()));
    auto encoding = reader.u32();
    if (!encoding) return error::fail(std::move(encoding.error()));
    auto length = reader.u32();
    if (!length) return error::fail(std::move(length.error()));
    const std::uint64_t needed = std::uint64_t{*count} * FbxArray::element_size(kind);
    // What the file can hold is checked first, then what a model may take.
    const auto claim = [&]() {
        return reader.budget().claim(needed, [&] {
            return fmt::format("an array of {} elements of {} bytes", *count, FbxArray::element_size(kind));
        });
    };

    std::vector<std::uint8_t> elements;
    if (*encoding == 0) {
        // The elements follow one after another; the length field is not used.
        auto plain = reader.take(needed);
        if (!plain) return error::fail(std::move(plain.error()));
        if (auto claimed = claim(); !claimed) return error::fail(std::move(claimed.error()));
        elements.assign(plain->begin(), plain->end());
    } else {
        auto compressed = reader.take(*length);
        if (!compressed) return error::fail(std::move(compressed.error()));
        // A few kilobytes must not claim gigabytes: deflate cannot give more
        // than 1032 bytes per compressed byte.
        if (needed > deflate_max_ratio * *length) return error::fail(FbxError::unexpected_end());
        if (auto claimed = claim(); !claimed) return error::fail(std::move(claimed.error()));
        elements.resize(needed);
        auto written = inflate_into(*compressed, elements);
        if (!written) return error::fail(std::move(written.error()));
        if (*written < needed) return error::fail(FbxError::unexpected_end());
    }
    FbxNode array{.name = "a"};
    array.array = FbxArray(kind, std::move(elements));
    return array;
}

FbxResult<std::uint64_t> record_field(ByteReader& reader, bool wide) {
    if (wide) return reader.u64();
    auto narrow = reader.u32();
    if (!narrow) return error::fail(std::move(narrow.error()));
    return *narrow;
}

}  // namespace

FbxResult<std::span<const std::uint8_t>> ByteReader::take(std::uint64_t n) {
    if (n > remaining()) {
        position_ = bytes_.size();
        return error::fail(FbxError::unexpected_end());
    }
    const auto out = bytes_.subspan(position_, static_cast<std::size_t>(n));
    position_ += static_cast<std::size_t>(n);
    return out;
}

FbxResult<std::uint8_t> ByteReader::u8() {
    auto bytes = take(1);
    if (!bytes) return error::fail(std::move(bytes.error()));
    return (*bytes)[0];
}

FbxResult<std::uint32_t> ByteReader::u32() {
    auto bytes = take(4);
    if (!bytes) return error::fail(std::move(bytes.error()));
    return little_endian<std::uint32_t>(*bytes);
}

FbxResult<std::uint64_t> ByteReader::u64() {
    auto bytes = take(8);
    if (!bytes) return error::fail(std::move(bytes.error()));
    return little_endian<std::uint64_t>(*bytes);
}

FbxResult<FbxAttribute> read_attribute(std::uint8_t code, ByteReader& reader) {
    const std::size_t size = scalar_size(code);
    if (size == 0) return error::fail(FbxError::unknown_attribute_type(code));
    auto bytes = reader.take(size);
    if (!bytes) return error::fail(std::move(bytes.error()));
    return decode_scalar(code, *bytes);
}

FbxResult<FbxAttribute> read_string(ByteReader& reader) {
    auto length = reader.u32();
    if (!length) return error::fail(std::move(length.error()));
    auto bytes = reader.take(*length);
    if (!bytes) return error::fail(std::move(bytes.error()));
    // An object name is stored as the name, a zero byte, 0x01 and the class:
    // the text is the part before the zero.
    const auto zero = std::find(bytes->begin(), bytes->end(), std::uint8_t{0});
    const std::string text(bytes->begin(), zero);
    if (!common::is_utf8(text)) return error::fail(FbxError::of(FbxError::Kind::InvalidString));
    return FbxAttribute::from_string(text);
}

FbxResult<Handle<FbxNode>> read_binary_node(ByteReader& reader, Pool<FbxNode>& pool, std::uint32_t version,
                                            std::size_t depth) {
    const bool wide = version >= 7500;
    const std::uint64_t null_record_length = wide ? 25 : 13;

    auto end_offset = record_field(reader, wide);
    if (!end_offset) return error::fail(std::move(end_offset.error()));
    if (*end_offset == 0) return Handle<FbxNode>{};
    if (depth > max_depth) return error::fail(FbxError::custom(too_deep_text));

    auto attribute_count = record_field(reader, wide);
    if (!attribute_count) return error::fail(std::move(attribute_count.error()));
    if (auto list_length = record_field(reader, wide); !list_length) {
        return error::fail(std::move(list_length.error()));
    }
    auto name_length = reader.u8();
    if (!name_length) return error::fail(std::move(name_length.error()));
    auto name = reader.take(*name_length);
    if (!name) return error::fail(std::move(name.error()));
    if (!common::is_utf8(*name)) return error::fail(FbxError::of(FbxError::Kind::InvalidString));

    const Handle<FbxNode> handle = pool.spawn(FbxNode{.name = std::string(name->begin(), name->end())});
    // Every attribute takes at least its code byte, so a count larger than
    // the bytes left ends at the end of the data, not in a long loop.
    for (std::uint64_t i = 0; i < *attribute_count; ++i) {
        auto code = reader.u8();
        if (!code) return error::fail(std::move(code.error()));
        if (const auto kind = array_kind(*code)) {
            auto array = read_array(*kind, reader);
            if (!array) return error::fail(std::move(array.error()));
            array->parent = handle;
            const Handle<FbxNode> array_handle = pool.spawn(std::move(*array));
            pool.borrow_mut(handle).children.push_back(array_handle);
            continue;
        }
        FbxResult<FbxAttribute> value;
        if (*code == 'S') {
            value = read_string(reader);
        } else if (*code == 'R') {
            auto length = reader.u32();
            if (!length) return error::fail(std::move(length.error()));
            auto bytes = reader.take(*length);
            if (!bytes) return error::fail(std::move(bytes.error()));
            value = FbxAttribute::from_raw(*bytes);
        } else if (scalar_size(*code) == 0) {
            // A value type this reader does not know: only its code byte is
            // taken, and the record keeps the values it does know.
            continue;
        } else {
            value = read_attribute(*code, reader);
        }
        if (!value) return error::fail(std::move(value.error()));
        pool.borrow_mut(handle).attributes.push_back(std::move(*value));
    }

    if (reader.position() < *end_offset) {
        while (reader.position() + null_record_length < *end_offset) {
            auto child = read_binary_node(reader, pool, version, depth + 1);
            if (!child) return child;
            // A null record among the nested ones ends the whole file; this
            // record stays out of the tree.
            if (child->is_none()) return Handle<FbxNode>{};
            pool.borrow_mut(*child).parent = handle;
            pool.borrow_mut(handle).children.push_back(*child);
        }
        auto null_record = reader.take(null_record_length);
        if (!null_record) return error::fail(std::move(null_record.error()));
        if (std::any_of(null_record->begin(), null_record->end(), [](std::uint8_t b) { return b != 0; })) {
            return error::fail(FbxError::of(FbxError::Kind::InvalidNullRecord));
        }
    }
    return handle;
}

FbxResult<FbxNodeContainer> read_binary(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    if (auto header = reader.take(23); !header) return error::fail(std::move(header.error()));
    auto version_field = reader.u32();
    if (!version_field) return error::fail(std::move(version_field.error()));
    const auto version = static_cast<std::int32_t>(*version_field);
    if (version < oldest_version) return error::fail(FbxError::unsupported_version(version));

    FbxNodeContainer tree = FbxNodeContainer::with_root();
    while (reader.position() < reader.size()) {
        auto node = read_binary_node(reader, tree.nodes, *version_field);
        if (!node) return error::fail(std::move(node.error()));
        if (node->is_none()) break;
        tree.nodes.borrow_mut(*node).parent = tree.root;
        tree.nodes.borrow_mut(tree.root).children.push_back(*node);
    }
    return tree;
}

}  // namespace kelvane_impl::resource::fbx::document::binary
