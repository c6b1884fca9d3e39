#pragma once
// The faces the toolkit's tests lay text out in: the committed DejaVu Sans
// Mono Bold, and DejaVu Sans from the system's font package as a face with
// characters the mono face lacks.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kelvane-ui/font/font.hpp"

namespace kelvane_ui::testing {

// DejaVu Sans Mono's advance per em: 1233 of 2048 font units.
inline constexpr float mono_advance_per_em = 1233.0f / 2048.0f;

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

inline std::vector<std::uint8_t> mono_bold_bytes() {
    return read_bytes(std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/fonts/DejaVuSansMono-Bold.ttf");
}

inline std::vector<std::uint8_t> sans_bytes() {
    return read_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

inline Font mono_bold_font(std::uint32_t page_size = default_page_size, FontFallbacks fallbacks = {}) {
    return *Font::from_memory(mono_bold_bytes(), page_size, std::move(fallbacks));
}

inline FontResource mono_bold(std::uint32_t page_size = default_page_size, FontFallbacks fallbacks = {}) {
    return make_font_resource(mono_bold_font(page_size, std::move(fallbacks)));
}

inline FontResource sans() {
    return make_font_resource(*Font::from_memory(sans_bytes()));
}

}  // namespace kelvane_ui::testing
