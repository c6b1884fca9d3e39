#include "client/input/menu/menu_actions.hpp"

#include <chrono>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "client/account/token_file.hpp"
#include "client/input/menu/car_look_actions.hpp"
#include "client/input/menu/rebind.hpp"
#include "client/net/votes.hpp"
#include "client/session/ghost.hpp"
#include "client/settings/graphics_tier.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::input::menu {

namespace {

constexpr std::string_view MENU_LOG = "velarkin_client::menu";

namespace act = ::client::menu::act;

std::uint64_t wall_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    if (seconds < 0) common::panic("the clock is after 1970");
    return static_cast<std::uint64_t>(seconds);
}

const session::CampaignMap& campaign_track(const std::vector<session::CampaignMap>& maps, std::size_t index) {
    if (index >= maps.size())
        common::panic(fmt::format("the menu offers campaign track {} of {}", index, maps.size()));
    return maps[index];
}

// Calls `carry_out` with the action when it is one of `Family`.
template <class... Family, class F>
bool one_of(const MenuAction& action, F&& carry_out) {
    return std::visit(
        [&]<class A>(const A& a) {
            if constexpr ((std::is_same_v<A, Family> || ...)) {
                carry_out(a);
                return true;
            } else {
                return false;
            }
        },
        action);
}

// A track raced alone, against the board run in `place` or the recording
// of `medal` when one is given. A run the player is in is not dropped for
// another press.
void play_campaign(::client::menu::MenuRecords& menus, session::SessionRecords& records,
                   const client::session::SessionView& session, bool in_main_menu, std::size_t track,
                   std::optional<std::uint64_t> place, std::uint8_t medal, const StepsFromAbove& steps) {
    menus.menu_notice.clear();
    records.watch_replay.reset();
    records.watch_label.reset();
    if (session.exists() && !session.backdrop && !in_main_menu) return;
    records.solo.solo_ghost_place = place;
    records.solo.solo_ghost_medal = medal;
    // A watch asked for while the track was downloading is not played instead.
    records.solo.watch_medal = session::NO_MEDAL;
    steps.leave();
    steps.start_solo(track);
}

void watch_place(::client::menu::MenuRecords& menus, const session::SessionRecords& records,
                 account::AccountRecords& account_records, const act::WatchPlace& a) {
    menus.menu_notice.clear();
    const session::CampaignMap& m = campaign_track(records.campaign, a.track);
    common::log::info(MENU_LOG, "watching the replay in place {} of track {}", a.place, m.id);
    account_records.pending_watch = a.track;
    account::Account& account = account_records.account;
    if (!account.signed_in()) return;
    // A later pick replaces the download under way, which is dropped.
    account.watched_ghost.emplace(m.id, https::send("GET", account.url(board_run_path(m.id, a.place)),
                                                    account.token, "", {}, account::CALL_TIMEOUT_SECS));
}

void watch_medal(::client::menu::MenuRecords& menus, session::SessionRecords& records,
                 const act::WatchMedal& a, const StepsFromAbove& steps) {
    menus.menu_notice.clear();
    const session::CampaignMap& m = campaign_track(records.campaign, a.track);
    common::log::info(MENU_LOG, "watching the {} run of track {}", medal_word(a.medal), m.id);
    records.watch_replay.reset();
    records.watch_label.reset();
    steps.leave();
    // Nothing a race asked for earlier drives beside the watched run.
    records.solo.solo_ghost_place.reset();
    records.solo.solo_ghost_medal = session::NO_MEDAL;
    records.solo.watch_medal = a.medal;
    steps.start_solo(a.track);
}

void step_pref(settings::GameSettings& settings, session::frame::GraphicsCheck& graphics_check,
               const SettingFacts& facts, const act::StepPref& a, const StepsFromAbove& steps) {
    settle_override(settings, facts.overrides, a.pref);
    const bool wrap = a.by_enter || facts.keyboard_menu;
    // The card row steps through this machine's cards.
    if (!settings::prefs::step_pref(settings, a.pref, a.delta, wrap, facts.cards())) return;
    // A picture setting the player chose by hand ends the measuring of what
    // this computer can draw.
    if (!settings.graphics_auto) graphics_check = {};
    steps.apply_pref(a.pref);
    if (car_look_pref(a.pref)) steps.repaint_local_car();
    steps.settings_changed();
}

void copy_sign_in_link(account::AccountRecords& account_records, common::OwnText& menu_notice,
                       kelvane_impl::engine::UserInterfaceContainer& uis) {
    const auto* linking = std::get_if<account::status::Linking>(&account_records.account.status);
    if (linking == nullptr || linking->page.empty()) return;
    kelvane_ui::ClipboardOutcome outcome = kelvane_ui::clipboard_outcome::NoClipboard{};
    const auto handles = uis.handles();
    if (!handles.empty())
        if (auto* first = uis.at(handles.front())) outcome = first->ui.copy_to_clipboard(linking->page);
    if (const auto* failed = std::get_if<kelvane_ui::clipboard_outcome::Failed>(&outcome))
        common::log::warn(MENU_LOG, "could not copy the sign-in link: {}", failed->error);
    menu_notice = copy_link_notice(outcome);
}

}  // namespace

bool race_action(const MenuAction& action, ::client::menu::MenuRecords& menus,
                 session::SessionRecords& session_records, account::AccountRecords& account_records,
                 const client::session::SessionView& session, bool in_main_menu,
                 const StepsFromAbove& steps) {
    return one_of<act::Resume, act::ClearNotice, act::Drive, act::WatchPlace, act::RacePlace, act::RaceMedal,
                  act::WatchMedal>(action, [&]<class A>(const A& a) {
        const auto play = [&](std::size_t track, std::optional<std::uint64_t> place, std::uint8_t medal) {
            play_campaign(menus, session_records, session, in_main_menu, track, place, medal, steps);
        };
        if constexpr (std::is_same_v<A, act::Resume>) {
            menus.menu_notice.clear();
            // Back to the run the menu paused; without one there is
            // nothing to go back to.
            if (session.run) steps.resume();
        } else if constexpr (std::is_same_v<A, act::ClearNotice>) {
            menus.menu_notice.clear();
        } else if constexpr (std::is_same_v<A, act::Drive>) {
            play(a.track, std::nullopt, session::NO_MEDAL);
        } else if constexpr (std::is_same_v<A, act::WatchPlace>) {
            watch_place(menus, session_records, account_records, a);
        } else if constexpr (std::is_same_v<A, act::RacePlace>) {
            common::log::info(MENU_LOG, "racing the run in place {} of track {}", a.place,
                              campaign_track(session_records.campaign, a.track).id);
            play(a.track, a.place, session::NO_MEDAL);
        } else if constexpr (std::is_same_v<A, act::RaceMedal>) {
            common::log::info(MENU_LOG, "racing the {} ghost of track {}", medal_word(a.medal),
                              campaign_track(session_records.campaign, a.track).id);
            play(a.track, std::nullopt, a.medal);
        } else {
            watch_medal(menus, session_records, a, steps);
        }
    });
}

bool vote_action(const MenuAction& action, ::client::menu::neighbours::VoteData& votes,
                 account::Account& account) {
    return one_of<act::Vote, act::TierVote>(action, [&]<class A>(const A& a) {
        if constexpr (std::is_same_v<A, act::Vote>) {
            net::cast_vote(votes, account, a.track, a.vote);
        } else {
            net::cast_tier_vote(votes, account, a.track,
                                a.tier ? std::optional<std::size_t>(*a.tier) : std::nullopt);
        }
    });
}

bool room_action(const MenuAction& action, ::client::menu::MenuRecords& menus, net::RoomLink& room_link,
                 session::RoomSide* room, const StepsFromAbove& steps) {
    return one_of<act::JoinRoom, act::ChangeTeam, act::LeaveRoom>(action, [&]<class A>(const A& a) {
        if constexpr (std::is_same_v<A, act::JoinRoom>) {
            steps.leave();
            steps.menu_root();
            room_link.mode = room_mode(a.kind);
            steps.start_connect();
        } else if constexpr (std::is_same_v<A, act::ChangeTeam>) {
            if (room) room->switch_team();
            menus.menu_notice.clear();
            steps.resume();
        } else {
            steps.leave();
            steps.menu_root();
        }
    });
}

bool setting_action(const MenuAction& action, settings::GameSettings& settings,
                    session::frame::GraphicsCheck& graphics_check, const SettingFacts& facts,
                    const StepsFromAbove& steps) {
    return one_of<act::StepPref, act::SetColour, act::SetNumber, act::EditDecal>(
        action, [&]<class A>(const A& a) {
            if constexpr (std::is_same_v<A, act::StepPref>) {
                step_pref(settings, graphics_check, facts, a, steps);
            } else if constexpr (std::is_same_v<A, act::SetColour>) {
                settings.set_colour(a.pref, a.colour);
                steps.apply_pref(a.pref);
                steps.repaint_local_car();
                steps.settings_changed();
            } else if constexpr (std::is_same_v<A, act::SetNumber>) {
                // A row that takes no number stores nothing, yet is applied
                // and saved like any other.
                (void)store_typed_number(settings, a.pref, a.value);
                steps.apply_pref(a.pref);
                steps.repaint_local_car();
                steps.settings_changed();
            } else {
                if (!edit_decals(settings.decals, a.edit)) return;
                steps.repaint_local_car();
                steps.settings_changed();
            }
        });
}

bool binding_action(const MenuAction& action, settings::GameSettings& settings, common::OwnText& menu_notice,
                    const StepsFromAbove& steps) {
    return one_of<act::BindKey, act::ClearBinding, act::BindPad, act::ResetBinds>(action, [&](const auto&) {
        const auto rebound = rebind::carry_out(settings, action);
        if (rebound && rebound->changed) steps.settings_changed();
        if (rebound && rebound->notice) menu_notice = *rebound->notice;
    });
}

bool reset_action(const MenuAction& action, settings::GameSettings& settings, HeldOverrides overrides,
                  common::OwnText& menu_notice, double now, const StepsFromAbove& steps) {
    return one_of<act::AskRandomizeCar, act::RandomizeCar, act::ResetAll>(action, [&]<class A>(const A&) {
        if constexpr (std::is_same_v<A, act::AskRandomizeCar>) {
            menu_notice = ASK_RANDOMIZE_NOTICE;
        } else if constexpr (std::is_same_v<A, act::RandomizeCar>) {
            LookRandom draws(random_look_seed(now, wall_seconds()));
            randomize_look(settings, draws);
            for (const settings::Pref pref : car_look_prefs()) steps.apply_pref(pref);
            steps.apply_pref(settings::PrefTag::Flag);
            steps.repaint_local_car();
            steps.settings_changed();
            menu_notice = RANDOM_LOOK_NOTICE;
        } else {
            settings::reset_all(settings);
            drop_overrides(overrides);
            for (const settings::Pref pref : settings::Pref::all()) steps.apply_pref(pref);
            steps.repaint_local_car();
            steps.settings_changed();
            menu_notice = RESET_ALL_NOTICE;
        }
    });
}

bool sign_in_action(const MenuAction& action, account::AccountRecords& account_records,
                    ::client::menu::MenuRecords& menus, const session::BackdropSide* backdrop,
                    kelvane_impl::engine::UserInterfaceContainer& uis, const StepsFromAbove& steps) {
    account::Account& account = account_records.account;
    return one_of<act::SignIn, act::CancelSignIn, act::CopySignInLink, act::OpenSignInPage, act::TryAgain,
                  act::SignOut>(action, [&]<class A>(const A&) {
        if constexpr (std::is_same_v<A, act::SignIn>) {
            menus.menu_notice.clear();
            account.start_link();  // a link already asked for is not asked for again
            menus.account_status = menu_account(account.status);
        } else if constexpr (std::is_same_v<A, act::CancelSignIn>) {
            account.link.reset();
            account.status = account::status::SignedOut{};
            menus.account_status = menu_account(account.status);
        } else if constexpr (std::is_same_v<A, act::CopySignInLink>) {
            copy_sign_in_link(account_records, menus.menu_notice, uis);
        } else if constexpr (std::is_same_v<A, act::OpenSignInPage>) {
            const auto* linking = std::get_if<account::status::Linking>(&account.status);
            if (linking != nullptr && !linking->page.empty()) account::open_browser(linking->page);
        } else if constexpr (std::is_same_v<A, act::TryAgain>) {
            menus.menu_notice.clear();
            account.check();
            menus.account_status = menu_account(account.status);
        } else {
            if (backdrop && !backdrop->on) steps.leave();
            steps.sign_out();
        }
    });
}

void sign_out(account::AccountRecords& account_records, ::client::menu::MenuRecords& menus) {
    account::Account& account = account_records.account;
    account.sign_out();
    account_records.card.reset();
    account_records.ranked.reset();
    menus.progress = {};
    menus.progress_known = false;
    menus.account_status = menu_account(account.status);
}

bool closing_action(const MenuAction& action, account::updater::Updater& updater,
                    common::OwnText& menu_notice, const settings::GameSettings& settings,
                    const StepsFromAbove& steps) {
    return one_of<act::TakeUpdateRow, act::Quit>(action, [&]<class A>(const A&) {
        if constexpr (std::is_same_v<A, act::TakeUpdateRow>) {
            menu_notice.clear();
            updater.take_row();
        } else {
            // The same way out as closing the window: the settings are
            // written now, the track is left, and the engine's loop ends.
            steps.flush_settings();
            if (auto saved = settings.save(); !saved)
                common::log::warn(MENU_LOG, "{}", saved.error().message);
            steps.leave();
            steps.end_loop();
        }
    });
}

}  // namespace client::input::menu
