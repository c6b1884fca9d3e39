#pragma once
// The logos a decal or a tyre brand can show. A logo's number is its row.

#include <array>
#include <cstdint>
#include <string_view>

namespace game::wire::style {

// One logo picture. The painter fetches the file and checks it against the
// digest and size; the longer side of every picture is 512 pixels.
struct Logo {
    std::string_view name;    // lower-case letters and digits, words joined by underscores
    std::string_view sha256;  // 64 lower-case hexadecimal digits
    std::uint64_t bytes = 0;
    std::uint16_t width = 0;  // pixels
    std::uint16_t height = 0;
};

extern const std::array<Logo, 128> LOGOS;

}  // namespace game::wire::style
