#include "kelvane-ui/widget/user_interface.hpp"

#include <algorithm>
#include <cmath>

#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_ui {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Stores the value when it differs; tells whether it did.
template <class T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

glm::mat3 translation(glm::vec2 offset) {
    glm::mat3 m(1.0f);
    m[2] = glm::vec3(offset, 1.0f);
    return m;
}

glm::vec2 clamp_size(glm::vec2 size, const Widget& w) {
    return glm::max(glm::min(size, w.max_size), w.min_size);
}

bool shows(const Brush& brush) {
    const Color* color = solid_color(brush);
    return color == nullptr || color->a != 0;
}

// Arc steps of a round corner: enough that a HUD-sized radius looks round.
std::uint32_t corner_segments(float radius) {
    if (!(radius > 0.0f)) return 0;
    return static_cast<std::uint32_t>(std::clamp(std::ceil(radius), 3.0f, 16.0f));
}

// Sizes of grid rows or columns: fixed ones as given, automatic ones as
// their widest widget, stretching ones sharing what is left of `space` by
// weight (or their widest widget when the space is unbounded).
std::vector<float> grid_sizes(const std::vector<GridLength>& lengths, const std::vector<float>& wanted,
                              float space) {
    std::vector<float> sizes(lengths.size(), 0.0f);
    float taken = 0.0f;
    float weights = 0.0f;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        switch (lengths[i].kind) {
            case GridLength::Kind::Fixed:
                sizes[i] = lengths[i].value;
                break;
            case GridLength::Kind::Auto:
                sizes[i] = wanted[i];
                break;
            case GridLength::Kind::Stretch:
                weights += std::max(lengths[i].value, 0.0f);
                continue;
        }
        taken += sizes[i];
    }
    const bool bounded = std::isfinite(space);
    const float left = std::max(space - taken, 0.0f);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i].kind != GridLength::Kind::Stretch) continue;
        sizes[i] =
            bounded ? (weights > 0.0f ? left * std::max(lengths[i].value, 0.0f) / weights : 0.0f) : wanted[i];
    }
    return sizes;
}

std::vector<GridLength> or_one(const std::vector<GridLength>& lengths) {
    return lengths.empty() ? std::vector<GridLength>{GridLength::stretch()} : lengths;
}

}  // namespace

UserInterface::UserInterface(glm::vec2 screen_size)
    : widget_material(kelvane_material::standard_widget().resource), screen_size_(screen_size) {
    root_ = widgets_.spawn(make_canvas());
}

WidgetHandle UserInterface::add(Widget widget, WidgetHandle parent) {
    if (parent.is_none()) parent = root_;
    if (!widgets_.try_borrow(parent))
        common::panic(fmt::format("no widget {} to add a widget to", parent.to_string()));
    widget.parent = parent;
    widget.measure_valid = false;
    widget.arrange_valid = false;
    const auto handle = widgets_.spawn(std::move(widget));
    widgets_.borrow_mut(parent).children.push_back(handle);
    invalidate_measure(handle);
    return handle;
}

WidgetHandle UserInterface::add_button(Widget base, FontResource font, float font_size, std::string_view text,
                                       WidgetHandle parent) {
    base.kind = widget_kind::Button{};
    const auto button = add(std::move(base), parent);
    const auto content = add(make_text(std::move(font), font_size, text), button);
    widgets_.borrow_mut(button).as<widget_kind::Button>()->content = content;
    return button;
}

WidgetHandle UserInterface::add_scroll_bar(Widget base, const widget_kind::ScrollBar& values,
                                           FontResource font, float font_size, WidgetHandle parent) {
    auto bar = values;
    bar.value = std::clamp(bar.value, bar.minimum, std::max(bar.minimum, bar.maximum));
    base.kind = bar;
    const auto handle = add(std::move(base), parent);
    auto step_button = [] {
        Widget w;
        w.background = brush::Solid{Color{60, 64, 60, 255}};
        return w;
    };
    const auto decrease = add_button(step_button(), font, font_size, "<", handle);
    const auto increase = add_button(step_button(), font, font_size, ">", handle);
    const auto thumb = add(
        make_border(brush::Solid{Color{200, 204, 200, 255}}, brush::Solid{Color{0, 0, 0, 0}}, Thickness{}),
        handle);
    auto* kind = widgets_.borrow_mut(handle).as<widget_kind::ScrollBar>();
    kind->decrease = decrease;
    kind->increase = increase;
    kind->thumb = thumb;
    return handle;
}

void UserInterface::remove(WidgetHandle handle) {
    if (handle == root_ || !widgets_.try_borrow(handle)) return;
    const auto parent = widgets_.borrow(handle).parent;
    std::vector<WidgetHandle> doomed{handle};
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        for (auto child : widgets_.borrow(doomed[i]).children) doomed.push_back(child);
    }
    for (auto h : doomed) {
        if (h == pressed_) pressed_ = {};
        widgets_.free(h);
    }
    if (auto p = widgets_.try_borrow_mut(parent)) {
        std::erase((*p)->children, handle);
        invalidate_measure(parent);
    }
}

void UserInterface::send(WidgetHandle widget, ToWidget message) {
    incoming_.emplace_back(widget, std::move(message));
}

std::optional<UiMessage> UserInterface::poll_message() {
    while (!incoming_.empty()) {
        auto [handle, message] = std::move(incoming_.front());
        incoming_.pop_front();
        apply(handle, message);
    }
    update_layout(screen_size_);
    if (outgoing_.empty()) return std::nullopt;
    auto next = std::move(outgoing_.front());
    outgoing_.pop_front();
    return next;
}

void UserInterface::update(glm::vec2 screen_size, [[maybe_unused]] float dt) {
    while (!incoming_.empty()) {
        auto [handle, message] = std::move(incoming_.front());
        incoming_.pop_front();
        apply(handle, message);
    }
    update_layout(screen_size);
}

void UserInterface::invalidate_measure(WidgetHandle handle) {
    while (handle.is_some()) {
        auto w = widgets_.try_borrow_mut(handle);
        if (!w) return;
        (*w)->measure_valid = false;
        (*w)->arrange_valid = false;
        handle = (*w)->parent;
    }
}

void UserInterface::invalidate_arrange(WidgetHandle handle) {
    while (handle.is_some()) {
        auto w = widgets_.try_borrow_mut(handle);
        if (!w) return;
        (*w)->arrange_valid = false;
        handle = (*w)->parent;
    }
}

void UserInterface::apply(WidgetHandle handle, ToWidget& message) {
    auto found = widgets_.try_borrow_mut(handle);
    if (!found) return;  // the widget is gone: its messages with it
    Widget& w = **found;
    // Text messages to a button go to its text.
    WidgetHandle text_handle = handle;
    if (const auto* button = w.as<widget_kind::Button>()) text_handle = button->content;
    auto text_of = [&]() -> widget_kind::Text* {
        auto t = widgets_.try_borrow_mut(text_handle);
        return t ? (*t)->as<widget_kind::Text>() : nullptr;
    };
    auto text_changed = [&](widget_kind::Text& text) {
        text.needs_layout = true;
        invalidate_measure(text_handle);
    };
    auto text_field = [&](auto member, const auto& value) {
        auto* text = text_of();
        if (text != nullptr && assign(text->formatted.*member, value)) text_changed(*text);
    };
    auto measure_if = [&](bool changed) {
        if (changed) invalidate_measure(handle);
    };
    std::visit(
        Overloaded{
            [&](const msg::Visibility& m) { measure_if(assign(w.visible, m.value)); },
            [&](const msg::DesiredPosition& m) {
                if (assign(w.desired_position, m.value)) invalidate_arrange(handle);
            },
            [&](const msg::Width& m) { measure_if(assign(w.width, m.value)); },
            [&](const msg::Height& m) { measure_if(assign(w.height, m.value)); },
            [&](const msg::MinSize& m) { measure_if(assign(w.min_size, m.value)); },
            [&](const msg::MaxSize& m) { measure_if(assign(w.max_size, m.value)); },
            [&](const msg::Margin& m) { measure_if(assign(w.margin, m.value)); },
            [&](const msg::Opacity& m) { assign(w.opacity, m.value); },
            [&](const msg::RenderTransform& m) {
                if (assign(w.render_transform, m.value)) invalidate_arrange(handle);
            },
            [&](const msg::Enabled& m) { assign(w.enabled, m.value); },
            [&](const msg::Background& m) { assign(w.background, m.value); },
            [&](const msg::Foreground& m) {
                if (auto* text = text_of()) {
                    if (assign(text->formatted.brush, m.value)) text_changed(*text);
                } else {
                    assign(w.foreground, m.value);
                }
            },
            [&](const msg::GridCell& m) {
                if (assign(w.row, m.row) | assign(w.column, m.column)) invalidate_measure(w.parent);
            },
            [&](const msg::Text& m) {
                auto* text = text_of();
                if (text == nullptr) return;
                auto characters = decode_characters(m.value);
                if (characters == text->formatted.characters) return;
                text->formatted.characters = std::move(characters);
                text_changed(*text);
            },
            [&](const msg::TextRuns& m) { text_field(&FormattedText::runs, m.value); },
            [&](const msg::FontSize& m) {
                // A size that is no size keeps the one the text has.
                if (auto size = checked_font_size(m.value); !size) {
                    kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Error, size.error());
                    return;
                }
                text_field(&FormattedText::font_size, m.value);
            },
            [&](const msg::Font& m) { text_field(&FormattedText::font, m.value); },
            [&](const msg::Shadow& m) {
                auto* text = text_of();
                if (text != nullptr && assign(text->formatted.shadow.enabled, m.value)) text_changed(*text);
            },
            [&](const msg::ShadowBrush& m) {
                auto* text = text_of();
                if (text != nullptr) assign(text->formatted.shadow.brush, m.value);
            },
            [&](const msg::ShadowDilation& m) {
                auto* text = text_of();
                if (text != nullptr && assign(text->formatted.shadow.dilation, m.value)) text_changed(*text);
            },
            [&](const msg::ShadowOffset& m) {
                auto* text = text_of();
                if (text != nullptr) assign(text->formatted.shadow.offset, m.value);
            },
            [&](const msg::LineSpacing& m) { text_field(&FormattedText::line_spacing, m.value); },
            [&](const msg::Wrap& m) { text_field(&FormattedText::wrap, m.value); },
            [&](const msg::StrokeThickness& m) {
                if (auto* border = w.as<widget_kind::Border>()) measure_if(assign(border->stroke, m.value));
                if (auto* button = w.as<widget_kind::Button>()) measure_if(assign(button->stroke, m.value));
            },
            [&](const msg::CornerRadius& m) {
                if (auto* border = w.as<widget_kind::Border>()) assign(border->corner_radius, m.value);
            },
            [&](const msg::Texture& m) {
                if (auto* image = w.as<widget_kind::Image>()) assign(image->texture, m.value);
            },
            [&](const msg::UvRect& m) {
                if (auto* image = w.as<widget_kind::Image>()) assign(image->uv_rect, m.value);
            },
            [&](const msg::Material& m) {
                if (auto* image = w.as<widget_kind::Image>()) assign(image->material, m.value);
            },
            [&](const msg::Minimum& m) {
                if (auto* bar = w.as<widget_kind::ScrollBar>(); bar && assign(bar->minimum, m.value)) {
                    bar->value = std::clamp(bar->value, bar->minimum, std::max(bar->minimum, bar->maximum));
                    invalidate_arrange(handle);
                }
            },
            [&](const msg::Maximum& m) {
                if (auto* bar = w.as<widget_kind::ScrollBar>(); bar && assign(bar->maximum, m.value)) {
                    bar->value = std::clamp(bar->value, bar->minimum, std::max(bar->minimum, bar->maximum));
                    invalidate_arrange(handle);
                }
            },
            [&](const msg::Step& m) {
                if (auto* bar = w.as<widget_kind::ScrollBar>()) assign(bar->step, m.value);
            },
            [&](const msg::Value& m) {
                auto* bar = w.as<widget_kind::ScrollBar>();
                if (bar == nullptr || std::isnan(m.value)) return;
                const float value = std::clamp(m.value, bar->minimum, std::max(bar->minimum, bar->maximum));
                if (assign(bar->value, value)) invalidate_arrange(handle);
            },
        },
        message);
}

void UserInterface::update_layout(glm::vec2 screen_size) {
    if (screen_size != screen_size_) {
        screen_size_ = screen_size;
        invalidate_measure(root_);
    }
    measure(root_, screen_size_);
    arrange(root_, UiRect{{0.0f, 0.0f}, screen_size_}, glm::mat3(1.0f), false);
}

void UserInterface::measure(WidgetHandle handle, glm::vec2 available) {
    Widget& w = widgets_.borrow_mut(handle);
    if (w.measure_valid && w.measured_for == available) return;
    w.measured_for = available;
    w.measure_valid = true;
    w.arrange_valid = false;
    if (!w.visible) {
        w.desired_size = glm::vec2(0.0f);
        return;
    }
    ++layout_statistics_.measures;
    glm::vec2 inner = glm::max(available - w.margin.size(), glm::vec2(0.0f));
    if (!std::isnan(w.width)) inner.x = w.width;
    if (!std::isnan(w.height)) inner.y = w.height;
    inner = clamp_size(inner, w);
    glm::vec2 size = measure_content(handle, inner);
    Widget& after = widgets_.borrow_mut(handle);
    if (!std::isnan(after.width)) size.x = after.width;
    if (!std::isnan(after.height)) size.y = after.height;
    after.desired_size = clamp_size(size, after) + after.margin.size();
}

glm::vec2 UserInterface::measure_content(WidgetHandle handle, glm::vec2 available) {
    Widget& w = widgets_.borrow_mut(handle);
    const auto children = w.children;
    auto largest_child = [&](glm::vec2 space) {
        glm::vec2 largest{0.0f};
        for (auto child : children) {
            measure(child, space);
            largest = glm::max(largest, widgets_.borrow(child).desired_size);
        }
        return largest;
    };
    const glm::vec2 unbounded{std::numeric_limits<float>::infinity()};
    return std::visit(
        Overloaded{
            [&](widget_kind::Canvas&) {
                largest_child(unbounded);
                return glm::vec2(0.0f);
            },
            [&](widget_kind::Text& text) {
                // A wrapping text keeps to the width its parent offers.
                if (text.formatted.wrap != TextWrap::None && text.formatted.max_width != available.x) {
                    text.formatted.max_width = available.x;
                    text.needs_layout = true;
                }
                if (text.needs_layout) {
                    text.formatted.layout();
                    text.needs_layout = false;
                    ++layout_statistics_.text_layouts;
                }
                largest_child(available);
                return text.formatted.size;
            },
            [&](widget_kind::Border& border) {
                const glm::vec2 stroke = border.stroke.size();
                return largest_child(glm::max(available - stroke, glm::vec2(0.0f))) + stroke;
            },
            [&](widget_kind::Button& button) {
                const glm::vec2 stroke = button.stroke.size();
                return largest_child(glm::max(available - stroke, glm::vec2(0.0f))) + stroke;
            },
            [&](widget_kind::Image&) {
                largest_child(available);
                return glm::vec2(0.0f);
            },
            [&](widget_kind::Custom& custom) {
                const glm::vec2 own = custom.object ? custom.object->measure(available) : glm::vec2(0.0f);
                return glm::max(largest_child(available), own);
            },
            [&](widget_kind::ScrollBar& bar) {
                const float bw = bar.step_button_width;
                const auto decrease = bar.decrease;
                const auto increase = bar.increase;
                const auto thumb = bar.thumb;
                float tallest = 0.0f;
                for (auto child : children) {
                    const bool step = child == decrease || child == increase;
                    measure(child, step ? glm::vec2(bw, available.y) : available);
                    if (child != thumb) tallest = std::max(tallest, widgets_.borrow(child).desired_size.y);
                }
                return glm::vec2(2.0f * bw, tallest);
            },
            [&](widget_kind::Grid& grid_ref) {
                const auto rows = or_one(grid_ref.rows);
                const auto columns = or_one(grid_ref.columns);
                std::vector<float> wanted_w(columns.size(), 0.0f);
                std::vector<float> wanted_h(rows.size(), 0.0f);
                for (auto child : children) {
                    const Widget& c = widgets_.borrow(child);
                    const auto col = std::min<std::size_t>(c.column, columns.size() - 1);
                    const auto row = std::min<std::size_t>(c.row, rows.size() - 1);
                    glm::vec2 space = unbounded;
                    if (columns[col].kind == GridLength::Kind::Fixed) space.x = columns[col].value;
                    if (rows[row].kind == GridLength::Kind::Fixed) space.y = rows[row].value;
                    measure(child, space);
                    const glm::vec2 d = widgets_.borrow(child).desired_size;
                    wanted_w[col] = std::max(wanted_w[col], d.x);
                    wanted_h[row] = std::max(wanted_h[row], d.y);
                }
                auto* grid = widgets_.borrow_mut(handle).as<widget_kind::Grid>();
                grid->column_sizes = grid_sizes(columns, wanted_w, available.x);
                grid->row_sizes = grid_sizes(rows, wanted_h, available.y);
                glm::vec2 total{0.0f};
                for (float s : grid->column_sizes) total.x += s;
                for (float s : grid->row_sizes) total.y += s;
                return total;
            },
        },
        w.kind);
}

void UserInterface::arrange(WidgetHandle handle, const UiRect& slot, const glm::mat3& parent_visual,
                            bool parent_moved) {
    Widget& w = widgets_.borrow_mut(handle);
    if (!w.visible) return;
    if (w.arrange_valid && !parent_moved && w.arranged_in == slot) return;
    ++layout_statistics_.arranges;
    const glm::vec2 position = slot.position + glm::vec2(w.margin.left, w.margin.top);
    glm::vec2 size = glm::max(slot.size - w.margin.size(), glm::vec2(0.0f));
    if (!std::isnan(w.width)) size.x = w.width;
    if (!std::isnan(w.height)) size.y = w.height;
    size = clamp_size(size, w);
    const glm::mat3 visual = parent_visual * translation(position) * w.render_transform;
    const bool moved = parent_moved || visual != w.visual_transform || size != w.actual_size;
    w.actual_position = position;
    w.actual_size = size;
    w.visual_transform = visual;
    w.arrange_valid = true;
    w.arranged_in = slot;
    arrange_content(handle, moved);
}

void UserInterface::arrange_content(WidgetHandle handle, bool moved) {
    const Widget& w = widgets_.borrow(handle);
    const auto children = w.children;
    const glm::vec2 size = w.actual_size;
    const glm::mat3 visual = w.visual_transform;
    auto fill = [&](const UiRect& inner) {
        for (auto child : children) arrange(child, inner, visual, moved);
    };
    std::visit(Overloaded{
                   [&](const widget_kind::Canvas&) {
                       for (auto child : children) {
                           const Widget& c = widgets_.borrow(child);
                           arrange(child, UiRect{c.desired_position, c.desired_size}, visual, moved);
                       }
                   },
                   [&](const widget_kind::Text&) {
                       fill(UiRect{{0.0f, 0.0f}, size});
                   },
                   [&](const widget_kind::Image&) {
                       fill(UiRect{{0.0f, 0.0f}, size});
                   },
                   [&](const widget_kind::Custom&) {
                       fill(UiRect{{0.0f, 0.0f}, size});
                   },
                   [&](const widget_kind::Border& border) {
                       const auto& s = border.stroke;
                       fill(make_rect(s.left, s.top, std::max(size.x - s.left - s.right, 0.0f),
                                      std::max(size.y - s.top - s.bottom, 0.0f)));
                   },
                   [&](const widget_kind::Button& button) {
                       // The text sits in the middle of the button.
                       const auto& s = button.stroke;
                       const UiRect inner =
                           make_rect(s.left, s.top, std::max(size.x - s.left - s.right, 0.0f),
                                     std::max(size.y - s.top - s.bottom, 0.0f));
                       for (auto child : children) {
                           const glm::vec2 d = glm::min(widgets_.borrow(child).desired_size, inner.size);
                           arrange(child, UiRect{inner.position + 0.5f * (inner.size - d), d}, visual, moved);
                       }
                   },
                   [&](const widget_kind::ScrollBar& bar) {
                       const float bw = std::min(bar.step_button_width, 0.5f * size.x);
                       const float track = std::max(size.x - 2.0f * bw, 0.0f);
                       const float thumb_w = std::min(size.y, track);
                       const float range = bar.maximum - bar.minimum;
                       const float t = range > 0.0f ? (bar.value - bar.minimum) / range : 0.0f;
                       for (auto child : children) {
                           UiRect slot = UiRect{{0.0f, 0.0f}, size};
                           if (child == bar.decrease) slot = make_rect(0.0f, 0.0f, bw, size.y);
                           if (child == bar.increase) slot = make_rect(size.x - bw, 0.0f, bw, size.y);
                           if (child == bar.thumb)
                               slot = make_rect(bw + t * (track - thumb_w), 0.0f, thumb_w, size.y);
                           arrange(child, slot, visual, moved);
                       }
                   },
                   [&](const widget_kind::Grid& grid) {
                       const auto rows = or_one(grid.rows);
                       const auto columns = or_one(grid.columns);
                       std::vector<float> wanted_w(columns.size(), 0.0f);
                       std::vector<float> wanted_h(rows.size(), 0.0f);
                       for (std::size_t i = 0; i < columns.size() && i < grid.column_sizes.size(); ++i)
                           wanted_w[i] = grid.column_sizes[i];
                       for (std::size_t i = 0; i < rows.size() && i < grid.row_sizes.size(); ++i)
                           wanted_h[i] = grid.row_sizes[i];
                       const auto widths = grid_sizes(columns, wanted_w, size.x);
                       const auto heights = grid_sizes(rows, wanted_h, size.y);
                       for (auto child : children) {
                           const Widget& c = widgets_.borrow(child);
                           const auto col = std::min<std::size_t>(c.column, columns.size() - 1);
                           const auto row = std::min<std::size_t>(c.row, rows.size() - 1);
                           float x = 0.0f;
                           float y = 0.0f;
                           for (std::size_t i = 0; i < col; ++i) x += widths[i];
                           for (std::size_t i = 0; i < row; ++i) y += heights[i];
                           arrange(child, make_rect(x, y, widths[col], heights[row]), visual, moved);
                       }
                   },
               },
               w.kind);
}

void UserInterface::paint(UiDrawList& list) {
    list.clear();
    paint_statistics_ = {};
    paint_widget(root_, list, 1.0f, UiRect{{0.0f, 0.0f}, screen_size_});
    paint_statistics_.commands = static_cast<std::uint32_t>(list.commands.size());
}

UiRect UserInterface::child_clip(const Widget& w, const UiRect& clip) {
    // A canvas wants no size of its own and places its widgets anywhere, so
    // it hands its own clip on; every other widget keeps its widgets inside
    // its bounds on the screen.
    if (w.as<widget_kind::Canvas>() != nullptr) return clip;
    return intersection_of(clip, transformed_bounds(w.visual_transform, w.actual_size));
}

void UserInterface::paint_widget(WidgetHandle handle, UiDrawList& list, float parent_opacity,
                                 const UiRect& clip) {
    const Widget& w = widgets_.borrow(handle);
    if (!w.visible) return;
    // A widget its parents clip away entirely shows nothing, nor do its widgets.
    if (clip.size.x <= 0.0f || clip.size.y <= 0.0f) return;
    ++paint_statistics_.widgets;
    if (const auto* text = w.as<widget_kind::Text>(); text != nullptr && !text->formatted.glyphs_current()) {
        // Its font released the glyphs to keep to its page budget: the same
        // layout again packs them anew, at the same places on the screen.
        widgets_.borrow_mut(handle).as<widget_kind::Text>()->formatted.layout();
        ++layout_statistics_.text_layouts;
    }
    const float opacity = parent_opacity * w.opacity.value_or(1.0f);
    CommandStyle style;
    style.clip_bounds = clip;
    style.material = widget_material;
    style.opacity = opacity;
    style.transform = w.visual_transform;
    const UiRect own = UiRect{{0.0f, 0.0f}, w.actual_size};
    auto fill = [&](const Brush& brush, float radius) {
        if (!shows(brush)) return;
        list.push_rounded_rect_filled(own, radius, corner_segments(radius));
        style.brush = brush;
        list.commit(style);
    };
    auto stroke = [&](const Thickness& t, float radius) {
        if (!shows(w.foreground) || t == Thickness{}) return;
        list.push_border(own, t, radius, corner_segments(radius));
        style.brush = w.foreground;
        list.commit(style);
    };
    std::visit(Overloaded{
                   [&](const widget_kind::Canvas&) {},
                   [&](const widget_kind::Grid&) {},
                   [&](const widget_kind::Border& border) {
                       fill(w.background, border.corner_radius);
                       stroke(border.stroke, border.corner_radius);
                   },
                   [&](const widget_kind::Button& button) {
                       fill(w.background, 0.0f);
                       stroke(button.stroke, 0.0f);
                   },
                   [&](const widget_kind::ScrollBar&) { fill(w.background, 0.0f); },
                   [&](const widget_kind::Custom& custom) {
                       fill(w.background, 0.0f);
                       if (!custom.object) return;
                       custom.object->paint(list, w.actual_size);
                       style.brush = w.foreground;
                       list.commit(style);
                   },
                   [&](const widget_kind::Image& image) {
                       list.push_quad(own, image.uv_rect);
                       style.brush = w.background;
                       if (image.texture) style.texture = *image.texture;
                       if (image.material) style.material = *image.material;
                       list.commit(style);
                   },
                   [&](const widget_kind::Text& text) {
                       const auto& ft = text.formatted;
                       // Glyphs of one page and brush go into one command, the
                       // shadow's under the text's.
                       for (const bool shadow_pass : {true, false}) {
                           bool open = false;
                           for (const auto& g : ft.glyphs) {
                               const bool drawn = shadow_pass ? g.has_shadow : g.has_bitmap;
                               if (!drawn || g.face >= ft.faces.size()) continue;
                               const std::uint32_t page = shadow_pass ? g.shadow_page : g.page;
                               const Brush& brush = shadow_pass ? ft.shadow.brush : g.brush;
                               const auto* current = std::get_if<FontPageTexture>(&style.texture);
                               const bool same = open && current != nullptr &&
                                                 current->font == ft.faces[g.face] && current->page == page &&
                                                 current->height == g.height && style.brush == brush;
                               if (!same) {
                                   if (open) list.commit(style);
                                   style.texture = FontPageTexture{ft.faces[g.face], g.height, page};
                                   style.brush = brush;
                                   open = true;
                               }
                               if (shadow_pass) {
                                   UiRect at = g.shadow_bitmap;
                                   at.position += ft.shadow.offset;
                                   list.push_quad(at, g.shadow_tex_coords);
                               } else {
                                   list.push_quad(g.bitmap, g.tex_coords);
                               }
                           }
                           if (open) list.commit(style);
                       }
                   },
               },
               w.kind);
    const UiRect inner = child_clip(w, clip);
    for (auto child : w.children) paint_widget(child, list, opacity, inner);
}

const Widget* UserInterface::try_get(WidgetHandle widget) const {
    auto w = widgets_.try_borrow(widget);
    return w ? *w : nullptr;
}

const FormattedText* UserInterface::formatted_text(WidgetHandle widget) const {
    const Widget* w = try_get(widget);
    if (w == nullptr) return nullptr;
    if (const auto* button = w->as<widget_kind::Button>()) w = try_get(button->content);
    if (w == nullptr) return nullptr;
    const auto* text = w->as<widget_kind::Text>();
    return text ? &text->formatted : nullptr;
}

UiRect UserInterface::screen_bounds(WidgetHandle widget) const {
    const Widget* w = try_get(widget);
    if (w == nullptr) return UiRect{};
    return transformed_bounds(w->visual_transform, w->actual_size);
}

bool UserInterface::is_visible_in_hierarchy(WidgetHandle widget) const {
    for (const Widget* w = try_get(widget); w != nullptr; w = try_get(w->parent)) {
        if (!w->visible) return false;
    }
    return try_get(widget) != nullptr;
}

bool UserInterface::is_enabled_in_hierarchy(WidgetHandle widget) const {
    for (const Widget* w = try_get(widget); w != nullptr; w = try_get(w->parent)) {
        if (!w->enabled) return false;
    }
    return try_get(widget) != nullptr;
}

WidgetHandle UserInterface::pick(glm::vec2 point) const {
    // Depth first, last child first: the widget drawn on top wins.
    // A widget shows only inside its clip, so it is only picked there.
    WidgetHandle found;
    auto visit = [&](auto&& self, WidgetHandle handle, const UiRect& clip) -> bool {
        const Widget& w = widgets_.borrow(handle);
        if (!w.visible) return false;
        const UiRect inner = child_clip(w, clip);
        for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
            if (self(self, *it, inner)) return true;
        }
        if (handle == root_) return false;
        if (point.x < clip.position.x || point.y < clip.position.y || point.x > right(clip) ||
            point.y > bottom(clip))
            return false;
        const glm::vec3 local = glm::inverse(w.visual_transform) * glm::vec3(point, 1.0f);
        if (local.x >= 0.0f && local.y >= 0.0f && local.x <= w.actual_size.x && local.y <= w.actual_size.y &&
            (w.actual_size.x > 0.0f || w.actual_size.y > 0.0f)) {
            found = handle;
            return true;
        }
        return false;
    };
    visit(visit, root_, UiRect{{0.0f, 0.0f}, screen_size_});
    return found;
}

WidgetHandle UserInterface::enclosing_button(WidgetHandle handle) const {
    for (const Widget* w = try_get(handle); w != nullptr; handle = w->parent, w = try_get(handle)) {
        if (w->as<widget_kind::Button>() != nullptr) return handle;
    }
    return {};
}

void UserInterface::press(WidgetHandle target) {
    pressed_ = enclosing_button(target);
}

void UserInterface::release(WidgetHandle target) {
    const auto button = enclosing_button(target);
    const auto was = pressed_;
    pressed_ = {};
    if (button.is_none() || button != was || !is_enabled_in_hierarchy(button)) return;
    // A step button of a scroll bar moves its bar instead of clicking.
    const auto parent = widgets_.borrow(button).parent;
    if (auto p = widgets_.try_borrow_mut(parent)) {
        if (auto* bar = (*p)->as<widget_kind::ScrollBar>();
            bar && (button == bar->decrease || button == bar->increase)) {
            const float sign = button == bar->increase ? 1.0f : -1.0f;
            const float value =
                std::clamp(bar->value + sign * bar->step, bar->minimum, std::max(bar->minimum, bar->maximum));
            if (value != bar->value) {
                bar->value = value;
                invalidate_arrange(parent);
                outgoing_.push_back(UiMessage{parent, msg::ValueChanged{value}});
            }
            return;
        }
    }
    outgoing_.push_back(UiMessage{button, msg::Click{}});
}

bool UserInterface::process_os_event(const OsEvent& event) {
    return std::visit(Overloaded{
                          [&](const os_event::CursorMoved& e) {
                              cursor_ = e.position;
                              return false;
                          },
                          [&](const os_event::MouseInput& e) {
                              if (e.button != MouseButton::Left) return false;
                              const auto target = pick(cursor_);
                              if (e.state == ButtonState::Pressed) {
                                  press(target);
                              } else {
                                  release(target);
                              }
                              return target.is_some();
                          },
                          [&](const os_event::Touch& e) {
                              // A finger works as the left button where it touches.
                              cursor_ = e.location;
                              if (e.phase == TouchPhase::Started) press(pick(cursor_));
                              if (e.phase == TouchPhase::Ended) release(pick(cursor_));
                              if (e.phase == TouchPhase::Cancelled) pressed_ = {};
                              return pick(cursor_).is_some();
                          },
                          [&](const os_event::KeyboardModifiers& e) {
                              modifiers_ = e;
                              return false;
                          },
                          [&](const os_event::KeyboardInput&) { return false; },
                          [&](const os_event::MouseWheel&) { return false; },
                      },
                      event);
}

ClipboardOutcome UserInterface::copy_to_clipboard(std::string_view text) {
    if (!clipboard_) return clipboard_outcome::NoClipboard{};
    if (auto done = clipboard_->set_text(text); !done) return clipboard_outcome::Failed{done.error()};
    return clipboard_outcome::Done{};
}

}  // namespace kelvane_ui
