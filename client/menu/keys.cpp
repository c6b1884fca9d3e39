#include <algorithm>

#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/text.hpp"
#include "common/panic.hpp"
#include "common/utf8.hpp"

namespace client::menu {

bool move_cursor(MenuKey key, std::size_t& cursor, std::size_t n) {
    if (key == MenuKey::Up) {
        cursor = cursor_up(cursor, n);
        return true;
    }
    if (key == MenuKey::Down) {
        cursor = cursor_down(cursor, n);
        return true;
    }
    return false;
}

namespace keys_detail {

content::Medal medal_of_place(std::size_t i) {
    return static_cast<content::Medal>(content::author_medal - i);
}

bool has_medal(const content::Progress& progress, const content::CampaignMap& map) {
    return progress.medal(map) != content::no_medal;
}

using common::append_utf8;

// Letters and digits of any script from U+00AA on: the characters a name's
// search key keeps.
bool alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c < 0xAA || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    std::string one;
    append_utf8(one, c);
    return !content::map_names::key(one).empty();
}

}  // namespace keys_detail

std::string_view screen_name(Screen screen) {
    return screen_info(screen).name;
}

std::string_view key_name(MenuKey key) {
    static constexpr std::string_view names[] = {"Up",    "Down",   "Left",     "Right",
                                                 "Enter", "Escape", "Backspace"};
    return names[static_cast<std::size_t>(key)];
}

std::string_view action_name(const MenuAction& action) {
    static constexpr std::string_view names[] = {
        "Nothing",       "Resume",       "ClearNotice",    "Drive",           "WatchPlace",   "RacePlace",
        "RaceMedal",     "WatchMedal",   "Vote",           "TierVote",        "JoinRoom",     "ChangeTeam",
        "LeaveRoom",     "StepPref",     "SetColour",      "SetNumber",       "EditDecal",    "BindKey",
        "ClearBinding",  "BindPad",      "ResetBinds",     "AskRandomizeCar", "RandomizeCar", "ResetAll",
        "SignIn",        "CancelSignIn", "CopySignInLink", "OpenSignInPage",  "TryAgain",     "SignOut",
        "TakeUpdateRow", "Quit"};
    static_assert(std::size(names) == std::variant_size_v<MenuAction>);
    return names[action.index()];
}

std::size_t Menu::track_rows(const neighbours::AccountStatus& account, std::size_t board) {
    return board + 6 + (std::holds_alternative<neighbours::SignedIn>(account) ? 2 : 0);
}

std::vector<std::uint32_t> Menu::selected_cup() const {
    const auto cups = content::campaign::cups_now();
    return (*cups)[std::min(campaign_cursor, cups->size() - 1)].tracks;
}

std::uint32_t Menu::selected_campaign() const {
    // Read in place: the menu asks every step while no backdrop shows.
    const auto cups = content::campaign::cups_now();
    const auto& tracks = (*cups)[std::min(campaign_cursor, cups->size() - 1)].tracks;
    return tracks[std::min(cup_cursor, tracks.size() - 1)];
}

std::vector<std::uint32_t> Menu::search_results(std::string_view text) {
    return content::campaign::search(text);
}

void Menu::open_track(std::uint32_t track) {
    const auto cups = content::campaign::cups_now();
    for (std::size_t c = 0; c < cups->size(); ++c) {
        const auto& tracks = (*cups)[c].tracks;
        const auto it = std::find(tracks.begin(), tracks.end(), track);
        if (it == tracks.end()) continue;
        campaign_cursor = c;
        cup_cursor = static_cast<std::size_t>(it - tracks.begin());
        track_cursor = 0;
        screen = Screen::Track;
        search.clear();
        search_cursor = 0;
        return;
    }
}

void Menu::open_campaign(const content::Progress& progress) {
    if (!campaign_opened) {
        const auto cups = content::campaign::cups_now();
        const auto& maps = content::campaign::maps();
        campaign_cursor = 0;
        for (std::size_t c = 0; c < cups->size(); ++c) {
            const auto& tracks = (*cups)[c].tracks;
            if (std::any_of(tracks.begin(), tracks.end(),
                            [&](std::uint32_t t) { return !keys_detail::has_medal(progress, maps[t]); })) {
                campaign_cursor = c;
                break;
            }
        }
        campaign_opened = true;
    }
    screen = Screen::Campaign;
}

std::uint32_t Menu::tier_pick_for(const MenuEnv& env) const {
    const content::CampaignMap& map = content::campaign::maps()[selected_campaign()];
    if (tier_pick_track && *tier_pick_track == map.id) return tier_pick;
    if (const auto mine = env.votes.my_tier(map.id)) return *mine;
    const auto fallback = content::campaign::tier_of(map.difficulty);
    if (!fallback) common::panic("a campaign track has a tier");
    return env.votes.tier(map.id, *fallback);
}

MenuAction Menu::on_key(MenuKey key, const MenuEnv& env) {
    switch (screen) {
        case Screen::Root:
            return root_key(key, env);
        case Screen::Campaign:
            return campaign_key(key, env);
        case Screen::Cup:
            return cup_key(key);
        case Screen::Track:
            return track_key(key, env);
        case Screen::Ghosts:
            return ghosts_key(key, env);
        case Screen::Settings:
            return settings_key(key, env);
        case Screen::WheelSetup:
            return wheel_setup_key(key);
        case Screen::Controls:
            return controls_key(key, env);
        default:
            return group_key(key, env);
    }
}

MenuAction Menu::root_key(MenuKey key, const MenuEnv& env) {
    const std::vector<RootRow> rows = root_items(env);
    const std::size_t n = rows.size();
    if (root_cursor >= n) root_cursor = 0;
    if (move_cursor(key, root_cursor, n)) return act::Nothing{};
    if (key == MenuKey::Escape) return env.racing ? MenuAction(act::Resume{}) : MenuAction(act::Nothing{});
    if (key != MenuKey::Enter) return act::Nothing{};
    return std::visit(
        [&](const auto& p) -> MenuAction {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, pick::Resume>) {
                return act::Resume{};
            } else if constexpr (std::is_same_v<P, pick::LeaveRoom>) {
                return act::LeaveRoom{};
            } else if constexpr (std::is_same_v<P, pick::Update>) {
                if (env.update && env.update->takes) return act::TakeUpdateRow{};
                return act::Nothing{};
            } else if constexpr (std::is_same_v<P, pick::SignIn>) {
                return act::SignIn{};
            } else if constexpr (std::is_same_v<P, pick::CancelSignIn>) {
                return act::CancelSignIn{};
            } else if constexpr (std::is_same_v<P, pick::CopyLink>) {
                return act::CopySignInLink{};
            } else if constexpr (std::is_same_v<P, pick::OpenLinkAgain>) {
                return act::OpenSignInPage{};
            } else if constexpr (std::is_same_v<P, pick::TryAgain>) {
                return act::TryAgain{};
            } else if constexpr (std::is_same_v<P, pick::Campaign>) {
                open_campaign(env.progress);
                return act::Nothing{};
            } else if constexpr (std::is_same_v<P, pick::Room>) {
                message.reset();
                return act::JoinRoom{p.kind};
            } else if constexpr (std::is_same_v<P, pick::RejoinMatch>) {
                message.reset();
                return act::JoinRoom{RoomKind::RankedQueue};
            } else if constexpr (std::is_same_v<P, pick::ChangeTeam>) {
                return act::ChangeTeam{};
            } else if constexpr (std::is_same_v<P, pick::RateTrack>) {
                open_track(p.track);
                track_cursor = track_rows(env.account, env.board.size()) - 2;
                return act::Nothing{};
            } else if constexpr (std::is_same_v<P, pick::Settings>) {
                screen = Screen::Settings;
                return act::Nothing{};
            } else if constexpr (std::is_same_v<P, pick::Controls>) {
                screen = Screen::Controls;
                return_screen = Screen::Root;
                group_cursor = 0;
                controls_column = 0;
                capture.reset();
                return act::Nothing{};
            } else {
                return act::Quit{};
            }
        },
        rows[root_cursor].pick);
}

MenuAction Menu::campaign_key(MenuKey key, const MenuEnv& env) {
    if (!search.empty()) {
        const auto results = search_results(search);
        const std::size_t n = results.size();
        switch (key) {
            case MenuKey::Up:
            case MenuKey::Down:
                if (n > 0) move_cursor(key, search_cursor, n);
                break;
            case MenuKey::Right:
            case MenuKey::Enter:
                if (n > 0) open_track(results[std::min(search_cursor, n - 1)]);
                break;
            case MenuKey::Escape:
                search.clear();
                search_cursor = 0;
                break;
            case MenuKey::Backspace:
                pop_char(search);
                search_cursor = 0;
                break;
            case MenuKey::Left:
                break;
        }
        return act::Nothing{};
    }
    const auto cups = content::campaign::cups_now();
    const std::size_t c = cups->size();
    switch (key) {
        case MenuKey::Up:
        case MenuKey::Down:
            move_cursor(key, campaign_cursor, c);
            break;
        case MenuKey::Left:
        case MenuKey::Right: {
            const std::uint32_t t = (*cups)[std::min(campaign_cursor, c - 1)].tier;
            const std::uint32_t wanted = key == MenuKey::Left ? (t + 4) % 5 : (t + 1) % 5;
            campaign_cursor = 0;
            for (std::size_t i = 0; i < c; ++i) {
                if ((*cups)[i].tier == wanted) {
                    campaign_cursor = i;
                    break;
                }
            }
            break;
        }
        case MenuKey::Enter: {
            const auto& tracks = (*cups)[std::min(campaign_cursor, c - 1)].tracks;
            const auto& maps = content::campaign::maps();
            cup_cursor = 0;
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                if (!keys_detail::has_medal(env.progress, maps[tracks[i]])) {
                    cup_cursor = i;
                    break;
                }
            }
            screen = Screen::Cup;
            break;
        }
        case MenuKey::Escape:
            screen = *screen_info(screen).parent;
            return act::ClearNotice{};
        case MenuKey::Backspace:
            break;
    }
    return act::Nothing{};
}

MenuAction Menu::cup_key(MenuKey key) {
    switch (key) {
        case MenuKey::Up:
        case MenuKey::Down:
            move_cursor(key, cup_cursor, selected_cup().size());
            break;
        case MenuKey::Right:
        case MenuKey::Enter:
            track_cursor = 0;
            screen = Screen::Track;
            break;
        case MenuKey::Escape:
            screen = *screen_info(screen).parent;
            search.clear();
            break;
        default:
            break;
    }
    return act::Nothing{};
}

MenuAction Menu::track_key(MenuKey key, const MenuEnv& env) {
    const std::uint32_t track = selected_campaign();
    const std::size_t b = env.board.size();
    const std::size_t h = track_rows(env.account, b);
    const std::size_t u = std::min(track_cursor, h - 1);
    const bool signed_in = env.signed_in();
    const bool on_thumbs = signed_in && u == h - 2;
    const bool on_tier = signed_in && track_cursor >= h - 1;
    auto pick_tier = [&](std::uint32_t tier) -> MenuAction {
        tier_pick_track = content::campaign::maps()[track].id;
        tier_pick = tier;
        return act::TierVote{track, tier};
    };
    switch (key) {
        case MenuKey::Up:
        case MenuKey::Down:
            move_cursor(key, track_cursor, h);
            return act::Nothing{};
        case MenuKey::Left:
            if (on_thumbs) {
                thumb_pick = game::wire::likes::Vote::Up;
                return act::Nothing{};
            }
            if (on_tier) {
                const std::uint32_t p = tier_pick_for(env);
                return pick_tier(p == 0 ? 0 : p - 1);
            }
            screen = Screen::Cup;
            search.clear();
            return act::Nothing{};
        case MenuKey::Right:
            if (on_thumbs) {
                thumb_pick = game::wire::likes::Vote::Down;
                return act::Nothing{};
            }
            if (on_tier) return pick_tier(std::min<std::uint32_t>(tier_pick_for(env), 3) + 1);
            return act::Nothing{};
        case MenuKey::Enter: {
            if (on_thumbs) {
                std::optional<game::wire::likes::Vote> vote = thumb_pick;
                if (env.votes.my_thumbs) {
                    const auto it = env.votes.my_thumbs->find(content::campaign::maps()[track].id);
                    if (it != env.votes.my_thumbs->end() && thumb_pick && it->second == *thumb_pick)
                        vote.reset();
                }
                return act::Vote{track, vote};
            }
            if (on_tier) return act::TierVote{track, tier_pick_for(env)};
            if (u == 0) return act::Drive{track};
            if (u == 1) {
                ghost_cursor = 0;
                screen = Screen::Ghosts;
                return act::Nothing{};
            }
            if (u < b + 2) return act::WatchPlace{track, env.board[u - 2].place};
            if (u < b + 6) return act::WatchMedal{track, keys_detail::medal_of_place(u - b - 2)};
            return act::Nothing{};
        }
        case MenuKey::Escape:
            screen = *screen_info(screen).parent;
            search.clear();
            return act::Nothing{};
        case MenuKey::Backspace:
            return act::Nothing{};
    }
    return act::Nothing{};
}

MenuAction Menu::ghosts_key(MenuKey key, const MenuEnv& env) {
    const std::size_t b = env.board.size();
    const std::size_t u = std::min(ghost_cursor, b + 3);
    switch (key) {
        case MenuKey::Up:
        case MenuKey::Down:
            move_cursor(key, ghost_cursor, b + 4);
            break;
        case MenuKey::Enter: {
            const std::uint32_t track = selected_campaign();
            if (u < 4) return act::RaceMedal{track, keys_detail::medal_of_place(u)};
            return act::RacePlace{track, env.board[u - 4].place};
        }
        case MenuKey::Left:
        case MenuKey::Escape:
            screen = *screen_info(screen).parent;
            break;
        default:
            break;
    }
    return act::Nothing{};
}

bool Menu::search_char(char32_t c) {
    if (screen != Screen::Campaign && screen != Screen::Cup) return false;
    const bool taken = keys_detail::alphanumeric(c) || (c == U' ' && !search.empty());
    if (!taken) return false;
    keys_detail::append_utf8(search, c);
    screen = Screen::Campaign;
    search_cursor = 0;
    return true;
}

bool Menu::point(const MenuEnv& env, std::size_t line) {
    if (screen == Screen::WheelSetup) return false;
    const Page built = page(env);
    const auto it = std::find(built.rows.begin(), built.rows.end(), line);
    if (it == built.rows.end()) return false;
    const std::size_t index = static_cast<std::size_t>(it - built.rows.begin()) + built.first_item;
    switch (screen) {
        case Screen::Root:
            root_cursor = index;
            break;
        case Screen::Campaign:
            (search.empty() ? campaign_cursor : search_cursor) = index;
            break;
        case Screen::Cup:
            cup_cursor = index;
            break;
        case Screen::Track:
            track_cursor = index;
            break;
        case Screen::Ghosts:
            ghost_cursor = index;
            break;
        case Screen::Settings:
            settings_cursor = index;
            break;
        default:
            group_cursor = index;
            break;
    }
    return true;
}

}  // namespace client::menu
