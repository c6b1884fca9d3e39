#pragma once
// The binary form of an FBX file: a 27-byte header (the signature, five
// unexamined bytes, a 32-bit version) and a list of node records, each with
// its end offset, its attributes (a one-byte type code and a little-endian
// payload each) and its nested records closed by a null record. Versions
// below 7500 use 32-bit record fields and 13-byte null records, later ones
// 64-bit fields and 25-byte null records. A value of a type code the reader
// does not know is skipped: only its code byte is taken.
//
// Every length and count in the file is checked against the bytes left
// before anything is allocated. A compressed array is inflated only as far as
// its elements need, and a count that deflate could not produce from its
// compressed bytes (more than 1032 bytes out per byte in), or that would
// bring the file's arrays past `max_decoded_bytes`, is refused before
// anything is reserved. Records nested deeper than max_depth are refused.

#include <cstddef>
#include <cstdint>
#include <span>

#include "kelvane-impl/resource/fbx/document/document.hpp"

namespace kelvane_impl::resource::fbx::document::binary {

// The oldest version read.
inline constexpr std::int32_t oldest_version = 7100;
// The most bytes deflate gives back per compressed byte.
inline constexpr std::uint64_t deflate_max_ratio = 1032;

// A cursor over the whole file in memory. A read that passes the end leaves
// the cursor at the end.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const { return position_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - position_; }

    // The next n bytes, or the end-of-data error.
    FbxResult<std::span<const std::uint8_t>> take(std::uint64_t n);
    FbxResult<std::uint8_t> u8();
    FbxResult<std::uint32_t> u32();
    FbxResult<std::uint64_t> u64();

    // What the file's arrays have decoded to so far.
    DecodedBudget& budget() { return budget_; }

private:
    std::span<const std::uint8_t> bytes_;
    DecodedBudget budget_;
    std::size_t position_ = 0;
};

// One scalar payload of the type code ('C', 'Y', 'I', 'L', 'F', 'D', or the
// element codes 'b', 'i', 'l', 'f', 'd'). Any other code is
// UnknownAttributeType and consumes nothing.
FbxResult<FbxAttribute> read_attribute(std::uint8_t code, ByteReader& reader);
// A 32-bit length and that many bytes; the text is the part before the first
// zero byte and must be UTF-8. The reader moves past all the bytes.
FbxResult<FbxAttribute> read_string(ByteReader& reader);

// One record and its nested records, added to `pool`; the none handle for a
// null record. `depth` is the record's nesting depth (1 at the top level).
FbxResult<Handle<FbxNode>> read_binary_node(ByteReader& reader, Pool<FbxNode>& pool, std::uint32_t version,
                                            std::size_t depth = 1);

// A whole binary file, its signature included.
FbxResult<FbxNodeContainer> read_binary(std::span<const std::uint8_t> bytes);

}  // namespace kelvane_impl::resource::fbx::document::binary
