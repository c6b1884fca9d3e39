#include "kelvane-ui/widget/widget.hpp"

namespace kelvane_ui {

namespace {
Widget of_kind(WidgetKind kind) {
    Widget w;
    w.kind = std::move(kind);
    return w;
}
}  // namespace

Widget make_canvas() {
    return of_kind(widget_kind::Canvas{});
}

Widget make_text(FontResource font, float font_size, std::string_view text) {
    widget_kind::Text kind;
    kind.formatted.font = std::move(font);
    kind.formatted.font_size = font_size;
    kind.formatted.set_text(text);
    return of_kind(std::move(kind));
}

Widget make_border(Brush background, Brush stroke_brush, Thickness stroke, float corner_radius) {
    Widget w = of_kind(widget_kind::Border{stroke, corner_radius});
    w.background = std::move(background);
    w.foreground = std::move(stroke_brush);
    return w;
}

Widget make_image(std::optional<kelvane_texture::texture_resource::TextureResource> texture,
                  Brush background) {
    widget_kind::Image kind;
    kind.texture = std::move(texture);
    Widget w = of_kind(std::move(kind));
    w.background = std::move(background);
    return w;
}

Widget make_grid(std::vector<GridLength> rows, std::vector<GridLength> columns) {
    widget_kind::Grid kind;
    kind.rows = std::move(rows);
    kind.columns = std::move(columns);
    return of_kind(std::move(kind));
}

}  // namespace kelvane_ui
