#pragma once
// Fixtures of the UI renderer tests, built in code: rectangles committed as
// commands of a drawing list, and materials on the built-in widget shader.

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include "kelvane-material/builtin.hpp"
#include "kelvane-ui/draw/command.hpp"
#include "kelvane-ui/font/builtin.hpp"

namespace kelvane_impl::renderer::ui_testing {

using kelvane_ui::Brush;
using kelvane_ui::UiDrawList;
using kelvane_ui::UiRect;

struct RectStyle {
    Brush brush = kelvane_ui::solid(255, 255, 255);
    float opacity = 1.0f;
    glm::mat3 transform{1.0f};
    std::optional<UiRect> clip{};  // the rectangle itself when none
    kelvane_material::MaterialResource material = kelvane_material::standard_widget().resource;
    kelvane_ui::UiCommandTexture texture = std::monostate{};
    std::optional<kelvane_ui::ClippingGeometry> clipping{};
    kelvane_ui::Color vertex_color{255, 255, 255, 255};
};

// A widget-material command style clipped to `clip`.
inline kelvane_ui::CommandStyle clipped_to(const UiRect& clip) {
    kelvane_ui::CommandStyle style;
    style.clip_bounds = clip;
    style.material = kelvane_material::standard_widget().resource;
    return style;
}

// One quad (two triangles, four vertices of its own) committed as a command.
inline void add_rect(UiDrawList& list, const UiRect& rect, const RectStyle& style = {}) {
    list.push_quad(rect, kelvane_ui::make_rect(0, 0, 1, 1), style.vertex_color);
    kelvane_ui::CommandStyle command;
    command.clip_bounds = style.clip.value_or(rect);
    command.brush = style.brush;
    command.texture = style.texture;
    command.material = style.material;
    command.opacity = style.opacity;
    command.clipping_geometry = style.clipping;
    command.transform = style.transform;
    list.commit(command);
}

inline glm::mat3 translation(float x, float y) {
    glm::mat3 m(1.0f);
    m[2] = glm::vec3(x, y, 1.0f);
    return m;
}

// A rotation by `degrees` about the point (x, y).
inline glm::mat3 rotation_about(float degrees, float x, float y) {
    const float r = glm::radians(degrees);
    glm::mat3 rotate(1.0f);
    rotate[0] = glm::vec3(std::cos(r), std::sin(r), 0.0f);
    rotate[1] = glm::vec3(-std::sin(r), std::cos(r), 0.0f);
    return translation(x, y) * rotate * translation(-x, -y);
}

// A new material on the widget shader, with `tint` bound as an extra
// property group value when given.
inline kelvane_material::MaterialResource widget_material(std::optional<float> tint = std::nullopt) {
    auto material =
        kelvane_material::Material::from_shader(kelvane_material::shader::standard_widget().resource);
    if (tint) material.set_property("tint", *tint);
    return kelvane_material::MaterialResource::new_embedded(
        std::make_unique<kelvane_material::Material>(std::move(material)));
}

// A font of 16-pixel pages whose atlas for `height` holds the given pages
// (each 16 × 16 coverage bytes), made by hand rather than by rasterising.
inline kelvane_ui::FontResource font_with_pages(float height, std::vector<std::vector<std::uint8_t>> pages) {
    const auto face = kelvane_ui::builtin_faces::regular();
    auto font = kelvane_ui::Font::from_memory(std::vector<std::uint8_t>(face.begin(), face.end()), 16);
    if (!font) return {};
    auto& atlas = font->atlases()[kelvane_ui::height_key(height)];
    for (auto& pixels : pages)
        atlas.pages.push_back(kelvane_ui::UiFontPage{std::move(pixels), std::nullopt, true});
    return kelvane_ui::make_font_resource(std::move(*font));
}

// A diamond of full coverage on a 16 × 16 page, empty elsewhere.
inline std::vector<std::uint8_t> diamond_page() {
    std::vector<std::uint8_t> pixels(16 * 16, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (std::abs(2 * x - 15) + std::abs(2 * y - 15) <= 14) pixels[std::size_t(16 * y + x)] = 255;
        }
    }
    return pixels;
}

}  // namespace kelvane_impl::renderer::ui_testing
