#pragma once
// The font the painted pictures letter with (the HUD's headlines, the
// bumpers): a face read from font bytes through the UI toolkit's glyph
// reader, rasterised unhinted at fractional sizes. Every call goes through
// the reader's own lock, so the painter pool's workers share one face.
//
//   auto face = client::paint::GlyphFace::from_bytes(std::move(bytes));
//   client::paint::Glyph h = face->rasterise(face->glyph_index(U'H'), 100.0f).value();

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvane-ui/font/glyph_reader.hpp"

namespace client::paint {

// One glyph's coverage, one byte a pixel, rows from the top.
struct Glyph {
    std::int32_t xmin = 0;  // pen point to the first column
    std::int32_t ymin = 0;  // baseline to the bottom row, upwards (bearing − rows)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float advance = 0.0f;  // pixels to the next pen point
    std::vector<std::uint8_t> coverage;

    bool empty() const { return width == 0 || height == 0; }
};

class GlyphFace {
public:
    // Bytes that are no font give the reason.
    static std::expected<GlyphFace, std::string> from_bytes(std::vector<std::uint8_t> bytes);
    // The whole file; an unreadable file or no font gives a sentence naming it.
    static std::expected<GlyphFace, std::string> read(const std::filesystem::path& path);

    // 0 (the missing-glyph shape) when the face lacks the character.
    std::uint32_t glyph_index(char32_t character) const;
    // A size that is no positive number up to 2048, or an index beyond the
    // face, gives a sentence.
    std::expected<Glyph, std::string> rasterise(std::uint32_t glyph_index, float pixel_size) const;
    // In font units; 0 without a kerning table.
    std::int32_t kerning(std::uint32_t left, std::uint32_t right) const;
    bool has_kerning() const;
    std::uint32_t units_per_em() const;

private:
    explicit GlyphFace(kelvane_ui::GlyphReader reader) : reader_(std::move(reader)) {}
    kelvane_ui::GlyphReader reader_;
};

}  // namespace client::paint
