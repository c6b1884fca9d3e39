#pragma once
// The tracks of an animation as a resource: several animations share one
// copy through a resource handle, so many instances of few animated models
// keep their curves once. Embedded in the scenes that use it; saving it as a
// file of its own writes nothing.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-animation/track/track.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_animation {

class AnimationTracksData : public kelvane_resource::ResourceData {
public:
    std::vector<track::Track> tracks;

    AnimationTracksData() = default;
    explicit AnimationTracksData(std::vector<track::Track> tracks_) : tracks(std::move(tracks_)) {}

    static constexpr std::string_view type_path = "kelvane_animation::AnimationTracksData";
    // 044d9f7c-5c6c-4b29-8de9-d0d975a48256
    static constexpr kelvane_resource::Uuid uuid{
        {0x04, 0x4d, 0x9f, 0x7c, 0x5c, 0x6c, 0x4b, 0x29, 0x8d, 0xe9, 0xd0, 0xd9, 0x75, 0xa4, 0x82, 0x56}};
    static kelvane_resource::Uuid data_type_uuid() { return uuid; }

    std::string debug() const override;
    kelvane_resource::Uuid type_uuid() const override { return uuid; }
    std::string_view type_name() const override { return type_path; }
    // The tracks as a list: "Length", then "Item0", "Item1", ...
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override;
    bool can_be_saved() const override { return true; }
    // Nothing to write: the tracks live inside the scene that embeds them.
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;

    friend bool operator==(const AnimationTracksData& a, const AnimationTracksData& b) {
        return a.tracks == b.tracks;
    }
};

inline std::string debug_text(const AnimationTracksData& data) {
    return data.debug();
}

KELVANE_REFLECT(
    AnimationTracksData, "kelvane_animation::AnimationTracksData", "kelvane-animation",
    type_doc(" A container for animation tracks. Multiple animations can share the same container to "
             "reduce memory consumption. It could be extremely useful in case of many instances of a "
             "little amount of kinds of animated models."),
    KELVANE_FIELD(tracks, doc(" Tracks of the animation. See [`Track`] docs for more info.")))

}  // namespace kelvane_animation
