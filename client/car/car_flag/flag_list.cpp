#include "client/car/car_flag/flag_list.hpp"

#include "game/wire/style/countries.hpp"
#include "game/wire/style/special_flags.hpp"

namespace client::car::car_flag {

namespace {

namespace ws = game::wire::style;

static_assert(ws::COUNTRIES.size() == country_flags);
static_assert(ws::COUNTRIES.size() + ws::SPECIAL_FLAGS.size() == flag_count);

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

}  // namespace

std::optional<std::uint32_t> flag_index(std::string_view key) {
    for (std::size_t i = 0; i < ws::COUNTRIES.size(); ++i)
        if (same_ignoring_case(ws::COUNTRIES[i].code, key)) return static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < ws::SPECIAL_FLAGS.size(); ++i)
        if (ws::SPECIAL_FLAGS[i].id == key) return static_cast<std::uint32_t>(country_flags + i);
    return std::nullopt;
}

AtlasCell atlas_cell(std::uint32_t index) {
    return {index % atlas_columns, index / atlas_columns};
}

glm::vec2 picture_origin(std::uint32_t index) {
    const AtlasCell cell = atlas_cell(index);
    return {(static_cast<float>(cell.column * 264 + 4)) / atlas_width + 0.5f / atlas_width,
            (static_cast<float>(cell.row * 200 + 4)) / atlas_height + 0.5f / atlas_height};
}

}  // namespace client::car::car_flag
