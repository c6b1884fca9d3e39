#pragma once
// Glyphs read straight from a font file, for painters that make pictures of
// text on worker threads (a banner, the lettering of a sign): a character's
// glyph index, a glyph rasterised at a fractional pixel size with no hinting
// into a coverage bitmap with its metrics, the kerning of a pair, and the
// face's units per em, ascent and descent. Nothing here touches a font's
// atlases; the reader has a FreeType face of its own, and every call takes
// that face's lock, so copies of one reader may be used from any thread.
//
// A glyph here is the same bitmap, offset and advance that the atlas of a
// font made from the same bytes gives at the same size.

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "kelvane-ui/font/font.hpp"

namespace kelvane_ui {

// One glyph's coverage, one byte per pixel, top row first.
struct GlyphBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    std::int32_t left = 0;  // pixels from the pen point to the first column (xmin)
    std::int32_t top = 0;   // pixels from the baseline up to the top row
    float advance = 0.0f;   // pixels to the next pen point, unhinted
    // The bottom row's offset from the baseline, upwards (ymin).
    std::int32_t bottom() const { return top - static_cast<std::int32_t>(height); }
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

class GlyphReader {
public:
    // Reads the face from the bytes of a TrueType or OpenType file; bytes
    // that are no font give FreeType's reason, as `Font::from_memory` does.
    static std::expected<GlyphReader, FontError> from_memory(std::vector<std::uint8_t> bytes);
    // A reader of the font's own face (sharing its bytes, not its atlases).
    static std::expected<GlyphReader, FontError> of(const Font& font);

    // The glyph the face maps the character to; 0 (the missing-glyph box)
    // when it has none.
    std::uint32_t glyph_index(char32_t character) const;
    // The glyph at the pixel size (pixels per em). A glyph with no outline
    // (a space) has an empty bitmap and its advance; a glyph index beyond the
    // face or a size that is no positive finite number up to 2048 gives an
    // error sentence.
    std::expected<GlyphBitmap, FontError> rasterise(std::uint32_t glyph_index, float pixel_size) const;
    // The horizontal kerning of the pair from the face's kerning table, in
    // font units; 0 for a face without one.
    std::int32_t kerning(std::uint32_t left, std::uint32_t right) const;
    bool has_kerning() const;
    std::uint32_t units_per_em() const;
    // Above the baseline, and below it (negative), in font units.
    std::int32_t ascent() const;
    std::int32_t descent() const;
    std::uint32_t glyph_count() const;

private:
    struct Face;
    static std::expected<GlyphReader, FontError> open(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    explicit GlyphReader(std::shared_ptr<Face> face) : face_(std::move(face)) {}
    std::shared_ptr<Face> face_;
};

}  // namespace kelvane_ui
