#pragma once
// The binary form of a visitor tree, opened by "QMWR": every number
// little-endian at its exact width, no padding.
//
//   file:  "QMWR", version (u32), then the node records in pre-order,
//          the children of each node last first
//   node:  name length (u32), name, field count (u32), fields, child count (u32)
//   field: name length (u32), name, tag (u8), payload (field.hpp's tags)
//
// Because the children are written last first and read in file order, a tree
// read back holds every node's children in reverse; saving it again restores
// the first order. Lookups are by name, so visits do not notice.
//
// The reader is for outside bytes: every length is checked against what is
// left before anything is allocated, names and texts must be UTF-8, and trees
// deeper than Visitor::max_depth are refused. The writer refuses what could
// not load back: names and texts that are not UTF-8 (InvalidName) and lengths
// or counts beyond 32 bits.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "kelvane-core/visitor/byte_reader.hpp"
#include "kelvane-core/visitor/visitor.hpp"

namespace kelvane_core::visitor {

inline constexpr std::uint8_t binary_magic[4] = {'Q', 'M', 'W', 'R'};

class BinaryWriter {
public:
    // Appends the whole file for the visitor's tree, from the root.
    static VisitResult write(const Visitor& visitor, std::vector<std::uint8_t>& out);
};

class BinaryReader {
public:
    // The document behind the magic: the version, then the root's subtree.
    static std::expected<Visitor, VisitError> read_document(ByteReader& reader);
    // One node record with its whole subtree, stored into `nodes` after all
    // of its descendants; `depth` is the node's own (the root's is 0).
    static std::expected<NodeHandle, VisitError> read_node(ByteReader& reader, pool::Pool<VisitorNode>& nodes,
                                                           std::size_t depth = 0);
    static std::expected<Field, VisitError> read_field(ByteReader& reader);
};

}  // namespace kelvane_core::visitor
