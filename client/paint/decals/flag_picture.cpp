#include "client/paint/decals/flag_picture.hpp"

#include <cstring>

#include "client/paint/flags/atlas.hpp"
#include "client/paint/flags/flags.hpp"

namespace client::paint::decals {

Picture flag_picture(std::string_view code) {
    using namespace client::paint::flags;
    const std::optional<std::uint32_t> country = country_of(code);
    if (!country) return Blank{};
    const Pixels& atlas = large_pixels();
    const std::size_t x0 = (*country % ATLAS_COLUMNS) * LARGE_CELL_WIDTH + LARGE_INSET;
    const std::size_t y0 = (*country / ATLAS_COLUMNS) * LARGE_CELL_HEIGHT + LARGE_INSET;
    Pixels flag{LARGE_FLAG_WIDTH, LARGE_FLAG_HEIGHT,
                std::vector<std::uint8_t>(std::size_t(LARGE_FLAG_WIDTH) * LARGE_FLAG_HEIGHT * 4)};
    const std::size_t row_bytes = std::size_t(LARGE_FLAG_WIDTH) * 4;
    for (std::size_t y = 0; y < LARGE_FLAG_HEIGHT; ++y)
        std::memcpy(&flag.rgba[y * row_bytes], &atlas.rgba[((y0 + y) * atlas.width + x0) * 4], row_bytes);
    return flag;
}

}  // namespace client::paint::decals
