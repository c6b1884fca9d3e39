#pragma once
// The menu state and the page model: the main and pause menu, the campaign
// screens and the settings screens are pages of monospaced text rebuilt from
// a `MenuEnv` snapshot for every page and every key. Only cursors and scroll
// positions persist in `Menu`; nothing here draws.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/content/progress.hpp"
#include "client/menu/look.hpp"
#include "client/menu/neighbour_status.hpp"
#include "client/menu/setting_item.hpp"
#include "client/settings/action.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/pref.hpp"
#include "client/settings/prefs/pref_rows.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/likes/vote.hpp"
#include "game/wire/messages/server_status.hpp"

namespace client::menu {

enum class Screen : std::uint8_t {
    Root,
    Campaign,
    Cup,
    Track,
    Ghosts,
    Settings,
    Picture,
    RetroTv,
    Sound,
    Driving,
    Keyboard,
    Gamepad,
    Wheel,
    WheelSetup,
    Car,
    CarSection,  // with `Menu::car_section`
    Decals,
    Decal,  // with `Menu::decal`
    Multiplayer,
    Controls,
};

// What the menu knows of each screen (menu/screens.cpp): its name in logs
// and scenario checks, its page's title where the title is fixed ("" where
// the page makes it from what it shows), what the settings row that opens
// it says of it, and the screen Back and Escape return to (none: the one it
// was opened from). Every screen has one: a screen without one does not
// compile.
struct ScreenInfo {
    std::string_view name;
    common::OwnText title;
    common::OwnText subtitle;
    std::optional<Screen> parent;
};
ScreenInfo screen_info(Screen screen);

// "Root", "Campaign", ...
std::string_view screen_name(Screen screen);

enum class MenuKey : std::uint8_t { Up, Down, Left, Right, Enter, Escape, Backspace };

std::string_view key_name(MenuKey key);

// Moves a list cursor over n rows with Up and Down, wrapping at the ends;
// false for any other key.
bool move_cursor(MenuKey key, std::size_t& cursor, std::size_t n);

// The room kinds a player can ask for; `Match` is never offered.
enum class RoomKind : std::uint8_t { TimeAttack, Rounds, Teams, Cup, RankedQueue, Match };

// What the game is asked to do; the tag is the variant index.
namespace act {
struct Nothing {
    bool operator==(const Nothing&) const = default;
};
struct Resume {
    bool operator==(const Resume&) const = default;
};
struct ClearNotice {
    bool operator==(const ClearNotice&) const = default;
};
struct Drive {
    std::uint32_t track = 0;
    bool operator==(const Drive&) const = default;
};
struct WatchPlace {
    std::uint32_t track = 0;
    std::uint32_t place = 0;
    bool operator==(const WatchPlace&) const = default;
};
struct RacePlace {
    std::uint32_t track = 0;
    std::uint32_t place = 0;
    bool operator==(const RacePlace&) const = default;
};
struct RaceMedal {
    std::uint32_t track = 0;
    content::Medal medal = content::no_medal;
    bool operator==(const RaceMedal&) const = default;
};
struct WatchMedal {
    std::uint32_t track = 0;
    content::Medal medal = content::no_medal;
    bool operator==(const WatchMedal&) const = default;
};
struct Vote {
    std::uint32_t track = 0;
    std::optional<game::wire::likes::Vote> vote;  // none withdraws the vote
    bool operator==(const Vote&) const = default;
};
struct TierVote {
    std::uint32_t track = 0;
    std::optional<std::uint32_t> tier;
    bool operator==(const TierVote&) const = default;
};
struct JoinRoom {
    RoomKind kind = RoomKind::TimeAttack;
    bool operator==(const JoinRoom&) const = default;
};
struct ChangeTeam {
    bool operator==(const ChangeTeam&) const = default;
};
struct LeaveRoom {
    bool operator==(const LeaveRoom&) const = default;
};
struct StepPref {
    settings::Pref pref;
    std::int32_t delta = 0;  // -1 or +1
    bool by_enter = false;   // Enter wraps past the last value
    bool operator==(const StepPref&) const = default;
};
struct SetColour {
    settings::Pref pref;
    settings::Color colour;
    bool operator==(const SetColour&) const = default;
};
struct SetNumber {
    settings::Pref pref;
    std::int32_t value = 0;
    bool operator==(const SetNumber&) const = default;
};
struct EditDecal {
    neighbours::DecalEdit edit;
    bool operator==(const EditDecal&) const = default;
};
struct BindKey {
    std::string key;
    std::uint8_t slot = 0;  // 0 or 1
    settings::Action action{};
    bool operator==(const BindKey&) const = default;
};
struct ClearBinding {
    std::uint8_t slot = 0;  // 0 to 3
    settings::Action action{};
    bool operator==(const ClearBinding&) const = default;
};
struct BindPad {
    std::string binding;
    std::uint8_t slot = 2;  // 2 gamepad, 3 wheel
    settings::Action action{};
    bool operator==(const BindPad&) const = default;
};
struct ResetBinds {
    bool operator==(const ResetBinds&) const = default;
};
struct AskRandomizeCar {
    bool operator==(const AskRandomizeCar&) const = default;
};
struct RandomizeCar {
    bool operator==(const RandomizeCar&) const = default;
};
struct ResetAll {
    bool operator==(const ResetAll&) const = default;
};
struct SignIn {
    bool operator==(const SignIn&) const = default;
};
struct CancelSignIn {
    bool operator==(const CancelSignIn&) const = default;
};
struct CopySignInLink {
    bool operator==(const CopySignInLink&) const = default;
};
struct OpenSignInPage {
    bool operator==(const OpenSignInPage&) const = default;
};
struct TryAgain {
    bool operator==(const TryAgain&) const = default;
};
struct SignOut {
    bool operator==(const SignOut&) const = default;
};
struct TakeUpdateRow {
    bool operator==(const TakeUpdateRow&) const = default;
};
struct Quit {
    bool operator==(const Quit&) const = default;
};
}  // namespace act

using MenuAction =
    std::variant<act::Nothing, act::Resume, act::ClearNotice, act::Drive, act::WatchPlace, act::RacePlace,
                 act::RaceMedal, act::WatchMedal, act::Vote, act::TierVote, act::JoinRoom, act::ChangeTeam,
                 act::LeaveRoom, act::StepPref, act::SetColour, act::SetNumber, act::EditDecal, act::BindKey,
                 act::ClearBinding, act::BindPad, act::ResetBinds, act::AskRandomizeCar, act::RandomizeCar,
                 act::ResetAll, act::SignIn, act::CancelSignIn, act::CopySignInLink, act::OpenSignInPage,
                 act::TryAgain, act::SignOut, act::TakeUpdateRow, act::Quit>;

// The variant's name ("Quit"), for logs and test messages.
std::string_view action_name(const MenuAction& action);

// What choosing a root row does.
namespace pick {
struct Resume {};
struct LeaveRoom {};
struct Update {};
struct SignIn {};
struct CancelSignIn {};
struct CopyLink {};
struct OpenLinkAgain {};
struct TryAgain {};
struct Campaign {};
struct Room {
    RoomKind kind = RoomKind::TimeAttack;
};
struct RejoinMatch {};
struct ChangeTeam {};
struct RateTrack {
    std::uint32_t track = 0;
};
struct Settings {};
struct Controls {};
struct Quit {};
}  // namespace pick

using RootPick = std::variant<pick::Resume, pick::LeaveRoom, pick::Update, pick::SignIn, pick::CancelSignIn,
                              pick::CopyLink, pick::OpenLinkAgain, pick::TryAgain, pick::Campaign, pick::Room,
                              pick::RejoinMatch, pick::ChangeTeam, pick::RateTrack, pick::Settings,
                              pick::Controls, pick::Quit>;

struct RootRow {
    common::OwnText label;
    common::OwnText value;  // may be empty
    common::OwnText help;
    RootPick pick;

    static RootRow make(common::OwnText label, common::OwnText value, common::OwnText help, RootPick pick);
};

// The update row as the updater words it; `takes` when Enter acts on it
// (a build is offered, or the last try failed).
struct UpdateRow {
    common::OwnText label;
    common::OwnText value;
    common::OwnText help;
    bool takes = false;
};

// The update row for an updater state; none while idle, checking or up to date.
std::optional<UpdateRow> update_row(const neighbours::UpdaterState& state);

struct BoardEntry {
    std::string name;  // as the site sent it: the flags are found by it
    std::uint32_t place = 0;
    game::race::RaceTime time;
};

struct WorldRecord {
    std::string holder;
    game::race::RaceTime time;
};

struct WorldStats {
    std::int64_t rank = 0;
    std::int64_t of = 0;
    std::int64_t points = 0;
    std::int64_t records = 0;
};

// The ranked division the Ranked row shows holds at most this many
// characters, as many as a watched driver's name: the site's divisions
// ("Diamond II", "Grandmaster III") whole, and with the row's words broken
// to the help's width the row is two lines for any division, so the site's
// word never makes the main menu taller or smaller.
inline constexpr std::size_t RANKED_DIVISION_CHARS = 24;

struct RankedStanding {
    common::ShownText rank;  // the site's division
    std::int64_t rating = 0;
};

// The room server's last status answer, only while it is fresh.
struct Daily {
    std::uint64_t day = 0;  // clock seconds / 86400 it belongs to
    const game::wire::messages::ServerStatus* status = nullptr;
};

// The live wheel reading the wheel pages show.
struct WheelNow {
    float steer = 0.0F;  // -1..1
    float throttle = 0.0F;
    float brake = 0.0F;
    float clutch = 0.0F;
};

// What is being typed into a row: a colour code, holding the colour the row
// had when typing started, or a number, holding the number it had. Either
// way it is what Escape puts back.
using Typed = std::variant<settings::Color, settings::prefs::TypedNumber>;

// The game state a page or key reads, gathered right before each build and
// borrowed for its duration.
struct MenuEnv {
    const neighbours::AccountStatus& account;
    const content::Progress& progress;
    const neighbours::VoteData& votes;
    const settings::GameSettings& settings;
    bool progress_loaded = false;
    std::optional<WorldStats> stats{};
    std::vector<BoardEntry> board{};
    std::map<std::string, WorldRecord, std::less<>> records{};
    std::map<std::string, std::string, std::less<>> flags{};
    std::optional<Daily> daily{};
    std::int64_t clock_secs = 0;
    common::OwnText notice{};
    common::OwnText settings_note{};
    bool racing = false;
    bool gamepad = false;
    std::optional<UpdateRow> update{};
    std::optional<std::uint32_t> rate_track{};
    std::string own_flag{};
    std::optional<RankedStanding> ranked{};
    bool resume_restarts = false;
    bool in_room = false;
    bool match_running = false;
    bool team_room = false;
    // The effective pretty mode and camera shake: the frame loop may hold a
    // value over the stored one.
    bool pretty_mode = true;
    bool camera_shake = true;
    std::optional<WheelNow> wheel{};
    // The graphics cards the card row offers ("auto" and every card's id);
    // none offers "auto" alone.
    const settings::prefs::CardChoices* cards = nullptr;
    // The lines and columns the menu card holds in the window at the menu's
    // size; 0 holds any page. A page taller than that shows fewer rows of its
    // list, down to MIN_LIST_ROWS; a page wider than that is drawn smaller
    // and holds more lines.
    std::size_t page_lines = 0;
    std::size_t page_columns = 0;
    // The widest line of the look, its notice included: the columns the
    // card holds with the menu's text no smaller than its smallest letters,
    // so that no line runs past the card or shrinks the page below them
    // (`look_of` breaks a wider one); 0 leaves the lines as built and the
    // notice at PAGE_CHARS.
    std::size_t line_columns = 0;
    // The rows a list window shows at most while a page is built again to
    // fit its card; 0 for the list's usual count.
    std::size_t list_cap = 0;

    // A list window's rows: its usual count, or fewer to fit the card.
    std::size_t list_rows(std::size_t usual) const {
        return list_cap != 0 ? std::min(usual, list_cap) : usual;
    }
    // The look's widest line: `line_columns`, PAGE_CHARS at most.
    std::size_t line_width() const {
        return line_columns != 0 ? std::min(line_columns, PAGE_CHARS) : PAGE_CHARS;
    }
    bool signed_in() const { return std::holds_alternative<neighbours::SignedIn>(account); }
    // The clock in whole seconds, a negative clock counting as 0.
    std::uint64_t clock() const { return clock_secs < 0 ? 0 : static_cast<std::uint64_t>(clock_secs); }
    // The five names of today's tracks, when the status is fresh and today's.
    const std::vector<std::string>* todays_tracks() const;
    const settings::prefs::CardChoices& card_choices() const {
        return cards != nullptr ? *cards : settings::prefs::only_auto();
    }
    // The cards found: every choice but "auto".
    std::size_t card_count() const { return card_choices().choices.size() - 1; }
};

// The fewest rows a list window keeps when its page is shrunk to fit.
inline constexpr std::size_t MIN_LIST_ROWS = 5;

// The most decals a car carries.
inline constexpr std::size_t MAX_DECALS = 200;

// One step of the wheel setup: the action bound and what the player is asked.
struct WheelStep {
    settings::Action action;
    common::OwnText prompt;
};
inline constexpr std::size_t WHEEL_STEPS = 10;
const std::array<WheelStep, WHEEL_STEPS>& wheel_steps();

class Menu {
public:
    Screen screen = Screen::Root;
    CarSection car_section = CarSection::Paint;  // payload of `CarSection`
    std::uint16_t decal = 0;                     // payload of `Decal`
    std::size_t root_cursor = 0;
    std::size_t campaign_cursor = 0;
    std::size_t search_cursor = 0;
    std::size_t cup_cursor = 0;
    std::size_t track_cursor = 0;
    std::size_t ghost_cursor = 0;
    std::size_t settings_cursor = 0;
    std::size_t group_cursor = 0;
    std::size_t driving_cursor = 0;
    std::size_t car_cursor = 0;
    std::size_t decals_cursor = 0;
    std::size_t campaign_scroll = 0;
    std::size_t search_scroll = 0;
    std::size_t cup_scroll = 0;
    std::size_t group_scroll = 0;
    std::size_t controls_scroll = 0;
    std::string search;
    std::optional<std::string> typing;
    settings::Pref typing_pref;
    Typed typing_number;
    std::optional<common::OwnText> message;  // why joining the last room failed
    std::optional<std::pair<settings::Action, std::uint8_t>> capture;
    std::size_t wheel_step = 0;
    std::optional<game::wire::likes::Vote> thumb_pick;
    std::optional<std::string> tier_pick_track;
    std::uint32_t tier_pick = 0;
    bool campaign_opened = false;
    Screen return_screen = Screen::Root;
    std::size_t controls_column = 0;
    bool reset_armed = false;
    std::uint8_t randomize_state = 0;  // 0 idle, 1 asked once, 2 confirmed

    // --- pages (page.cpp, root_page.cpp, page_fit.cpp) ---
    // The page of the screen, its list shortened when the whole look would
    // not fit the snapshot's `page_lines`.
    Page page(const MenuEnv& env);
    // The page of the screen as its builder makes it, at its list's usual size.
    Page built_page(const MenuEnv& env);
    MenuLook look(const MenuEnv& env);
    std::string render(const MenuEnv& env);

    // --- rows and keys (root_rows.cpp, keys.cpp) ---
    static std::vector<RootRow> root_items(const MenuEnv& env);
    MenuAction on_key(MenuKey key, const MenuEnv& env);
    bool search_char(char32_t c);
    bool point(const MenuEnv& env, std::size_t line);
    std::vector<std::uint32_t> selected_cup() const;
    std::uint32_t selected_campaign() const;
    static std::vector<std::uint32_t> search_results(std::string_view text);
    void open_campaign(const content::Progress& progress);
    void open_track(std::uint32_t track);
    static std::size_t track_rows(const neighbours::AccountStatus& account, std::size_t board);
    std::uint32_t tier_pick_for(const MenuEnv& env) const;

    // --- settings rows, keys and typing (settings_rows.cpp, settings_keys.cpp) ---
    std::vector<SettingRow> setting_items(const neighbours::AccountStatus& account) const;
    // The rows of a settings group; `CarSection` and `Decal` read the
    // menu's payload.
    std::vector<SettingRow> group_items(Screen group, const MenuEnv& env) const;
    static std::string pref_value(const MenuEnv& env, settings::Pref pref);
    static void settings_note(Page& page, const common::OwnText& text);
    MenuAction type_char(char32_t c);
    MenuAction type_backspace();
    MenuAction take_decal_edit(neighbours::DecalEdit edit, std::size_t decals);

    // --- controls and wheel setup (controls_rows.cpp) ---
    static std::vector<settings::Action> bound_actions();
    static std::array<std::size_t, 4> control_widths(const settings::GameSettings& settings);
    std::vector<SettingRow> control_items(const settings::GameSettings& settings) const;
    MenuAction bind_key(std::string_view key);

    // --- scripted walks (walks.cpp) ---
    std::vector<MenuKey> keys_to_campaign(std::uint32_t track, const MenuEnv& env) const;
    std::vector<MenuKey> keys_to_root_row(std::string_view label, const MenuEnv& env) const;
    // The keys from wherever the menu is, through the root's settings row,
    // to the settings group `group`; the menu itself is left as it is.
    std::vector<MenuKey> keys_to_settings_group(Screen group, const MenuEnv& env) const;

private:
    Page root_page(const MenuEnv& env) const;
    MenuAction root_key(MenuKey key, const MenuEnv& env);
    MenuAction campaign_key(MenuKey key, const MenuEnv& env);
    MenuAction cup_key(MenuKey key);
    MenuAction track_key(MenuKey key, const MenuEnv& env);
    MenuAction ghosts_key(MenuKey key, const MenuEnv& env);
    MenuAction settings_key(MenuKey key, const MenuEnv& env);
    MenuAction group_key(MenuKey key, const MenuEnv& env);
    MenuAction open_from_group(const item::Open& target);
    void back_from_group();
    MenuAction start_typing(settings::Pref pref, const MenuEnv& env);
    MenuAction typing_key(MenuKey key);
    MenuAction controls_key(MenuKey key, const MenuEnv& env);
    MenuAction wheel_setup_key(MenuKey key);
    // A key on a list of setting rows with a two-press reset (the settings
    // root, the controls): any key but Enter disarms the reset, and Up and
    // Down move `cursor` over the n rows, which is all they do there.
    struct RowKey {
        bool armed = false;  // the reset was armed before the key
        bool moved = false;  // Up or Down moved the cursor: the key is done
    };
    RowKey row_key(MenuKey key, std::size_t& cursor, std::size_t n);
};

// The label of an action on the controls and wheel pages ("Brake / reverse").
const common::OwnText& action_label(settings::Action action);
// The widest label of `Menu::bound_actions`.
std::size_t action_label_width();
// The live wheel reading under a heading, or a note that no wheel is set up.
void wheel_readout(Page& page, const MenuEnv& env);

}  // namespace client::menu
