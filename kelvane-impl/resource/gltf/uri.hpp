#pragma once
// The URIs of a glTF file's buffers and images, split without decoding:
// a relative file path, a data URI with its payload, a "file:" URI or any
// other scheme. The import takes relative paths as files beside the model,
// decodes data payloads, and refuses the rest. Every text is a view into the
// URI that was split.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane_impl::resource::gltf {

enum class UriKind : std::uint8_t {
    File,      // scheme exactly "file"
    Data,      // scheme exactly "data"
    Relative,  // no ':' at all
    Other,     // any other scheme: "DATA", a drive letter, "https", ...
};

struct Uri {
    std::string_view text;
    UriKind kind = UriKind::Relative;
    std::optional<std::string_view> scheme;  // before the first ':'
    std::string_view rest;                   // after the first ':', or the whole text
    // Data URIs only: `rest` before its first ',' (all of it without one),
    // and after it (nothing without one).
    std::optional<std::string_view> media_type;
    std::optional<std::string_view> payload;

    friend bool operator==(const Uri&, const Uri&) = default;
};

// Never fails: every text is some kind of URI.
Uri parse_uri(std::string_view text);

}  // namespace kelvane_impl::resource::gltf
