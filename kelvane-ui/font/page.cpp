#include "kelvane-ui/font/page.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-ui/font/access.hpp"

namespace kelvane_ui {

namespace tr = kelvane_texture::texture_resource;

tr::TextureResource font_page_texture(UiFontPage& page, std::uint32_t page_size) {
    if (page.texture && !page.modified) return *page.texture;
    auto texture = tr::from_bytes(kelvane_resource::Uuid::new_v4(),
                                  kelvane_texture::texture_kind::Rectangle{page_size, page_size},
                                  kelvane_texture::TexturePixelKind::R8, page.pixels);
    if (!texture)
        common::panic(
            fmt::format("a font page of {} pixels square has {} bytes", page_size, page.pixels.size()));
    page.texture = *texture;
    page.modified = false;
    return *texture;
}

std::vector<tr::TextureResource> font_page_textures(const kelvane_resource::UntypedResource& font) {
    auto textures = with_font(font, [](Font& f) {
        std::vector<tr::TextureResource> out;
        for (auto& [height, atlas] : f.atlases()) {
            for (auto& page : atlas.pages) out.push_back(font_page_texture(page, f.page_size()));
        }
        return out;
    });
    return textures ? std::move(*textures) : std::vector<tr::TextureResource>{};
}

}  // namespace kelvane_ui
