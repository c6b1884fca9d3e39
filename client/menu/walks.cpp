#include <fmt/format.h>

#include "client/content/cups.hpp"
#include "client/menu/menu.hpp"
#include "common/panic.hpp"

namespace client::menu {

namespace walks_detail {

// A fresh menu that takes from the live one only what decides where the
// keys lead.
Menu scratch_of(const Menu& live, bool with_cup) {
    Menu scratch;
    scratch.screen = live.screen;
    scratch.return_screen = live.return_screen;
    scratch.root_cursor = live.root_cursor;
    scratch.campaign_cursor = live.campaign_cursor;
    scratch.settings_cursor = live.settings_cursor;
    scratch.group_cursor = live.group_cursor;
    scratch.campaign_opened = live.campaign_opened;
    scratch.car_section = live.car_section;
    scratch.decal = live.decal;
    if (with_cup) scratch.cup_cursor = live.cup_cursor;
    return scratch;
}

struct Walk {
    Menu menu;
    const MenuEnv& env;
    std::vector<MenuKey> keys;

    void press(MenuKey key) {
        keys.push_back(key);
        (void)menu.on_key(key, env);
    }

    void to_root() {
        // Every screen leads back to the root within a few Escapes; the bound
        // only guards against a screen that never would.
        for (int i = 0; i < 16 && menu.screen != Screen::Root; ++i) press(MenuKey::Escape);
        if (menu.screen != Screen::Root) common::panic("the menu leads back to the root");
    }

    // Down until the cursor is there; the lists wrap, so Down reaches every row.
    void down_to(std::size_t& cursor, std::size_t target, std::size_t rows) {
        for (std::size_t i = 0; i <= rows && cursor != target; ++i) press(MenuKey::Down);
    }

    void enter_expecting(Screen expected) {
        press(MenuKey::Enter);
        if (menu.screen != expected) {
            common::panic(fmt::format("a campaign walk reaches the {} screen, not {}", screen_name(expected),
                                      screen_name(menu.screen)));
        }
    }
};

// The text in quotes, with quotes and backslashes escaped.
std::string in_quotes(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// As many screens as the menu has: the most Escapes any screen needs.
constexpr std::size_t SCREENS = 20;

std::size_t root_cursor_shown(const Menu& menu, std::size_t rows) {
    return menu.root_cursor < rows ? menu.root_cursor : 0;
}

}  // namespace walks_detail

std::vector<MenuKey> Menu::keys_to_campaign(std::uint32_t track, const MenuEnv& env) const {
    using namespace walks_detail;
    const auto [cup, position] = content::campaign::cup_of(track);
    Walk walk{scratch_of(*this, false), env, {}};
    walk.to_root();
    const std::vector<RootRow> rows = root_items(env);
    std::optional<std::size_t> play;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (std::holds_alternative<pick::Campaign>(rows[i].pick)) {
            play = i;
            break;
        }
    }
    if (!play) common::panic("the root has a Play row");
    walk.menu.root_cursor = root_cursor_shown(walk.menu, rows.size());
    walk.down_to(walk.menu.root_cursor, *play, rows.size());
    walk.enter_expecting(Screen::Campaign);
    walk.down_to(walk.menu.campaign_cursor, cup, content::campaign::cups_now()->size());
    walk.enter_expecting(Screen::Cup);
    walk.down_to(walk.menu.cup_cursor, position, walk.menu.selected_cup().size());
    walk.enter_expecting(Screen::Track);
    walk.keys.push_back(MenuKey::Enter);
    return walk.keys;
}

std::vector<MenuKey> Menu::keys_to_root_row(std::string_view label, const MenuEnv& env) const {
    using namespace walks_detail;
    Walk walk{scratch_of(*this, true), env, {}};
    walk.to_root();
    const std::vector<RootRow> rows = root_items(env);
    std::optional<std::size_t> target;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].label == label) {
            target = i;
            break;
        }
    }
    if (!target) {
        std::string list;
        for (const RootRow& row : rows) {
            if (!list.empty()) list += ", ";
            list += in_quotes(row.value.empty() ? row.label : common::OwnText::format("{}   {}", row.label, row.value));
        }
        common::panic(fmt::format("the root has no row {}, only [{}]", in_quotes(label), list));
    }
    walk.menu.root_cursor = root_cursor_shown(walk.menu, rows.size());
    walk.down_to(walk.menu.root_cursor, *target, rows.size());
    walk.keys.push_back(MenuKey::Enter);
    return walk.keys;
}

std::vector<MenuKey> Menu::keys_to_settings_group(Screen group, const MenuEnv& env) const {
    using namespace walks_detail;
    Walk walk{scratch_of(*this, true), env, {}};
    const auto unreachable = [&] {
        common::panic(fmt::format("the pause menu walk cannot reach {}", screen_name(group)));
    };
    // One Escape per screen at most: a menu that never gets to its root
    // stops here rather than taking keys for ever.
    for (std::size_t i = 0; i < SCREENS && walk.menu.screen != Screen::Root; ++i) walk.press(MenuKey::Escape);
    if (walk.menu.screen != Screen::Root) unreachable();
    const std::vector<RootRow> rows = root_items(env);
    std::optional<std::size_t> settings;
    for (std::size_t i = 0; i < rows.size() && !settings; ++i)
        if (std::holds_alternative<pick::Settings>(rows[i].pick)) settings = i;
    if (!settings) common::panic("the root has a settings row");
    walk.menu.root_cursor = root_cursor_shown(walk.menu, rows.size());
    walk.down_to(walk.menu.root_cursor, *settings, rows.size());
    if (walk.menu.root_cursor != *settings) unreachable();
    walk.press(MenuKey::Enter);
    if (walk.menu.screen != Screen::Settings) unreachable();
    const std::vector<SettingRow> items = walk.menu.setting_items(env.account);
    std::optional<std::size_t> opens;
    for (std::size_t i = 0; i < items.size() && !opens; ++i)
        if (const auto* open = std::get_if<item::Open>(&items[i].item); open && open->screen == group)
            opens = i;
    if (!opens) common::panic(fmt::format("the settings have no row that opens {}", screen_name(group)));
    walk.down_to(walk.menu.settings_cursor, *opens, items.size());
    if (walk.menu.settings_cursor != *opens) unreachable();
    walk.press(MenuKey::Enter);
    if (walk.menu.screen != group) unreachable();
    return walk.keys;
}

}  // namespace client::menu
