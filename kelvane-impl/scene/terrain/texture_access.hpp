#pragma once
// A terrain texture borrowed under its resource's lock, only when it holds a
// loaded texture: the terrain's readers skip anything else instead of
// stopping on it.

#include <optional>

#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::terrain {

struct LockedTexture {
    kelvane_resource::SharedHeader::MutexGuard guard;
    kelvane_texture::Texture& texture;
};

inline std::optional<LockedTexture> lock_texture(
    const kelvane_texture::texture_resource::TextureResource& resource) {
    auto guard = resource.untyped.lock();
    if (!guard->state.is_ok()) return std::nullopt;
    auto* texture = dynamic_cast<kelvane_texture::Texture*>(guard->state.data());
    if (texture == nullptr) return std::nullopt;
    return LockedTexture{std::move(guard), *texture};
}

// The rectangle's width and height, or none for another shape.
inline std::optional<glm::uvec2> rectangle_size(const kelvane_texture::Texture& texture) {
    const auto* rectangle = std::get_if<kelvane_texture::texture_kind::Rectangle>(&texture.kind());
    if (rectangle == nullptr) return std::nullopt;
    return glm::uvec2(rectangle->width, rectangle->height);
}

}  // namespace kelvane_impl::scene::terrain
