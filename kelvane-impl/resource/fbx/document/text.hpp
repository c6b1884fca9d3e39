#pragma once
// The text form of an FBX file, read line by line into the document tree.
// Every value stays text (numbers are converted when they are asked for).
// Whitespace outside double quotes is dropped, quotes are removed, a line
// "Name: v1, v2 {" opens a record, "}" closes one, and a line that begins
// with a digit or "-", or follows a line that ends in a comma, continues the
// values of the record made last.
//
// The format has no header and no syntax errors; what this reader refuses is
// what it cannot place: names and values that are not UTF-8, a value or "{"
// before the first record, a "}" that would leave the root ("text FBX line
// 3: nothing to attach this to"), and records nested deeper than max_depth.

#include <cstdint>
#include <span>

#include "kelvane-impl/resource/fbx/document/document.hpp"

namespace kelvane_impl::resource::fbx::document {

FbxResult<FbxNodeContainer> read_text(std::span<const std::uint8_t> bytes);

}  // namespace kelvane_impl::resource::fbx::document
