#pragma once
// Messages between game code and widgets. To a widget: one message per
// property, queued by `UserInterface::send` and taken in order when the
// interface next polls or updates; a message that sets the value a widget
// already holds changes nothing and lays nothing out. From a widget: a click
// of a button and a change of a scroll bar's value by the user (a value sent
// to a scroll bar never comes back as a user change).

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include "kelvane-ui/widget/widget.hpp"

namespace kelvane_ui::msg {

// Every widget.
struct Visibility {
    bool value;
};
struct DesiredPosition {
    glm::vec2 value;
};
struct Width {
    float value;
};
struct Height {
    float value;
};
struct MinSize {
    glm::vec2 value;
};
struct MaxSize {
    glm::vec2 value;
};
struct Margin {
    Thickness value;
};
struct Opacity {
    std::optional<float> value;
};
struct RenderTransform {
    glm::mat3 value;
};
struct Enabled {
    bool value;
};
struct Background {
    Brush value;
};
struct Foreground {
    Brush value;
};
struct GridCell {
    std::uint32_t row;
    std::uint32_t column;
};

// Texts (and a button's text).
struct Text {
    std::string value;
};
struct TextRuns {
    std::vector<TextRun> value;
};
struct FontSize {
    float value;
};
struct Font {
    FontResource value;
};
struct Shadow {
    bool value;
};
struct ShadowBrush {
    Brush value;
};
struct ShadowDilation {
    float value;
};
struct ShadowOffset {
    glm::vec2 value;
};
struct LineSpacing {
    float value;
};
struct Wrap {
    TextWrap value;
};

// Borders and buttons.
struct StrokeThickness {
    Thickness value;
};
struct CornerRadius {
    float value;
};

// Images.
struct Texture {
    std::optional<kelvane_texture::texture_resource::TextureResource> value;
};
struct UvRect {
    UiRect value;
};
struct Material {
    std::optional<kelvane_material::MaterialResource> value;
};

// Scroll bars.
struct Minimum {
    float value;
};
struct Maximum {
    float value;
};
struct Step {
    float value;
};
struct Value {
    float value;
};

// From widgets.
struct Click {};
struct ValueChanged {
    float value;
};

}  // namespace kelvane_ui::msg

namespace kelvane_ui {

using ToWidget =
    std::variant<msg::Visibility, msg::DesiredPosition, msg::Width, msg::Height, msg::MinSize, msg::MaxSize,
                 msg::Margin, msg::Opacity, msg::RenderTransform, msg::Enabled, msg::Background,
                 msg::Foreground, msg::GridCell, msg::Text, msg::TextRuns, msg::FontSize, msg::Font,
                 msg::Shadow, msg::ShadowBrush, msg::ShadowDilation, msg::ShadowOffset, msg::LineSpacing,
                 msg::Wrap, msg::StrokeThickness, msg::CornerRadius, msg::Texture, msg::UvRect, msg::Material,
                 msg::Minimum, msg::Maximum, msg::Step, msg::Value>;

using FromWidget = std::variant<msg::Click, msg::ValueChanged>;

// What `poll_message` hands out: which widget spoke, and what it said.
struct UiMessage {
    WidgetHandle widget;
    FromWidget data;
};

}  // namespace kelvane_ui
