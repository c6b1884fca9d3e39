// The keys of the settings root and of the settings groups: moving, stepping
// a preference, typing into a row, opening a deeper screen and going back,
// the two-press resets and the car randomiser's question.
#include <fmt/format.h>

#include "client/menu/menu.hpp"
#include "common/panic.hpp"

namespace client::menu {

Menu::RowKey Menu::row_key(MenuKey key, std::size_t& cursor, std::size_t n) {
    const RowKey keyed{.armed = reset_armed, .moved = move_cursor(key, cursor, n)};
    if (key != MenuKey::Enter) reset_armed = false;
    return keyed;
}

MenuAction Menu::settings_key(MenuKey key, const MenuEnv& env) {
    const std::vector<SettingRow> rows = setting_items(env.account);
    const std::size_t n = rows.size();
    const std::size_t k = std::min(settings_cursor, n - 1);
    const RowKey keyed = row_key(key, settings_cursor, n);
    if (keyed.moved) return act::Nothing{};
    switch (key) {
        case MenuKey::Escape:
            screen = Screen::Root;
            return act::ClearNotice{};
        case MenuKey::Left:
        case MenuKey::Backspace:
            return act::Nothing{};
        case MenuKey::Up:
        case MenuKey::Down:  // moved the cursor above
        case MenuKey::Enter:
        case MenuKey::Right:
            break;
    }
    return std::visit(
        [&](const auto& i) -> MenuAction {
            using I = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<I, item::Open>) {
                screen = i.screen;
                return_screen = Screen::Settings;
                group_cursor = 0;
                controls_column = 0;
                capture.reset();
                return act::Nothing{};
            } else if constexpr (std::is_same_v<I, item::ResetAll>) {
                // Right cleared the flag above: only two Enters in a row reset.
                if (key == MenuKey::Enter && keyed.armed) {
                    reset_armed = false;
                    return act::ResetAll{};
                }
                reset_armed = true;
                return act::Nothing{};
            } else if constexpr (std::is_same_v<I, item::SignOut>) {
                screen = Screen::Root;
                return act::SignOut{};
            } else if constexpr (std::is_same_v<I, item::Back>) {
                screen = Screen::Root;
                return act::Nothing{};
            } else {
                common::panic(fmt::format("the settings root has no row {}", debug_text(i)));
            }
        },
        rows[k].item);
}

MenuAction Menu::group_key(MenuKey key, const MenuEnv& env) {
    if (key != MenuKey::Enter && randomize_state == 1) randomize_state = 0;
    if (typing) return typing_key(key);
    const std::vector<SettingRow> rows = group_items(screen, env);
    const std::size_t n = rows.size();
    const SettingItem& selected = rows[std::min(group_cursor, n - 1)].item;
    switch (key) {
        case MenuKey::Up:
        case MenuKey::Down:
            move_cursor(key, group_cursor, n);
            return act::Nothing{};
        case MenuKey::Left:
        case MenuKey::Right: {
            const std::int32_t delta = key == MenuKey::Left ? -1 : 1;
            if (const auto* value = std::get_if<item::Value>(&selected))
                return act::StepPref{value->pref, delta, false};
            if (const auto* open = std::get_if<item::Open>(&selected); open && key == MenuKey::Right)
                return open_from_group(*open);
            return act::Nothing{};
        }
        case MenuKey::Escape:
            back_from_group();
            return act::Nothing{};
        case MenuKey::Backspace:
            return act::Nothing{};
        case MenuKey::Enter:
            break;
    }
    return std::visit(
        [&](const auto& i) -> MenuAction {
            using I = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<I, item::Open>) {
                return open_from_group(i);
            } else if constexpr (std::is_same_v<I, item::Value>) {
                return start_typing(i.pref, env);
            } else if constexpr (std::is_same_v<I, item::Decal>) {
                return take_decal_edit(i.edit, env.settings.decals.size());
            } else if constexpr (std::is_same_v<I, item::RandomizeCar>) {
                if (randomize_state == 0) {
                    randomize_state = 1;
                    return act::AskRandomizeCar{};
                }
                randomize_state = 2;
                return act::RandomizeCar{};
            } else if constexpr (std::is_same_v<I, item::Back>) {
                back_from_group();
                return act::Nothing{};
            } else {
                return act::Nothing{};
            }
        },
        selected);
}

MenuAction Menu::start_typing(settings::Pref pref, const MenuEnv& env) {
    if (colour_pref(pref)) {
        typing.emplace();
        typing_pref = pref;
        typing_number = env.settings.colour(pref);
        return act::Nothing{};
    }
    if (const auto number = settings::prefs::typed_number(env.settings, pref)) {
        typing.emplace();
        typing_pref = pref;
        typing_number = *number;
        return act::Nothing{};
    }
    return act::StepPref{pref, 1, true};
}

// While a value is typed only Enter and Escape act; the typed value was
// applied as it was typed.
MenuAction Menu::typing_key(MenuKey key) {
    if (key == MenuKey::Enter) {
        typing.reset();
        return act::Nothing{};
    }
    if (key != MenuKey::Escape) return act::Nothing{};
    typing.reset();
    if (const auto* colour = std::get_if<settings::Color>(&typing_number))
        return act::SetColour{typing_pref, *colour};
    return act::SetNumber{typing_pref, std::get<settings::prefs::TypedNumber>(typing_number).value};
}

MenuAction Menu::open_from_group(const item::Open& target) {
    if (screen == Screen::Driving) driving_cursor = group_cursor;
    if (screen == Screen::Car) car_cursor = group_cursor;
    if (screen == Screen::Decals) decals_cursor = group_cursor;
    if (target.screen == Screen::WheelSetup) {
        screen = Screen::WheelSetup;
        wheel_step = 0;
        capture = std::pair{wheel_steps()[0].action, std::uint8_t{3}};
        return act::Nothing{};
    }
    screen = target.screen;
    car_section = target.section;
    decal = target.decal;
    group_cursor = 0;
    return act::Nothing{};
}

void Menu::back_from_group() {
    const std::optional<Screen> parent = screen_info(screen).parent;
    if (!parent) {
        screen = return_screen;
        return;
    }
    // Back on the parent's row that opened this screen.
    screen = *parent;
    if (*parent == Screen::Driving) group_cursor = driving_cursor;
    if (*parent == Screen::Car) group_cursor = car_cursor;
    if (*parent == Screen::Decals) group_cursor = decals_cursor;
}

}  // namespace client::menu
