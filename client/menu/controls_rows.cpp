// The controls screen's rows and keys: every bindable action with its two
// keys, its gamepad control and its wheel control in columns, the capture of
// a keyboard key; the wheel setup's steps and the live wheel reading.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/menu/menu.hpp"
#include "client/menu/text.hpp"
#include "common/numeric.hpp"

namespace client::menu {

namespace controls_rows_detail {

using common::OwnText;
using settings::Action;

constexpr std::array<std::string_view, 4> HEADINGS = {"key", "second key", "gamepad", "wheel"};

OwnText prompt_of(std::size_t column) {
    return column < 2 ? OwnText("press a key") : OwnText("press a control");
}

// A value as a whole percentage, halves away from zero; not a number is 0.
std::int64_t percent(float value) {
    return common::saturating_cast<std::int64_t>(std::round(static_cast<double>(value) * 100.0));
}

std::int64_t cells(float value, float low, float high, double count) {
    const float held = std::isnan(value) ? 0.0F : std::clamp(value, low, high);
    return common::saturating_cast<std::int64_t>(std::round(static_cast<double>(held) * count));
}

}  // namespace controls_rows_detail

const std::array<WheelStep, WHEEL_STEPS>& wheel_steps() {
    using settings::Action;
    static const std::array<WheelStep, WHEEL_STEPS> steps{{
        {Action::SteerRight, "Turn the wheel to the right."},
        {Action::Throttle, "Press the throttle pedal."},
        {Action::Brake, "Press the brake pedal."},
        {Action::Clutch, "Press the clutch pedal."},
        {Action::ShiftUp, "Pull the shift up paddle."},
        {Action::ShiftDown, "Pull the shift down paddle."},
        {Action::Handbrake, "Pull the handbrake lever, or press the button you want for the handbrake."},
        {Action::Respawn, "Press the button you want for respawning."},
        {Action::Restart, "Press the button you want for restarting the run."},
        {Action::Camera, "Press the button you want for the next camera."},
    }};
    return steps;
}

const common::OwnText& action_label(settings::Action action) {
    return settings::action_label(action);
}

std::vector<settings::Action> Menu::bound_actions() {
    std::vector<settings::Action> out;
    for (const settings::Action a : settings::all_actions())
        if (a != settings::Action::TunePanel) out.push_back(a);
    return out;
}

std::size_t action_label_width() {
    std::size_t widest = 0;
    for (const settings::Action a : Menu::bound_actions())
        widest = std::max(widest, char_count(menu::action_label(a)));
    return widest;
}

std::array<std::size_t, 4> Menu::control_widths(const settings::GameSettings& settings) {
    using namespace controls_rows_detail;
    std::array<std::size_t, 4> widths{};
    const std::vector<settings::Action> actions = bound_actions();
    for (std::size_t column = 0; column < 4; ++column) {
        std::size_t w = std::max(char_count(prompt_of(column)), char_count(HEADINGS[column]));
        for (const settings::Action a : actions) w = std::max(w, char_count(settings.slot_label(a, column)));
        widths[column] = w + 2;
    }
    return widths;
}

std::vector<SettingRow> Menu::control_items(const settings::GameSettings& settings) const {
    using namespace controls_rows_detail;
    const std::array<std::size_t, 4> widths = control_widths(settings);
    const std::size_t label_width = action_label_width();
    const std::vector<settings::Action> actions = bound_actions();
    std::vector<SettingRow> rows;
    rows.reserve(actions.size() + 2);
    for (std::size_t r = 0; r < actions.size(); ++r) {
        const settings::Action a = actions[r];
        OwnText text = menu::action_label(a).padded_right(label_width) + " ";
        for (std::size_t column = 0; column < 4; ++column) {
            const bool capturing = capture && capture->first == a && capture->second == column;
            // A bound control's name is the settings file's: its cut.
            const OwnText cell =
                capturing ? prompt_of(column) : OwnText(common::ShownText::cut(settings.slot_label(a, column)));
            const bool selected = r == group_cursor && column == controls_column;
            text += (selected ? "[" + cell + "]" : " " + cell + " ").padded_right(widths[column]);
        }
        rows.push_back({text.trimmed_end(), item::Bind{a}});
    }
    rows.push_back({reset_armed ? OwnText("Reset all keys and buttons   press again to confirm")
                                : OwnText("Reset all keys and buttons"),
                    item::ResetBinds{}});
    rows.push_back({"Back", item::Back{}});
    return rows;
}

MenuAction Menu::bind_key(std::string_view key) {
    if (!capture || capture->second > 1) return act::Nothing{};
    const auto [action, slot] = *capture;
    capture.reset();
    return act::BindKey{std::string(key), slot, action};
}

MenuAction Menu::controls_key(MenuKey key, const MenuEnv& env) {
    using namespace controls_rows_detail;
    if (capture) {
        // The capture is finished by the key or control itself; Escape only
        // gives up.
        if (key == MenuKey::Escape) capture.reset();
        return act::Nothing{};
    }
    const std::vector<SettingRow> rows = control_items(env.settings);
    const std::size_t n = rows.size();
    const SettingItem& selected = rows[std::min(group_cursor, n - 1)].item;
    const RowKey keyed = row_key(key, group_cursor, n);
    if (keyed.moved) return act::Nothing{};
    switch (key) {
        case MenuKey::Left:
            controls_column = controls_column == 0 ? 0 : std::min<std::size_t>(controls_column, 3) - 1;
            return act::Nothing{};
        case MenuKey::Right:
            controls_column = std::min<std::size_t>(controls_column + 1, 3);
            return act::Nothing{};
        case MenuKey::Escape:
            screen = return_screen;
            return act::Nothing{};
        case MenuKey::Backspace:
            if (const auto* bind = std::get_if<item::Bind>(&selected))
                return act::ClearBinding{static_cast<std::uint8_t>(std::min<std::size_t>(controls_column, 3)),
                                         bind->action};
            return act::Nothing{};
        case MenuKey::Up:
        case MenuKey::Down:  // moved the cursor above
        case MenuKey::Enter:
            break;
    }
    if (const auto* bind = std::get_if<item::Bind>(&selected)) {
        // The way back to the menu stays on the keyboard or the Start button.
        const std::size_t column = std::min<std::size_t>(controls_column, 3);
        if (bind->action == settings::Action::Menu && column >= 2) return act::Nothing{};
        capture = std::pair{bind->action, static_cast<std::uint8_t>(column)};
    } else if (std::holds_alternative<item::ResetBinds>(selected)) {
        if (keyed.armed) {
            reset_armed = false;
            return act::ResetBinds{};
        }
        reset_armed = true;
    } else if (std::holds_alternative<item::Back>(selected)) {
        screen = return_screen;
    }
    return act::Nothing{};
}

MenuAction Menu::wheel_setup_key(MenuKey key) {
    const bool done = !capture;
    if (done) {
        if (key == MenuKey::Enter || key == MenuKey::Escape) {
            screen = Screen::Wheel;
            group_cursor = 0;
        }
        return act::Nothing{};
    }
    if (key == MenuKey::Escape) {
        capture.reset();
        screen = Screen::Wheel;
        group_cursor = 0;
    } else if (key == MenuKey::Backspace) {
        ++wheel_step;
        capture.reset();
        if (wheel_step < WHEEL_STEPS) capture = std::pair{wheel_steps()[wheel_step].action, std::uint8_t{3}};
    }
    return act::Nothing{};
}

void wheel_readout(Page& page, const MenuEnv& env) {
    using namespace controls_rows_detail;
    page.heading("WHAT THE GAME READS");
    if (!env.wheel) {
        page.note("No wheel is set up and connected. Plug it in, then set it up.");
        return;
    }
    const WheelNow& wheel = *env.wheel;
    const std::int64_t n = cells(wheel.steer, -1.0F, 1.0F, 15.0);
    OwnText bar;
    for (std::int64_t p = -15; p <= 15; ++p) {
        const bool filled = (n > 0 && p >= 1 && p <= n) || (n < 0 && p >= n && p <= -1);
        bar += p == 0 ? OwnText("|") : filled ? OwnText("#") : OwnText(".");
    }
    page.note(OwnText::format("{:<10} [{}] {:>4}%", OwnText("Steering"), bar, percent(wheel.steer)));
    for (const auto& [label, value] :
         {std::pair{OwnText("Throttle"), wheel.throttle}, std::pair{OwnText("Brake"), wheel.brake},
          std::pair{OwnText("Clutch"), wheel.clutch}}) {
        const auto k = static_cast<std::size_t>(cells(value, 0.0F, 1.0F, 31.0));
        page.note(OwnText::format("{:<10} [{}{}] {:>4}%", label, OwnText::repeated("#", k),
                                  OwnText::repeated(".", 31 - k), percent(value)));
    }
}

}  // namespace client::menu
