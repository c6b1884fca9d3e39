#pragma once
// The tuning panel of a source build: sliders over every physics, sound and
// look knob, one group at a time, at the right edge of the window. A row
// shows the knob's short name, a slider, its value with unit and a reset
// button; the header names the group and counts the changed knobs. The
// panel only changes knobs: the caller marks the tuning changed (and so
// saves it) whenever `take` says a knob moved.
//
//   TunePanel panel = TunePanel::build(ui, font, scale, window);
//   panel.open(ui, params, sound);
//   while (auto m = ui.poll_message())
//       if (auto what = panel.take(ui, *m, params, sound); what.changed) tuning.changed(now);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "client/settings/tune_panel/knob_ref.hpp"
#include "common/own_text.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace client::settings::tune_panel {

// One knob's row on screen.
struct RowWidgets {
    KnobRef knob;
    kelvane_ui::WidgetHandle row;
    kelvane_ui::WidgetHandle name;
    kelvane_ui::WidgetHandle slider;
    kelvane_ui::WidgetHandle value;
    kelvane_ui::WidgetHandle reset;
};

// What a message from the interface meant to the panel.
struct PanelAnswer {
    bool close = false;                  // the close button: the caller closes the panel
    std::optional<std::string> changed;  // what changed: a knob's name, or everything back to stock
    bool taken = false;                  // the message was the panel's
};

// A knob at stock is shown light grey, a changed one amber.
inline constexpr kelvane_ui::Color STOCK_COLOUR{225, 225, 225, 255};
inline constexpr kelvane_ui::Color CHANGED_COLOUR{255, 200, 70, 255};

struct TunePanel {
    std::vector<kelvane_ui::WidgetHandle> group_buttons;  // in the order of `groups()`
    std::vector<RowWidgets> rows;                         // of the group shown, in knob order
    kelvane_ui::FontResource font;
    kelvane_ui::WidgetHandle root;
    kelvane_ui::WidgetHandle header;
    kelvane_ui::WidgetHandle stock_button;
    kelvane_ui::WidgetHandle close_button;
    kelvane_ui::WidgetHandle rows_container;
    std::uint32_t group = 0;
    float scale = 1.0f;
    bool shown = false;
    bool hide_due = false;      // closed where no interface was at hand: the root still shows
    std::size_t first_row = 0;  // the row at the top of the scrolled list

    // Builds the panel, hidden, at the right edge of a window of that size.
    static TunePanel build(kelvane_ui::UserInterface& ui, kelvane_ui::FontResource font, float scale,
                           glm::vec2 window);

    // Shows the panel at the group it showed last.
    void open(kelvane_ui::UserInterface& ui, const game::sim::car::CarParams& params,
              const client::audio::SoundTune& sound);
    void close(kelvane_ui::UserInterface& ui);
    // Closes the panel now and hides its root at the next `hide_if_due`,
    // for callers that hold no interface.
    void close_later();
    void hide_if_due(kelvane_ui::UserInterface& ui);
    // The left edge at the window width less 780 × scale, as tall as the window.
    void place(kelvane_ui::UserInterface& ui, glm::vec2 window);

    // Shows one group (the last for an index past the end), from its top.
    void show_group(kelvane_ui::UserInterface& ui, std::size_t index, const game::sim::car::CarParams& params,
                    const client::audio::SoundTune& sound);
    void refresh_row(kelvane_ui::UserInterface& ui, const RowWidgets& row,
                     const game::sim::car::CarParams& params, const client::audio::SoundTune& sound);
    void refresh_header(kelvane_ui::UserInterface& ui, const game::sim::car::CarParams& params,
                        const client::audio::SoundTune& sound);
    // Scrolls the rows by whole rows (positive: further down the list).
    void scroll(kelvane_ui::UserInterface& ui, int rows_down);
    // Writes the text of one of the panel's widgets (the header, a row's
    // name or value): own text only (common/own_text.hpp).
    static void write_text(kelvane_ui::UserInterface& ui, kelvane_ui::WidgetHandle widget,
                           const common::OwnText& text);
    // Adds one of the panel's buttons (a group, stock, close, a row's reset)
    // under `parent`, its label own text only, as the rows' texts are.
    static kelvane_ui::WidgetHandle add_button(kelvane_ui::UserInterface& ui, kelvane_ui::Widget base,
                                               kelvane_ui::FontResource font, float size,
                                               const common::OwnText& label, kelvane_ui::WidgetHandle parent);

    // Carries out a message of the panel's widgets while it is shown.
    PanelAnswer take(kelvane_ui::UserInterface& ui, const kelvane_ui::UiMessage& message,
                     game::sim::car::CarParams& params, client::audio::SoundTune& sound);

private:
    void place_rows(kelvane_ui::UserInterface& ui);
};

}  // namespace client::settings::tune_panel
