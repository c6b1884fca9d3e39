#include "client/paint/glyphs.hpp"

#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace client::paint {

std::expected<GlyphFace, std::string> GlyphFace::from_bytes(std::vector<std::uint8_t> bytes) {
    auto reader = kelvane_ui::GlyphReader::from_memory(std::move(bytes));
    if (!reader) return std::unexpected(reader.error().message);
    return GlyphFace(std::move(*reader));
}

std::expected<GlyphFace, std::string> GlyphFace::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("cannot read {}", path.string()));
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected(fmt::format("cannot read {}", path.string()));
    auto face = from_bytes(std::move(bytes));
    if (!face)
        return std::unexpected(fmt::format("failed to parse font {}: {}", path.string(), face.error()));
    return face;
}

std::uint32_t GlyphFace::glyph_index(char32_t character) const {
    return reader_.glyph_index(character);
}

std::expected<Glyph, std::string> GlyphFace::rasterise(std::uint32_t glyph_index, float pixel_size) const {
    auto bitmap = reader_.rasterise(glyph_index, pixel_size);
    if (!bitmap) return std::unexpected(bitmap.error().message);
    Glyph g;
    g.xmin = bitmap->left;
    g.ymin = bitmap->bottom();
    g.width = bitmap->width;
    g.height = bitmap->height;
    g.advance = bitmap->advance;
    g.coverage = std::move(bitmap->pixels);
    return g;
}

std::int32_t GlyphFace::kerning(std::uint32_t left, std::uint32_t right) const {
    return reader_.kerning(left, right);
}

bool GlyphFace::has_kerning() const {
    return reader_.has_kerning();
}

std::uint32_t GlyphFace::units_per_em() const {
    return reader_.units_per_em();
}

}  // namespace client::paint
