#include "kelvane-impl/resource/fbx/scene/video.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "kelvane-core/base64/base64.hpp"
#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::resource::fbx::scene {

namespace {

// A text file writes the file as base64 after an empty first value, in one
// piece or in several. Exporters encode each piece on its own, its "="
// padding closing it; pieces without padding run on into the next, one text
// parted among values. Each whole text is decoded alone and the bytes
// joined in order.
std::optional<std::vector<std::uint8_t>> decode_pieces(const FbxNode& content) {
    std::vector<std::uint8_t> out;
    std::string run;
    const auto decode_run = [&](std::string_view text) {
        auto decoded = kelvane_core::base64::decode(text);
        if (!decoded) return false;
        if (out.empty()) {
            out = std::move(*decoded);
        } else {
            out.insert(out.end(), decoded->begin(), decoded->end());
        }
        return true;
    };
    for (const FbxAttribute& value : content.attributes) {
        const std::string* piece = value.string_value();
        if (piece == nullptr) continue;
        if (!piece->ends_with('=')) {
            run += *piece;
            continue;
        }
        if (run.empty()) {
            if (!decode_run(*piece)) return std::nullopt;
        } else {
            run += *piece;
            if (!decode_run(run)) return std::nullopt;
            run.clear();
        }
    }
    if (!run.empty() && !decode_run(run)) return std::nullopt;
    return out;
}

}  // namespace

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
        auto decoded = decode_pieces(**content);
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
