#include "kelvane-impl/resource/fbx/scene/video.hpp"

#include <fmt/format.h>

#include "kelvane-core/base64/base64.hpp"
#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::resource::fbx::scene {

TextResult<FbxVideo> FbxVideo::read(Handle<FbxNode> object, const FbxNodeContainer& nodes) {
    FbxVideo out;
    auto content = nodes.get_by_name(object, "Content");
    if (!content) return out;
    auto attribute = (*content)->get_attrib(0);
    if (!attribute) return std::unexpected(std::move(attribute.error()));
    if ((*attribute)->kind() == FbxAttribute::Kind::RawData) {
        const auto raw = (*attribute)->raw_value();
        out.content.assign(raw.begin(), raw.end());
    } else if ((*attribute)->string_value() != nullptr) {
        // A text file writes the file as base64 after an empty first value,
        // and may part it among several: together they are one text.
        std::string text;
        for (const FbxAttribute& value : (*content)->attributes) {
            if (const std::string* part = value.string_value()) text += *part;
        }
        auto decoded = kelvane_core::base64::decode(text);
        if (decoded) {
            out.content = std::move(*decoded);
        } else {
            const auto id = string_at(nodes.get(object), 0);
            kelvane_core::log::Log::writeln(
                kelvane_core::log::MessageKind::Warning,
                fmt::format("FBX: embedded file of video {} is not valid base64; its texture is left out",
                            id ? *id : std::string("?")));
        }
    }
    return out;
}

}  // namespace kelvane_impl::resource::fbx::scene
