// Built by the compile check of client/tests/sinks_compile/CMakeLists.txt:
// each SINK_CASE hands a sink of the screen a text of its own kind. Case 0
// hands each the cut of a std::string and must compile; every other case
// hands one of them the std::string itself (or a view of it) and must not.
#include <string>

#include <string_view>

#include "client/hud/hud.hpp"
#include "client/hud/meters.hpp"
#include "client/menu/look.hpp"
#include "client/session/notices.hpp"
#include "client/settings/tune_panel/knob_ref.hpp"
#include "client/settings/tune_panel/tune_panel.hpp"
#include "common/own_text.hpp"
#include "common/shown_text.hpp"

void sinks_take_own_text(client::hud::Hud& hud, client::hud::UserInterface& ui, client::menu::Page& page,
                         client::session::Notices& notices, const client::hud::HudText& meter_line,
                         client::hud::WidgetHandle widget, const kelvane_ui::FontResource& font,
                         const std::string& outside) {
    namespace tune = client::settings::tune_panel;
    const common::ShownText shown = common::ShownText::cut(outside);
    const std::string_view outside_view = outside;
#if SINK_CASE == 0
    hud.set(ui, "notice", shown);
    page.field("Driver", shown);
    notices.show(common::OwnText::format("Record ghost   {}", shown), 0.0, 5.0);
    client::hud::meters::set_text(hud, ui, meter_line, shown);
    hud.send_text(ui, widget, shown);
    hud.send(ui, widget, kelvane_ui::msg::Visibility{true});
    tune::TunePanel::write_text(ui, widget, shown);
    tune::TunePanel::write_text(ui, widget, tune::format_value(1.5, "m"));
    tune::TunePanel::add_button(ui, {}, font, 15.0f, "close", widget);
    tune::TunePanel::add_button(ui, {}, font, 15.0f, shown, widget);
#elif SINK_CASE == 1
    hud.set(ui, "notice", outside);
#elif SINK_CASE == 2
    page.field("Driver", outside);
#elif SINK_CASE == 3
    notices.show(outside, 0.0, 5.0);
#elif SINK_CASE == 4
    // Nor through a format: its arguments are numbers, own or shown texts.
    notices.show(common::OwnText::format("Record ghost   {}", outside), 0.0, 5.0);
#elif SINK_CASE == 5
    // A meter row's line, the HUD's widgets and the tuning panel's rows take
    // no plain text either, nor a view of it.
    client::hud::meters::set_text(hud, ui, meter_line, outside);
#elif SINK_CASE == 6
    client::hud::meters::set_text(hud, ui, meter_line, outside_view);
#elif SINK_CASE == 7
    hud.send(ui, widget, kelvane_ui::msg::Text{outside});
#elif SINK_CASE == 8
    hud.send(ui, widget, kelvane_ui::msg::Text{std::string(outside_view)});
#elif SINK_CASE == 9
    // Nor as a message of any kind, which may hold text.
    hud.send(ui, widget, kelvane_ui::ToWidget{kelvane_ui::msg::Text{outside}});
#elif SINK_CASE == 10
    hud.send_text(ui, widget, outside);
#elif SINK_CASE == 11
    tune::TunePanel::write_text(ui, widget, outside);
#elif SINK_CASE == 12
    tune::TunePanel::write_text(ui, widget, outside_view);
#elif SINK_CASE == 13
    // A value's unit is a word of the knob tables, never outside text.
    tune::TunePanel::write_text(ui, widget, tune::format_value(1.5, outside_view));
#elif SINK_CASE == 14
    // The panel's buttons are labelled as its rows are written.
    tune::TunePanel::add_button(ui, {}, font, 15.0f, outside, widget);
#elif SINK_CASE == 15
    tune::TunePanel::add_button(ui, {}, font, 15.0f, outside_view, widget);
#endif
    (void)meter_line;
    (void)widget;
    (void)font;
    (void)outside_view;
    (void)hud;
    (void)ui;
    (void)page;
    (void)notices;
    (void)shown;
}
