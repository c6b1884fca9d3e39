#include "client/input/menu/finish_keys.hpp"

#include <algorithm>
#include <variant>

#include "client/content/campaign.hpp"
#include "client/menu/text.hpp"

namespace client::input::menu::finish_keys {

namespace {

namespace fm = ::client::menu::finish_menu;
using game::wire::likes::Vote;

// The thumbs row's thumbs and the rating row's arrows stand from this column
// on, after the two-character cursor and the 18-character label.
constexpr std::uint32_t PICKS_AT = 20;
// The advance of one character of the HUD's 28-pixel mono face at scale 1.
constexpr float CHARACTER_PX = 28.0f * 0.60205078125f;

bool on_thumbs(const FinishMenu& menu) {
    return std::holds_alternative<fm::row::Thumbs>(menu.rows.at(menu.selected));
}

bool on_rating(const FinishMenu& menu) {
    return std::holds_alternative<fm::row::Difficulty>(menu.rows.at(menu.selected));
}

FinishChoice rate(FinishMenu& menu) {
    menu.your_tier_vote = menu.tier;
    return fm::choice::RateDifficulty{menu.tier};
}

bool replay_menu(const FinishMenu& menu) {
    return std::ranges::any_of(menu.rows, [](const fm::FinishRow& r) {
        const auto* c = std::get_if<fm::row::Choice>(&r);
        return c != nullptr && std::holds_alternative<fm::choice::WatchAgain>(c->choice);
    });
}

}  // namespace

std::optional<FinishChoice> key(FinishMenu& menu, MenuKey key, double now) {
    if (now - static_cast<double>(menu.opened_at) < static_cast<double>(SETTLE_S)) return std::nullopt;
    const auto rows = static_cast<std::uint32_t>(menu.rows.size());
    switch (key) {
        case MenuKey::Up:
            menu.selected = (menu.selected + rows - 1) % rows;
            return std::nullopt;
        case MenuKey::Down:
            menu.selected = (menu.selected + 1) % rows;
            return std::nullopt;
        case MenuKey::Left:
        case MenuKey::Right:
            if (on_thumbs(menu)) {
                menu.thumb = key == MenuKey::Left ? Vote::Up : Vote::Down;
                return std::nullopt;
            }
            if (on_rating(menu)) {
                menu.tier = key == MenuKey::Left ? (menu.tier == 0 ? 0 : menu.tier - 1)
                                                 : std::min(menu.tier + 1, TOP_TIER);
                return rate(menu);
            }
            return std::nullopt;
        case MenuKey::Enter:
            if (on_thumbs(menu)) {
                // A second press on the thumb already given takes it back.
                menu.vote = menu.vote == menu.thumb ? std::nullopt : std::optional(menu.thumb);
                return fm::choice::Vote{menu.vote};
            }
            if (on_rating(menu)) return rate(menu);
            return std::get<fm::row::Choice>(menu.rows[menu.selected]).choice;
        case MenuKey::Escape:
        case MenuKey::Backspace:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> column_at(float x, float left, float hud_scale) {
    const float column = (x - left) / (CHARACTER_PX * hud_scale);
    if (!(column >= 0.0f)) return std::nullopt;
    return static_cast<std::uint32_t>(std::min(column, 4294967295.0f));
}

bool point(FinishMenu& menu, std::uint32_t line, std::optional<std::uint32_t> column, bool pressed) {
    // A replay's menu opens with its heading and a blank line.
    if (replay_menu(menu)) {
        if (line < 2) return false;
        line -= 2;
    }
    if (line >= menu.rows.size()) return false;
    menu.selected = line;
    if (!pressed) return false;
    const fm::FinishRow& row = menu.rows[line];
    if (std::holds_alternative<fm::row::Choice>(row)) return true;
    if (!column || *column < PICKS_AT) return false;
    const std::uint32_t c = *column;
    if (std::holds_alternative<fm::row::Thumbs>(row)) {
        if (c <= PICKS_AT + 3) {
            menu.thumb = Vote::Up;
            return true;
        }
        if (c >= PICKS_AT + 6 && c <= PICKS_AT + 9) {
            menu.thumb = Vote::Down;
            return true;
        }
        return false;
    }
    // "< easy >": the arrows step the tier, the name votes it.
    const auto n =
        static_cast<std::uint32_t>(::client::menu::char_count(content::campaign::tier_name(menu.tier)));
    const std::uint32_t before = menu.tier;
    if (c == PICKS_AT) {
        menu.tier = menu.tier == 0 ? 0 : menu.tier - 1;
        return menu.tier != before;
    }
    if (c == n + PICKS_AT + 3) {
        menu.tier = std::min(menu.tier + 1, TOP_TIER);
        return menu.tier != before;
    }
    return c >= PICKS_AT + 2 && c <= n + PICKS_AT + 1;
}

}  // namespace client::input::menu::finish_keys
