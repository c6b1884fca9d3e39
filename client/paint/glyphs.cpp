#include "client/paint/glyphs.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "common/whole_file.hpp"

namespace client::paint {
namespace {

// The largest fonts, whole families of Chinese, Japanese and Korean
// letters, are about 30 MiB.
constexpr std::uint64_t MAX_FONT_FILE_BYTES = std::uint64_t{64} << 20;

}  // namespace

std::expected<GlyphFace, std::string> GlyphFace::from_bytes(std::vector<std::uint8_t> bytes) {
    auto reader = kelvane_ui::GlyphReader::from_memory(std::move(bytes));
    if (!reader) return std::unexpected(reader.error().message);
    return GlyphFace(std::move(*reader));
}

std::expected<GlyphFace, std::string> GlyphFace::read(const std::filesystem::path& path) {
    auto bytes = common::read_whole_file(path, MAX_FONT_FILE_BYTES);
    if (!bytes)
        return std::unexpected(fmt::format("cannot read {}: {}", path.string(), bytes.error().message));
    auto face = from_bytes(std::move(*bytes));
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
