#include "game/track/map_glb.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/text.hpp"

namespace game::track {

namespace {

// Maps light their scene with the sun alone; anything else a file requires
// would change what the map shows or how its geometry is read.
std::optional<std::string> map_extensions(std::string_view extension) {
    if (extension == "KHR_lights_punctual") return std::nullopt;
    return fmt::format("the file requires the glTF extension {}, which this reader does not support",
                       common::debug_quoted(extension));
}

// Images are never opened from outside the file: one that names a file or a
// data URI is refused.
common::Result<void> check_images(const gltf::Document& doc) {
    for (std::size_t i = 0; i < doc.images.size(); ++i) {
        if (!doc.images[i].uri) continue;
        std::string text = *doc.images[i].uri;
        if (text.size() > 60) text = text.substr(0, 60) + "...";
        return common::fail(fmt::format(
            "images[{}] refers to {} outside the file; images must be embedded in the binary chunk", i,
            common::debug_quoted(text)));
    }
    return {};
}

}  // namespace

common::Result<gltf::Glb> read_map_glb(std::span<const std::uint8_t> bytes) {
    auto glb = gltf::read_glb(bytes, map_extensions);
    if (!glb) return glb;
    if (auto images = check_images(glb->document); !images) return std::unexpected(images.error());
    return glb;
}

}  // namespace game::track
