#pragma once
// A widget of the toolkit: what every widget has (place in the tree,
// visibility, desired position and size, limits, margin, opacity, render
// transform, enabled flag, background and foreground brushes, grid cell),
// what its kind adds, and what the last layout made of it. Widgets live in
// the user interface's pool and are named by generational handles; game
// code changes them by messages (message.hpp) and reads them back through
// the user interface.

#include <cstdint>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-texture/texture_resource.hpp"
#include "kelvane-ui/draw/brush.hpp"
#include "kelvane-ui/draw/rect.hpp"
#include "kelvane-ui/text/formatted_text.hpp"
#include "kelvane-ui/widget/custom.hpp"

namespace kelvane_ui {

struct Widget;
using WidgetHandle = kelvane_core::pool::Handle<Widget>;

// A row height or column width of a grid: a fixed size in pixels, a share
// of what the fixed and automatic ones leave (by weight), or the largest
// size its widgets want.
struct GridLength {
    enum class Kind : std::uint8_t { Fixed, Stretch, Auto };
    Kind kind = Kind::Stretch;
    float value = 1.0f;

    static GridLength fixed(float pixels) { return {Kind::Fixed, pixels}; }
    static GridLength stretch(float weight = 1.0f) { return {Kind::Stretch, weight}; }
    static GridLength automatic() { return {Kind::Auto, 0.0f}; }
    friend bool operator==(const GridLength&, const GridLength&) = default;
};

namespace widget_kind {

// Places its widgets at their desired positions; wants no size itself.
struct Canvas {};

struct Text {
    FormattedText formatted;
    bool needs_layout = true;
};

// A filled rectangle with a stroke per side and round corners.
struct Border {
    Thickness stroke = Thickness::uniform(1.0f);
    float corner_radius = 0.0f;
};

// A texture (or plain background colour) over its rectangle.
struct Image {
    std::optional<kelvane_texture::texture_resource::TextureResource> texture;
    UiRect uv_rect = make_rect(0.0f, 0.0f, 1.0f, 1.0f);
    std::optional<kelvane_material::MaterialResource> material;
};

struct Grid {
    std::vector<GridLength> rows;
    std::vector<GridLength> columns;
    // Sizes of the last layout, pixels.
    std::vector<float> row_sizes;
    std::vector<float> column_sizes;
};

// A bordered box around one text; pressing and releasing it over the
// button clicks it.
struct Button {
    WidgetHandle content;
    Thickness stroke = Thickness::uniform(1.0f);
};

// A value between a minimum and a maximum moved by steps: a step button at
// each end ("<" lowers, ">" raises) and a thumb on the track between them.
struct ScrollBar {
    float minimum = 0.0f;
    float maximum = 100.0f;
    float step = 1.0f;
    float value = 0.0f;
    float step_button_width = 20.0f;
    WidgetHandle decrease;
    WidgetHandle increase;
    WidgetHandle thumb;
};

}  // namespace widget_kind

// A saved tree stores a kind by its place here: no place may change.
using WidgetKind =
    std::variant<widget_kind::Canvas, widget_kind::Text, widget_kind::Border, widget_kind::Image,
                 widget_kind::Grid, widget_kind::Button, widget_kind::ScrollBar, widget_kind::Custom>;

// The place of a kind from outside the toolkit, whose saved form is its type
// UUID and its data (constructors.hpp).
inline constexpr std::uint32_t custom_kind_index = 7;
static_assert(std::is_same_v<std::variant_alternative_t<custom_kind_index, WidgetKind>, widget_kind::Custom>);

inline constexpr float unset_size = std::numeric_limits<float>::quiet_NaN();

struct Widget {
    WidgetHandle parent;
    std::vector<WidgetHandle> children;

    bool visible = true;
    bool enabled = true;
    glm::vec2 desired_position{0.0f};
    float width = unset_size;   // none: as large as the content
    float height = unset_size;  // none: as large as the content
    glm::vec2 min_size{0.0f};
    glm::vec2 max_size{std::numeric_limits<float>::infinity()};
    Thickness margin;
    std::optional<float> opacity;
    glm::mat3 render_transform{1.0f};
    Brush background = brush::Solid{Color{0, 0, 0, 0}};
    Brush foreground = brush::Solid{Color{255, 255, 255, 255}};
    std::uint32_t row = 0;  // its cell in a parent grid
    std::uint32_t column = 0;
    WidgetKind kind;

    // What the last layout made of it.
    glm::vec2 desired_size{0.0f};     // margin included
    glm::vec2 actual_position{0.0f};  // in its parent
    glm::vec2 actual_size{0.0f};
    glm::mat3 visual_transform{1.0f};  // its coordinates to the screen's
    bool measure_valid = false;
    bool arrange_valid = false;
    glm::vec2 measured_for{-1.0f};
    UiRect arranged_in;

    // The saved form: the common properties, then the kind; layout results
    // are not stored (a loaded widget is laid out anew).
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    template <class K>
    K* as() {
        return std::get_if<K>(&kind);
    }
    template <class K>
    const K* as() const {
        return std::get_if<K>(&kind);
    }
};

// Widgets as a caller describes them before adding them.
Widget make_canvas();
Widget make_text(FontResource font, float font_size, std::string_view text = {});
Widget make_border(Brush background, Brush stroke_brush, Thickness stroke, float corner_radius = 0.0f);
Widget make_image(std::optional<kelvane_texture::texture_resource::TextureResource> texture = std::nullopt,
                  Brush background = brush::Solid{Color{255, 255, 255, 255}});
Widget make_grid(std::vector<GridLength> rows, std::vector<GridLength> columns);

}  // namespace kelvane_ui
