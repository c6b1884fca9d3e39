#pragma once
// The binary glTF container: a 12-byte header, the JSON chunk and the optional
// binary chunk. A map file is one of these, and so is many a model; nothing it
// says is trusted: every length is checked against the bytes that are really
// there.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/error.hpp"
#include "gltf/document.hpp"

namespace gltf {

using Bytes = std::span<const std::uint8_t>;

// The two chunks of a container, as views into the caller's bytes.
struct GlbChunks {
    std::string_view json;
    std::optional<Bytes> bin;
};

// Splits a container into its chunks: magic "glTF", version 2, a total length
// equal to the byte count, then a JSON chunk and at most one binary chunk
// right after it, each a multiple of four bytes long. Chunks of other types
// that follow are skipped, as the format asks.
common::Result<GlbChunks> split_glb(Bytes bytes);

// A container with its document read and validated. `bin` views the caller's
// bytes, which must outlive it.
struct Glb {
    Document document;
    std::optional<Bytes> bin;
};

common::Result<Glb> read_glb(Bytes bytes, ExtensionRule rule = known_extensions);

}  // namespace gltf
