#include "client/settings/tune_panel/tune_panel.hpp"

#include <algorithm>
#include <cmath>

#include "client/audio/tune/sound_knobs.hpp"
#include "game/sim/tuning/knobs.hpp"

namespace client::settings::tune_panel {
namespace {

using kelvane_ui::Color;
using kelvane_ui::GridLength;
using kelvane_ui::Thickness;
using kelvane_ui::UserInterface;
using kelvane_ui::WidgetHandle;
using kelvane_ui::brush::Solid;
namespace msg = kelvane_ui::msg;

constexpr float PANEL_WIDTH = 780.0f;
constexpr float ROW_HEIGHT = 26.0f;
constexpr float TEXT_SIZE = 15.0f;
constexpr std::uint32_t GROUP_COLUMNS = 5;
constexpr Color PANEL_BACKGROUND{16, 18, 24, 225};
constexpr Color BUTTON_BACKGROUND{44, 48, 58, 255};
constexpr Color BUTTON_STROKE{90, 96, 110, 255};

Color colour_of(bool stock) {
    return stock ? STOCK_COLOUR : CHANGED_COLOUR;
}

kelvane_ui::Widget button_base(std::uint32_t row, std::uint32_t column, float margin) {
    kelvane_ui::Widget w;
    w.background = Solid{BUTTON_BACKGROUND};
    w.foreground = Solid{BUTTON_STROKE};
    w.row = row;
    w.column = column;
    w.margin = Thickness::uniform(margin);
    return w;
}

}  // namespace

TunePanel TunePanel::build(UserInterface& ui, kelvane_ui::FontResource font, float scale, glm::vec2 window) {
    TunePanel p;
    p.font = font;
    p.scale = scale;

    kelvane_ui::Widget root =
        kelvane_ui::make_border(Solid{PANEL_BACKGROUND}, Solid{Color{0, 0, 0, 0}}, Thickness{});
    root.visible = false;
    p.root = ui.add(std::move(root));
    p.place(ui, window);

    // Header, group buttons, the stock and close buttons, then the rows.
    const WidgetHandle frame = ui.add(kelvane_ui::make_grid({GridLength::automatic(), GridLength::automatic(),
                                                             GridLength::automatic(), GridLength::stretch()},
                                                            {GridLength::stretch()}),
                                      p.root);

    kelvane_ui::Widget header = kelvane_ui::make_text(font, 18.0f * scale);
    header.margin = Thickness{8.0f * scale, 6.0f * scale, 8.0f * scale, 6.0f * scale};
    p.header = ui.add(std::move(header), frame);
    write_text(ui, p.header, "TUNING");

    const auto& names = groups();
    const std::uint32_t lines =
        static_cast<std::uint32_t>((names.size() + GROUP_COLUMNS - 1) / GROUP_COLUMNS);
    kelvane_ui::Widget buttons_grid =
        kelvane_ui::make_grid(std::vector<GridLength>(lines, GridLength::automatic()),
                              std::vector<GridLength>(GROUP_COLUMNS, GridLength::stretch()));
    buttons_grid.row = 1;
    buttons_grid.margin = Thickness{4.0f * scale, 0.0f, 4.0f * scale, 0.0f};
    const WidgetHandle buttons = ui.add(std::move(buttons_grid), frame);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto row = static_cast<std::uint32_t>(i / GROUP_COLUMNS);
        const auto column = static_cast<std::uint32_t>(i % GROUP_COLUMNS);
        p.group_buttons.push_back(add_button(ui, button_base(row, column, 1.0f * scale), font, 11.0f * scale,
                                             common::OwnText::format("{}", group_word(i)), buttons));
    }

    kelvane_ui::Widget actions_grid =
        kelvane_ui::make_grid({GridLength::automatic()}, {GridLength::stretch(), GridLength::stretch()});
    actions_grid.row = 2;
    actions_grid.margin = Thickness{4.0f * scale, 4.0f * scale, 4.0f * scale, 4.0f * scale};
    const WidgetHandle actions = ui.add(std::move(actions_grid), frame);
    p.stock_button = add_button(ui, button_base(0, 0, 2.0f * scale), font, TEXT_SIZE * scale, "stock", actions);
    p.close_button = add_button(ui, button_base(0, 1, 2.0f * scale), font, TEXT_SIZE * scale, "close", actions);

    // The rows scroll on a canvas inside a box that keeps them to itself.
    kelvane_ui::Widget area =
        kelvane_ui::make_border(Solid{Color{0, 0, 0, 0}}, Solid{Color{0, 0, 0, 0}}, Thickness{});
    area.row = 3;
    const WidgetHandle rows_area = ui.add(std::move(area), frame);
    p.rows_container = ui.add(kelvane_ui::make_canvas(), rows_area);
    return p;
}

void TunePanel::open(UserInterface& ui, const game::sim::car::CarParams& params,
                     const client::audio::SoundTune& sound) {
    ui.send(root, msg::Visibility{true});
    shown = true;
    hide_due = false;
    show_group(ui, group, params, sound);
}

void TunePanel::close(UserInterface& ui) {
    ui.send(root, msg::Visibility{false});
    shown = false;
    hide_due = false;
}

void TunePanel::close_later() {
    hide_due = hide_due || shown;
    shown = false;
}

void TunePanel::hide_if_due(UserInterface& ui) {
    if (hide_due) close(ui);
}

void TunePanel::place(UserInterface& ui, glm::vec2 window) {
    ui.send(root, msg::DesiredPosition{{window.x - PANEL_WIDTH * scale, 0.0f}});
    ui.send(root, msg::Width{PANEL_WIDTH * scale});
    ui.send(root, msg::Height{window.y});
}

void TunePanel::show_group(UserInterface& ui, std::size_t index, const game::sim::car::CarParams& params,
                           const client::audio::SoundTune& sound) {
    const auto& names = groups();
    group = static_cast<std::uint32_t>(std::min(index, names.size() - 1));
    for (const RowWidgets& row : rows) ui.remove(row.row);
    rows.clear();
    first_row = 0;

    const float s = scale;
    for (const KnobRef& knob : all_knobs()) {
        if (knob.group() != names[group]) continue;
        const Color colour = colour_of(knob.is_stock(params, sound));
        RowWidgets r;
        r.knob = knob;
        kelvane_ui::Widget grid = kelvane_ui::make_grid(
            {GridLength::stretch()}, {GridLength::fixed(175.0f * s), GridLength::stretch(),
                                      GridLength::fixed(125.0f * s), GridLength::fixed(30.0f * s)});
        grid.height = ROW_HEIGHT * s;
        grid.width = PANEL_WIDTH * s;
        r.row = ui.add(std::move(grid), rows_container);

        kelvane_ui::Widget name = kelvane_ui::make_text(font, TEXT_SIZE * s);
        name.as<kelvane_ui::widget_kind::Text>()->formatted.brush = Solid{colour};
        name.margin = Thickness{6.0f * s, 0.0f, 0.0f, 0.0f};
        r.name = ui.add(std::move(name), r.row);
        write_text(ui, r.name, common::OwnText::format("{}", knob.short_name()));

        kelvane_ui::Widget slider;
        slider.column = 1;
        slider.height = 20.0f * s;
        slider.margin = Thickness::uniform(2.0f * s);
        slider.background = Solid{Color{30, 32, 40, 255}};
        kelvane_ui::widget_kind::ScrollBar values;
        values.minimum = 0.0f;
        values.maximum = 1.0f;
        values.step = 0.005f;
        values.value = static_cast<float>(knob.slider_position(params, sound));
        values.step_button_width = 18.0f * s;
        r.slider = ui.add_scroll_bar(std::move(slider), values, font, TEXT_SIZE * s, r.row);

        kelvane_ui::Widget value = kelvane_ui::make_text(font, TEXT_SIZE * s);
        value.column = 2;
        value.as<kelvane_ui::widget_kind::Text>()->formatted.brush = Solid{colour};
        value.margin = Thickness{6.0f * s, 0.0f, 0.0f, 0.0f};
        r.value = ui.add(std::move(value), r.row);
        write_text(ui, r.value, format_value(knob.value(params, sound), knob.unit_word()));

        kelvane_ui::Widget reset = button_base(0, 3, 2.0f * s);
        reset.enabled = !knob.is_stock(params, sound);
        r.reset = add_button(ui, std::move(reset), font, TEXT_SIZE * s, "↺", r.row);
        rows.push_back(r);
    }
    place_rows(ui);
    refresh_header(ui, params, sound);
}

void TunePanel::refresh_row(UserInterface& ui, const RowWidgets& row, const game::sim::car::CarParams& params,
                            const client::audio::SoundTune& sound) {
    const bool stock = row.knob.is_stock(params, sound);
    ui.send(row.slider, msg::Value{static_cast<float>(row.knob.slider_position(params, sound))});
    write_text(ui, row.value, format_value(row.knob.value(params, sound), row.knob.unit_word()));
    ui.send(row.name, msg::Foreground{Solid{colour_of(stock)}});
    ui.send(row.value, msg::Foreground{Solid{colour_of(stock)}});
    ui.send(row.reset, msg::Enabled{!stock});
}

void TunePanel::refresh_header(UserInterface& ui, const game::sim::car::CarParams& params,
                               const client::audio::SoundTune& sound) {
    const auto physics = static_cast<std::uint32_t>(game::sim::tuning::changed(params).size());
    const auto changed_sound = static_cast<std::uint32_t>(client::audio::changed_sound(sound).size());
    write_text(ui, header, header_text(group_word(group), physics, changed_sound));
}

void TunePanel::write_text(UserInterface& ui, WidgetHandle widget, const common::OwnText& text) {
    ui.send(widget, msg::Text{text.text()});
}

WidgetHandle TunePanel::add_button(UserInterface& ui, kelvane_ui::Widget base, kelvane_ui::FontResource font,
                                  float size, const common::OwnText& label, WidgetHandle parent) {
    return ui.add_button(std::move(base), std::move(font), size, label.view(), parent);
}

void TunePanel::scroll(UserInterface& ui, int rows_down) {
    const std::int64_t last = rows.empty() ? 0 : static_cast<std::int64_t>(rows.size()) - 1;
    first_row = static_cast<std::size_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(first_row) + rows_down, 0, last));
    place_rows(ui);
}

void TunePanel::place_rows(UserInterface& ui) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const float y = (static_cast<float>(i) - static_cast<float>(first_row)) * ROW_HEIGHT * scale;
        ui.send(rows[i].row, msg::DesiredPosition{{0.0f, y}});
    }
}

PanelAnswer TunePanel::take(UserInterface& ui, const kelvane_ui::UiMessage& message,
                            game::sim::car::CarParams& params, client::audio::SoundTune& sound) {
    PanelAnswer answer;
    if (!shown) return answer;
    const bool click = std::holds_alternative<kelvane_ui::msg::Click>(message.data);
    if (click && message.widget == close_button) {
        answer.taken = answer.close = true;
        return answer;
    }
    if (click && message.widget == stock_button) {
        for (const KnobRef& knob : all_knobs()) knob.reset(params, sound);
        for (const RowWidgets& row : rows) refresh_row(ui, row, params, sound);
        refresh_header(ui, params, sound);
        answer.taken = true;
        answer.changed = "everything, back to stock";
        return answer;
    }
    if (click)
        for (std::size_t i = 0; i < group_buttons.size(); ++i)
            if (message.widget == group_buttons[i]) {
                show_group(ui, i, params, sound);
                answer.taken = true;
                return answer;
            }
    for (const RowWidgets& row : rows) {
        if (click && message.widget == row.reset) {
            row.knob.reset(params, sound);
            refresh_row(ui, row, params, sound);
            refresh_header(ui, params, sound);
            answer.taken = true;
            answer.changed = std::string(row.knob.name());
            return answer;
        }
        const auto* moved = std::get_if<kelvane_ui::msg::ValueChanged>(&message.data);
        if (moved != nullptr && message.widget == row.slider) {
            answer.taken = true;
            if (!take_slider(row.knob, params, sound, moved->value)) return answer;
            const bool stock = row.knob.is_stock(params, sound);
            write_text(ui, row.value, format_value(row.knob.value(params, sound), row.knob.unit_word()));
            ui.send(row.name, msg::Foreground{Solid{colour_of(stock)}});
            ui.send(row.value, msg::Foreground{Solid{colour_of(stock)}});
            ui.send(row.reset, msg::Enabled{!stock});
            refresh_header(ui, params, sound);
            answer.changed = std::string(row.knob.name());
            return answer;
        }
    }
    return answer;
}

}  // namespace client::settings::tune_panel
