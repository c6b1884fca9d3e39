#pragma once
// The flags a car can fly and where each one's picture lies in the flag
// atlas. The list is the countries in the order of their English names,
// then the game's own flags; a flag's place in it is its atlas cell.
//
//   flag_index("de")        // 47, Germany: country codes ignore letter case
//   flag_index("velarkin")  // 143, the first of the game's own flags
//   flag_index("Velarkin")  // none: those keys are matched exactly

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/vec2.hpp>

namespace client::car::car_flag {

inline constexpr std::size_t country_flags = 143;
inline constexpr std::size_t flag_count = 210;

// The atlas: 16 columns by 14 rows of 264 × 200 pixel cells, each picture
// the 256 × 192 pixels 4 in from its cell's left and top edges.
inline constexpr float atlas_width = 4224.0f;
inline constexpr float atlas_height = 2800.0f;
inline constexpr std::uint32_t atlas_columns = 16;

struct AtlasCell {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    friend bool operator==(const AtlasCell&, const AtlasCell&) = default;
};

// The flag a key names: a country code in any letter case, else one of the
// game's own keys exactly.
std::optional<std::uint32_t> flag_index(std::string_view key);

AtlasCell atlas_cell(std::uint32_t index);

// The texture coordinate of the centre of the picture's first (top left)
// pixel; the picture spans 255 / 4224 across and 191 / 2800 down from it.
glm::vec2 picture_origin(std::uint32_t index);

}  // namespace client::car::car_flag
