#include "kelvane-animation/tracks_data.hpp"

#include "kelvane-core/visitor/containers.hpp"

namespace kelvane_animation {

std::string AnimationTracksData::debug() const {
    std::string out = "AnimationTracksData { tracks: [";
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (i > 0) out += ", ";
        out += track::debug_text(tracks[i]);
    }
    return out + "] }";
}

kelvane_core::visitor::VisitResult AnimationTracksData::visit(std::string_view name,
                                                              kelvane_core::visitor::Visitor& visitor) {
    return kelvane_core::visitor::visit(tracks, name, visitor);
}

std::expected<void, std::string> AnimationTracksData::save(const std::filesystem::path&) {
    return {};
}

std::unique_ptr<kelvane_resource::ResourceData> AnimationTracksData::try_clone_box() const {
    return std::make_unique<AnimationTracksData>(tracks);
}

}  // namespace kelvane_animation
