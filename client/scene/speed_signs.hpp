#pragma once
// Speed bands: strips on the track that tell the driver a speed, "MAX 110
// KM/H" and the like in white capitals on a green, amber or red field. The
// band meshes are pad screens named "speed_band"; the speeds are the map's
// list, each entry placed near its band, and every piece of a band mesh
// shows the entry nearest to it. Groups of equal limit, speed and light
// share one material and one picture across the load.
//
// The words are lettered in the band font (Black Ops One) through the UI
// toolkit's glyph reader, unhinted at fractional sizes.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "client/scene/screens.hpp"
#include "common/error.hpp"
#include "game/scenery/speed_bands.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-ui/font/glyph_reader.hpp"

namespace client::scene::speed_signs {

inline constexpr std::string_view font_path =
    "data/brand/Velarkin-Brand-Package/07-Fonts/BlackOpsOne-Regular.ttf";
inline constexpr std::uint32_t picture_width = 512;
inline constexpr std::uint32_t picture_height = 256;

// One laid word: coverage, row 0 at the top.
struct TextRow {
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t ascent = 0;  // rows from the top down to the baseline
};

// Lays the text at the pixel size, glyphs overlapping by their brightest
// coverage. A face without line metrics stops the program.
TextRow lay(const kelvane_ui::GlyphReader& font, std::string_view text, float px);

// A word of a band's sign and its size.
struct Word {
    std::string text;
    float px = 0.0f;
};
// "MAX"/"MIN", the number rounded down/up to the step, the unit; or
// "FLAT OUT".
std::vector<Word> words(const game::scenery::SpeedBand& entry, bool miles, std::uint32_t step);
// "speed_max_3330_50" and the like.
std::string key(const game::scenery::SpeedBand& entry);
// The field behind the text, by the light.
std::array<std::uint8_t, 3> field_colour(float light);

// The band's picture, 512 × 256 RGBA, from the laid words.
std::vector<std::uint8_t> picture(const kelvane_ui::GlyphReader& font, const game::scenery::SpeedBand& entry,
                                  bool miles, std::uint32_t step);

// The surfaces that draw a band mesh's signs: per source surface, one per
// group of triangles whose pieces take the same entry, groups in key order,
// each with the whole vertex buffer of its source.
common::Result<std::vector<kelvane_impl::scene::mesh::surface::Surface>> band_surfaces(
    std::span<const kelvane_impl::scene::mesh::surface::Surface> surfaces, const glm::mat4& global_transform,
    std::span<const game::scenery::SpeedBand> entries, screens::Materials& materials, bool miles_per_hour,
    std::uint32_t round_to, std::string_view track, std::string_view band);

}  // namespace client::scene::speed_signs
