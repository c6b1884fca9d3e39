#pragma once
// The text form of a visitor tree, opened by "QMVT": readable UTF-8, one node
// per line, children between brace lines indented by tabs, every field its
// name and a typed value in angle brackets.
//
//   QMVT:0;
//   __ROOT__[]
//   {
//   	Player[Name<str:"Ann \"A\"\nB">Lives<u32:3>Spawn<vec3f32:1; 2.5; -3>]{}
//   }
//
// Values: integers in plain decimal; floats as the shortest digits that read
// back at their own width, never with an exponent ("NaN", "inf", "-inf");
// components joined by "; "; matrices column by column; UUIDs hyphenated;
// bytes in base64; strings quoted, a line feed written \n and a quote \".
//
// The writer refuses what would not read back as it was: a node name holding
// "[" or whitespace or opening with "}", a field name holding "<" or
// whitespace or opening with "]", a string ending in a backslash or holding
// one before "n", names and strings that are not UTF-8, and trees deeper
// than Visitor::max_depth.
//
// The reader takes whitespace (tab, line feed, form feed, carriage return,
// space) before every token and between the parts of the tree, but between a
// token and the character that ends it only whitespace may stand: stray text
// is refused with its line ("Unexpected \"2\" before \">\" on line 2.").

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "kelvane-core/visitor/visitor.hpp"

namespace kelvane_core::visitor {

inline constexpr std::uint8_t ascii_magic[4] = {'Q', 'M', 'V', 'T'};

class AsciiWriter {
public:
    // The whole document: the header with the visitor's version, then the
    // tree from the root.
    static std::expected<std::string, VisitError> write(const Visitor& visitor);
    // A node and its subtree at `depth` (the root's is 0), appended to `out`.
    static VisitResult write_node(const Visitor& visitor, const VisitorNode& node, std::size_t depth,
                                  std::string& out);
    static VisitResult write_field(const Field& field, std::string& out);
};

class AsciiReader {
public:
    // The document behind the magic: the header's rest, then the root's
    // subtree. Whatever follows the root's closing brace is not read.
    static std::expected<Visitor, VisitError> read_document(std::span<const std::uint8_t> document);
};

}  // namespace kelvane_core::visitor
