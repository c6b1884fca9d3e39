#pragma once
// One page of a font's glyph atlas: a square of one coverage byte per pixel
// that glyphs are packed into, the texture last made from it, and a flag the
// toolkit sets whenever it adds a glyph so that the texture is made again.

#include <cstdint>
#include <optional>
#include <vector>

#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_ui {

struct UiFontPage {
    std::vector<std::uint8_t> pixels;  // page size × page size, row by row
    std::optional<kelvane_texture::texture_resource::TextureResource> texture;
    bool modified = true;
};

// The page's texture: the cached one while the page is unchanged, otherwise
// a new R8 rectangle texture made from a copy of the pixels, which replaces
// the cached one and clears the modified flag. Pixels that do not make a
// square of `page_size` stop the program: the toolkit sizes every page.
kelvane_texture::texture_resource::TextureResource font_page_texture(UiFontPage& page,
                                                                     std::uint32_t page_size);

// The texture of every page of every atlas of the font behind the resource,
// made where missing or stale, in atlas then page order: what must be on the
// GPU before the font is first drawn. A font that is not loaded (still
// loading or failed) gives nothing and is left alone. The font's lock is
// released before this returns, so uploads never hold it.
std::vector<kelvane_texture::texture_resource::TextureResource> font_page_textures(
    const kelvane_resource::UntypedResource& font);

}  // namespace kelvane_ui
