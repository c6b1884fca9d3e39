#include "client/effects/bumpers/words.hpp"

#include <fmt/format.h>

#include "client/scene/assets.hpp"
#include "client/scene/textures/from_texels.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::effects::bumpers {

float pixel_size(const std::function<std::uint32_t(float)>& cap_height) {
    float px = 11.0f;
    while (px > 4.0f && cap_height(px) > lettering_rows) px -= 0.25f;
    while (cap_height(px + 0.25f) < lettering_rows + 1) px += 0.25f;
    return px;
}

WordPicture word_picture(const std::vector<paint::Glyph>& glyphs) {
    std::uint32_t width = 0;
    for (const paint::Glyph& g : glyphs) width += g.width;
    if (!glyphs.empty()) width += static_cast<std::uint32_t>(glyphs.size() - 1);
    WordPicture picture{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * lettering_rows, 0),
                        width};
    std::uint32_t x = 0;
    for (const paint::Glyph& g : glyphs) {
        const std::int64_t top =
            static_cast<std::int64_t>(lettering_rows) - g.ymin - static_cast<std::int64_t>(g.height);
        for (std::uint32_t r = 0; r < g.height; ++r) {
            const std::int64_t row = top + r;
            if (row < 0 || row >= static_cast<std::int64_t>(lettering_rows)) continue;
            for (std::uint32_t c = 0; c < g.width; ++c)
                picture.grey[static_cast<std::size_t>(row) * width + x + c] =
                    g.coverage[static_cast<std::size_t>(r) * g.width + c];
        }
        x += g.width + 1;
    }
    return picture;
}

std::vector<std::uint8_t> led_pixels(const WordPicture& picture) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(picture.grey.size() * 4);
    for (const std::uint8_t v : picture.grey) rgba.insert(rgba.end(), {v, 0, 0, 255});
    return rgba;
}

namespace {

paint::Glyph glyph(const paint::GlyphFace& face, char32_t character, float px) {
    auto made = face.rasterise(face.glyph_index(character), px);
    if (!made)
        common::panic(fmt::format("the lettering face draws '{}' at {} px: {}", static_cast<char>(character),
                                  px, made.error()));
    return std::move(*made);
}

}  // namespace

float lettering_px(const paint::GlyphFace& face) {
    return pixel_size([&](float size) { return glyph(face, U'B', size).height; });
}

Lettering words_from(std::vector<std::uint8_t> font, std::string_view path) {
    auto face = paint::GlyphFace::from_bytes(std::move(font));
    if (!face) common::panic(fmt::format("cannot parse {}: {}", path, face.error()));
    const float px = lettering_px(*face);
    std::vector<paint::Glyph> glyphs;
    for (const char c : word) glyphs.push_back(glyph(*face, static_cast<char32_t>(c), px));
    const WordPicture picture = word_picture(glyphs);

    return {scene::textures::nearest_texture({picture.width, lettering_rows},
                                             kelvane_texture::TexturePixelKind::RGBA8, led_pixels(picture),
                                             "the words are a whole picture"),
            picture.width};
}

Lettering words() {
    return words_from(scene::assets::read(std::string(lettering_font)), lettering_font);
}

}  // namespace client::effects::bumpers
