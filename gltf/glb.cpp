#include "gltf/glb.hpp"

#include <fmt/format.h>

namespace gltf {

namespace {

constexpr std::uint32_t magic_gltf = 0x46546C67;  // "glTF"
constexpr std::uint32_t chunk_json = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t chunk_bin = 0x004E4942;   // "BIN\0"
constexpr std::size_t header_size = 12;
constexpr std::size_t chunk_header_size = 8;

std::uint32_t u32_at(Bytes bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

common::Result<GlbChunks> split_glb(Bytes bytes) {
    if (bytes.size() < header_size) {
        return common::fail(
            fmt::format("the file is {} bytes long, too short for the 12-byte GLB header", bytes.size()));
    }
    if (u32_at(bytes, 0) != magic_gltf) {
        return common::fail("the file does not start with the GLB magic \"glTF\"");
    }
    const std::uint32_t version = u32_at(bytes, 4);
    if (version != 2) {
        return common::fail(fmt::format("the file is GLB version {}, and only version 2 is read", version));
    }
    const std::uint32_t length = u32_at(bytes, 8);
    if (length != bytes.size()) {
        return common::fail(fmt::format("the GLB header gives a length of {} bytes, but the file has {}",
                                        length, bytes.size()));
    }

    GlbChunks chunks;
    std::size_t at = header_size;
    for (int index = 0; at < bytes.size(); ++index) {
        if (bytes.size() - at < chunk_header_size) {
            return common::fail(fmt::format("the file ends inside the header of chunk {}", index));
        }
        const std::uint32_t chunk_length = u32_at(bytes, at);
        const std::uint32_t type = u32_at(bytes, at + 4);
        at += chunk_header_size;
        if (chunk_length > bytes.size() - at) {
            return common::fail(fmt::format("chunk {} claims {} bytes, but only {} remain in the file", index,
                                            chunk_length, bytes.size() - at));
        }
        if (chunk_length % 4 != 0) {
            return common::fail(fmt::format(
                "chunk {} is {} bytes long, which is not a multiple of four as GLB chunks must be", index,
                chunk_length));
        }
        const Bytes data = bytes.subspan(at, chunk_length);
        at += chunk_length;

        if (index == 0) {
            if (type != chunk_json) {
                return common::fail(
                    fmt::format("the first chunk is not the JSON chunk (its type is 0x{:08X})", type));
            }
            chunks.json = std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
            continue;
        }
        if (type == chunk_json) {
            return common::fail(fmt::format("chunk {} is a second JSON chunk", index));
        }
        if (type == chunk_bin) {
            if (index != 1) {
                return common::fail(fmt::format(
                    "chunk {} is a binary chunk, but the binary chunk must come right after the JSON chunk",
                    index));
            }
            chunks.bin = data;
        }
        // Chunks of other types carry nothing this reader uses.
    }
    if (at == header_size) {
        return common::fail("the file has no JSON chunk after its GLB header");
    }
    return chunks;
}

common::Result<Glb> read_glb(Bytes bytes, ExtensionRule rule) {
    auto chunks = split_glb(bytes);
    if (!chunks) return std::unexpected(chunks.error());
    std::optional<std::uint64_t> bin_length;
    if (chunks->bin) bin_length = chunks->bin->size();
    auto document = parse_document(chunks->json, bin_length, rule);
    if (!document) return std::unexpected(document.error());
    return Glb{std::move(*document), chunks->bin};
}

}  // namespace gltf
