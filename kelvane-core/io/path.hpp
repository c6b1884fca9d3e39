#pragma once
// Small text functions on paths and file extensions.

#include <filesystem>
#include <string_view>

namespace kelvane_core::io {

// The path as text (bytes that are not UTF-8 shown as U+FFFD) with every
// backslash written as a forward slash; nothing else changes.
std::filesystem::path replace_slashes(const std::filesystem::path& path);

// Whether two texts are equal regardless of letter case, as loaders compare
// file extensions: texts of different byte lengths never are; otherwise each
// pair of characters must have the same full Unicode lower-case form (root
// locale). "PNG" and "png" match, "ÄÖÜ" and "äöü" match; the Kelvin sign and
// "k" do not, their byte lengths differ.
bool cmp_strings_case_insensitive(std::string_view a, std::string_view b);

}  // namespace kelvane_core::io
