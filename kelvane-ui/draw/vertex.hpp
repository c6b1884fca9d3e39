#pragma once
// One vertex of a user interface's drawing data, exactly as the UI renderer
// uploads it: position and texture coordinates as two floats each, then the
// colour as four bytes (red, green, blue, alpha). Twenty bytes, no padding.

#include <array>
#include <cstdint>

#include <glm/vec2.hpp>

#include "kelvane-core/color/color.hpp"

namespace kelvane_ui {

using kelvane_core::color::Color;

struct UiVertex {
    glm::vec2 position{0.0f};    // UI units (pixels of the interface)
    glm::vec2 tex_coords{0.0f};  // 0..1 across the command's texture
    std::array<std::uint8_t, 4> color{255, 255, 255, 255};

    static UiVertex make(glm::vec2 position, glm::vec2 tex_coords, Color color) {
        return UiVertex{position, tex_coords, {color.r, color.g, color.b, color.a}};
    }

    friend bool operator==(const UiVertex&, const UiVertex&) = default;
};

static_assert(sizeof(UiVertex) == 20, "the UI vertex is uploaded as 20 tightly packed bytes");

// Three indices into the vertex list.
using UiTriangle = std::array<std::uint32_t, 3>;

}  // namespace kelvane_ui
