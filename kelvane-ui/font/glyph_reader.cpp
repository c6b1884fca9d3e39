#include "kelvane-ui/font/glyph_reader.hpp"

#include <cmath>
#include <cstring>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_ADVANCES_H
#include <fmt/format.h>

namespace kelvane_ui {

namespace detail {
std::string freetype_error_text(int error);  // font.cpp
}

struct GlyphReader::Face {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType faces are not safe to share between threads: every use of
    // this one holds the lock.
    mutable std::mutex lock;

    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

std::expected<GlyphReader, FontError> GlyphReader::open(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    auto face = std::make_shared<Face>();
    face->bytes = std::move(bytes);
    if (const FT_Error e = FT_Init_FreeType(&face->library); e != 0) {
        face->library = nullptr;
        return std::unexpected(
            FontError{fmt::format("FreeType cannot start: {}.", detail::freetype_error_text(e))});
    }
    const auto& data = *face->bytes;
    if (const FT_Error e =
            FT_New_Memory_Face(face->library, data.data(), static_cast<FT_Long>(data.size()), 0, &face->face);
        e != 0) {
        face->face = nullptr;
        return std::unexpected(
            FontError{fmt::format("The font cannot be read: {}.", detail::freetype_error_text(e))});
    }
    if (!FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0)
        return std::unexpected(FontError{"The font cannot be read: it has no scalable outlines."});
    return GlyphReader(std::move(face));
}

namespace {

// The same limit the atlases keep: beyond it a glyph only costs time.
constexpr float largest_pixel_size = 2048.0f;

}  // namespace

std::expected<GlyphReader, FontError> GlyphReader::from_memory(std::vector<std::uint8_t> bytes) {
    return open(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

std::expected<GlyphReader, FontError> GlyphReader::of(const Font& font) {
    return open(font.file_bytes());
}

std::uint32_t GlyphReader::glyph_index(char32_t character) const {
    const std::scoped_lock guard(face_->lock);
    return FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(character));
}

std::expected<GlyphBitmap, FontError> GlyphReader::rasterise(std::uint32_t glyph_index,
                                                             float pixel_size) const {
    if (!std::isfinite(pixel_size) || pixel_size <= 0.0f || pixel_size > largest_pixel_size)
        return std::unexpected(FontError{fmt::format(
            "A glyph size of {} pixels is not a positive number up to {}.", pixel_size, largest_pixel_size)});
    const std::scoped_lock guard(face_->lock);
    FT_Face face = face_->face;
    if (glyph_index >= static_cast<std::uint32_t>(face->num_glyphs))
        return std::unexpected(FontError{
            fmt::format("The font has no glyph {}: it has {} glyphs.", glyph_index, face->num_glyphs)});
    // As the atlases do it: the size in 64ths of a pixel, the outline
    // unhinted, rendered through a glyph object.
    if (const FT_Error e =
            FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64.0f)), 72, 72);
        e != 0)
        return std::unexpected(
            FontError{fmt::format("The glyph size cannot be set: {}.", detail::freetype_error_text(e))});
    if (const FT_Error e = FT_Load_Glyph(face, glyph_index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP); e != 0)
        return std::unexpected(FontError{
            fmt::format("Glyph {} cannot be loaded: {}.", glyph_index, detail::freetype_error_text(e))});
    GlyphBitmap out;
    // The design advance scaled, as the shaper's advance is.
    FT_Fixed design_advance = 0;
    FT_Get_Advance(face, glyph_index, FT_LOAD_NO_SCALE, &design_advance);
    out.advance = static_cast<float>(design_advance) * (pixel_size / static_cast<float>(face->units_per_EM));
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return out;
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        const auto* bitmap_glyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
        const FT_Bitmap& bitmap = bitmap_glyph->bitmap;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.width > 0 && bitmap.rows > 0) {
            out.width = bitmap.width;
            out.height = bitmap.rows;
            out.left = bitmap_glyph->left;
            out.top = bitmap_glyph->top;
            out.pixels.resize(std::size_t(out.width) * out.height);
            for (std::uint32_t row = 0; row < out.height; ++row)
                std::memcpy(out.pixels.data() + std::size_t(row) * out.width,
                            bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch, out.width);
        }
    }
    FT_Done_Glyph(glyph);
    return out;
}

std::int32_t GlyphReader::kerning(std::uint32_t left, std::uint32_t right) const {
    const std::scoped_lock guard(face_->lock);
    if (!FT_HAS_KERNING(face_->face)) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face_->face, left, right, FT_KERNING_UNSCALED, &delta) != 0) return 0;
    return static_cast<std::int32_t>(delta.x);
}

bool GlyphReader::has_kerning() const {
    const std::scoped_lock guard(face_->lock);
    return FT_HAS_KERNING(face_->face);
}

std::uint32_t GlyphReader::units_per_em() const {
    const std::scoped_lock guard(face_->lock);
    return face_->face->units_per_EM;
}

std::int32_t GlyphReader::ascent() const {
    const std::scoped_lock guard(face_->lock);
    return face_->face->ascender;
}

std::int32_t GlyphReader::descent() const {
    const std::scoped_lock guard(face_->lock);
    return face_->face->descender;
}

std::uint32_t GlyphReader::glyph_count() const {
    const std::scoped_lock guard(face_->lock);
    return static_cast<std::uint32_t>(face_->face->num_glyphs);
}

}  // namespace kelvane_ui
