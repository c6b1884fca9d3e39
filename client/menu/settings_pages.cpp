#include "client/menu/settings_pages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/menu/campaign_pages.hpp"
#include "client/menu/text.hpp"

#include "common/words.hpp"

namespace client::menu {

using common::OwnText;
using common::ShownText;

namespace settings_pages_detail {

constexpr OwnText WHEEL_SETUP_HELP =
    "Binds your wheel, pedals and paddles one at a time. Turn or press each one when asked.";

OwnText description(const SettingItem& item) {
    const auto* open = std::get_if<item::Open>(&item);
    return open == nullptr ? OwnText() : screen_info(open->screen).subtitle;
}

// The screen's title; a car section's and a decal's name what they show.
OwnText group_title(const Menu& menu) {
    if (menu.screen == Screen::CarSection) return "CAR: " + section_name(menu.car_section).ascii_upper();
    if (menu.screen == Screen::Decal) return OwnText::format("CAR: DECAL {}", menu.decal + 1);
    return screen_info(menu.screen).title;
}

// The help a row shows when selected: a preference's help, the wheel
// setup's line, or none.
OwnText help_of(const SettingItem& item) {
    if (const auto* value = std::get_if<item::Value>(&item)) return settings::Pref::help(value->pref);
    if (const auto* open = std::get_if<item::Open>(&item); open && open->screen == Screen::WheelSetup)
        return WHEEL_SETUP_HELP;
    return "";
}

bool typed_into(const Menu& menu, const SettingItem& item) {
    const auto* value = std::get_if<item::Value>(&item);
    return menu.typing && value != nullptr && value->pref == menu.typing_pref;
}

// What the player types shows as its cut.
OwnText typed_row(const Menu& menu) {
    const OwnText name = settings::Pref::name(menu.typing_pref).padded_right(24);
    if (std::holds_alternative<settings::Color>(menu.typing_number))
        return OwnText::format("{} #{}_______", name, ShownText::cut(*menu.typing));
    const auto& number = std::get<settings::prefs::TypedNumber>(menu.typing_number);
    return OwnText::format("{} {}_ {}", name, ShownText::cut(*menu.typing), ShownText::cut(number.unit))
        .trimmed_end();
}

}  // namespace settings_pages_detail

Page settings_page(const Menu& menu, const MenuEnv& env) {
    using namespace settings_pages_detail;
    Page page;
    page.title(screen_info(Screen::Settings).title);
    page.plain("Your settings are saved to your account and follow you to any computer.");
    page.plain("Window size, fullscreen, vsync and frame cap are saved on this computer only.");
    page.open_blank();
    const std::vector<SettingRow> items = menu.setting_items(env.account);
    std::size_t widest = 0;
    for (const SettingRow& row : items) widest = std::max(widest, char_count(row.text));
    const std::size_t w = widest + 3;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool open = std::holds_alternative<item::Open>(items[i].item);
        const bool after_open = i == 0 || std::holds_alternative<item::Open>(items[i - 1].item);
        if (std::holds_alternative<item::Back>(items[i].item) || (!open && after_open)) page.open_blank();
        page.row(i == menu.settings_cursor, (items[i].text.padded_right(w) + description(items[i].item)).trimmed_end());
    }
    Menu::settings_note(page, env.settings_note);
    return std::move(page).hints(env.gamepad ? OwnText("Up/Down move, A open, B back")
                                             : OwnText("Up/Down move, Enter open, Escape back"));
}

OwnText typing_hint(const Menu& menu) {
    using namespace settings_pages_detail;
    // The name's lower case, and the typed number's own example and unit.
    const ShownText name = ShownText::cut(common::ascii_lower(settings::Pref::name(menu.typing_pref)));
    if (std::holds_alternative<settings::Color>(menu.typing_number))
        return OwnText::format("Type a color code for {}, like d02880. Enter saves it, Escape cancels.", name);
    const auto& number = std::get<settings::prefs::TypedNumber>(menu.typing_number);
    const ShownText example = ShownText::cut(settings::prefs::TypedNumber::text(number.value, number.permille));
    const ShownText unit = ShownText::cut(number.unit);
    if (number.unit.empty())
        return OwnText::format("Type the {}, like {}. Enter saves it, Escape cancels.", name, example);
    if (number.permille)
        return OwnText::format("Type the {} in {}, like -19.1. Enter saves it, Escape cancels.", name, unit);
    return OwnText::format("Type the {} in {}, like {}. Enter saves it, Escape cancels.", name, unit, example);
}

Page group_page(Menu& menu, const MenuEnv& env) {
    using namespace settings_pages_detail;
    const std::vector<SettingRow> items = menu.group_items(menu.screen, env);
    const std::size_t k = std::min(menu.group_cursor, items.size() - 1);
    const OwnText hint = menu.typing ? typing_hint(menu) : OwnText();
    const OwnText shown = menu.typing ? hint : help_of(items[k].item);

    Page page;
    page.title(group_title(menu));
    page.open_blank();
    const std::size_t rows = env.list_rows(20);
    const ListWindow window =
        list_window_begin(page, items.size(), menu.group_cursor, menu.group_scroll, rows, "settings");
    for (std::size_t i = window.first; i < window.first + window.count; ++i) {
        if (std::holds_alternative<item::Back>(items[i].item) && i != window.first) page.open_blank();
        page.row(i == k, typed_into(menu, items[i].item) ? typed_row(menu) : items[i].text);
    }
    list_window_end(page, items.size(), window, rows, "settings");

    std::vector<OwnText> helps;
    helps.reserve(items.size() + 1);
    for (const SettingRow& row : items) helps.push_back(help_of(row.item));
    if (menu.typing) helps.push_back(hint);
    help_area(page, helps, shown);
    if (menu.screen == Screen::Wheel) wheel_readout(page, env);
    Menu::settings_note(page, env.settings_note);
    return std::move(page).hints(env.gamepad
                                     ? OwnText("Up/Down move, Left/Right change, B back")
                                     : OwnText("Up/Down move, Left/Right change, Enter types a color, Escape back"));
}

Page wheel_setup_page(const Menu& menu, const MenuEnv& env) {
    Page page;
    page.title(screen_info(Screen::WheelSetup).title);
    const auto& steps = wheel_steps();
    if (menu.wheel_step >= WHEEL_STEPS) {
        page.plain("Your wheel is set up. Change any control later on the Controls screen.");
        page.plain("Full lock at, on the wheel's page, sets how far you turn for full lock.");
    } else {
        page.plain(OwnText::format("Step {} of {}. {}", menu.wheel_step + 1, WHEEL_STEPS,
                                   steps[menu.wheel_step].prompt));
        page.plain(env.gamepad ? OwnText("Start skips a control your wheel does not have.")
                               : OwnText("Backspace skips a control your wheel does not have."));
    }
    page.open_blank();
    for (std::size_t s = 0; s < WHEEL_STEPS; ++s) {
        // A bound control's name is the settings file's: its cut.
        const OwnText bound = s == menu.wheel_step ? OwnText("waiting")
                                                   : OwnText(ShownText::cut(env.settings.slot_label(steps[s].action, 3)));
        page.row(s == menu.wheel_step, menu::action_label(steps[s].action).padded_right(24) + " " + bound);
    }
    wheel_readout(page, env);
    if (menu.capture)
        return std::move(page).hints(env.gamepad ? OwnText("Start skips") : OwnText("Backspace skips, Escape stops"));
    return std::move(page).hints(env.gamepad ? OwnText("B back") : OwnText("Enter or Escape back"));
}

Page controls_page(Menu& menu, const MenuEnv& env) {
    const std::vector<SettingRow> items = menu.control_items(env.settings);
    const std::size_t k = std::min(menu.group_cursor, items.size() - 1);
    Page page;
    page.title(screen_info(Screen::Controls).title);
    if (!menu.capture) {
        page.plain("Each key or button does one thing. Giving it a new job takes it off its old one.");
    } else if (menu.capture->second == 2) {
        page.plain("Press a button, or move a stick or trigger. Start or Escape cancels.");
    } else if (menu.capture->second == 3) {
        page.plain("Turn the wheel, press a pedal, or press a button on the wheel. Start or Escape cancels.");
    } else {
        page.plain("Press the new key. Escape cancels.");
    }
    page.plain("In menus a gamepad always works the same: D-pad or left stick moves, A picks,");
    page.plain("X clears, B goes back. Start always opens the menu.");
    page.plain("A racing wheel is set up step by step in Settings, Driving, Racing wheel.");
    page.open_blank();

    const std::array<std::size_t, 4> widths = Menu::control_widths(env.settings);
    static const std::array<OwnText, 4> names = {"key", "second key", "gamepad", "wheel"};
    OwnText header = "  " + OwnText::spaces(action_label_width()) + " ";
    for (std::size_t c = 0; c < 4; ++c) header += " " + names[c].padded_right(std::max<std::size_t>(widths[c], 1) - 1);
    page.note(header.trimmed_end());

    const std::size_t rows = env.list_rows(18);
    const ListWindow window =
        list_window_begin(page, items.size(), menu.group_cursor, menu.controls_scroll, rows, "actions");
    for (std::size_t i = window.first; i < window.first + window.count; ++i) {
        const bool bind = std::holds_alternative<item::Bind>(items[i].item);
        const bool after_bind = i > 0 && std::holds_alternative<item::Bind>(items[i - 1].item);
        if (i != window.first && (std::holds_alternative<item::Back>(items[i].item) || (after_bind && !bind)))
            page.open_blank();
        page.row(i == k, items[i].text);
    }
    list_window_end(page, items.size(), window, rows, "actions");
    return std::move(page).hints(
        env.gamepad ? OwnText("Up/Down move, Left/Right pick a slot, A binds, X clears, B back")
                    : OwnText("Up/Down move, Left/Right pick a slot, Enter binds, Backspace clears, Escape back"));
}

}  // namespace client::menu
