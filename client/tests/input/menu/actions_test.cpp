// The menu actions' parts that need no running game: the override a step
// starts from, the copy notices, the account as the menu shows it, the
// rooms, and the paths and bodies of the calls the actions start.
#include <gtest/gtest.h>

#include "client/input/menu/actions.hpp"

namespace client::input::menu {
namespace {

using settings::PrefTag;

struct Held {
    std::optional<bool> pretty_mode = false;
    std::optional<bool> camera_shake = false;
    std::optional<bool> idle_camera = false;
    std::optional<std::string> camera = "far";
    HeldOverrides refs() { return {pretty_mode, camera_shake, idle_camera, camera}; }
};

TEST(StepOverride, OnlyTheRowsOwnOverrideBecomesTheSetting) {
    struct Case {
        PrefTag pref;
        bool pretty, shake, idle;  // the settings afterwards
        std::string camera;
        bool pretty_held, shake_held, idle_held, camera_held;  // still held afterwards
    };
    const std::vector<Case> cases = {
        {PrefTag::Graphics, true, true, true, "chase", false, true, true, true},
        {PrefTag::PrettyMode, false, true, true, "chase", false, true, true, true},
        {PrefTag::CameraShake, true, false, true, "chase", true, false, true, true},
        {PrefTag::IdleCamera, true, true, false, "chase", true, true, false, true},
        {PrefTag::Camera, true, true, true, "far", true, true, true, false},
        {PrefTag::Fov, true, true, true, "chase", true, true, true, true},
    };
    for (const Case& c : cases) {
        settings::GameSettings s;
        Held held;
        settle_override(s, held.refs(), c.pref);
        const std::string name = settings::debug_text(c.pref);
        EXPECT_EQ(s.pretty_mode, c.pretty) << name;
        EXPECT_EQ(s.camera_shake, c.shake) << name;
        EXPECT_EQ(s.idle_camera, c.idle) << name;
        EXPECT_EQ(s.camera, c.camera) << name;
        EXPECT_EQ(held.pretty_mode.has_value(), c.pretty_held) << name;
        EXPECT_EQ(held.camera_shake.has_value(), c.shake_held) << name;
        EXPECT_EQ(held.idle_camera.has_value(), c.idle_held) << name;
        EXPECT_EQ(held.camera.has_value(), c.camera_held) << name;
    }
}

TEST(StepOverride, NoOverrideLeavesTheSettingAndDroppingClearsAll) {
    settings::GameSettings s;
    s.camera = "hood";
    std::optional<bool> none_a, none_b, none_c;
    std::optional<std::string> none_camera;
    settle_override(s, {none_a, none_b, none_c, none_camera}, PrefTag::Camera);
    EXPECT_EQ(s.camera, "hood");
    Held held;
    drop_overrides(held.refs());
    EXPECT_FALSE(held.pretty_mode || held.camera_shake || held.idle_camera || held.camera);
}

TEST(CopyNotice, EachClipboardOutcomeHasItsSentence) {
    namespace out = kelvane_ui::clipboard_outcome;
    EXPECT_EQ(copy_link_notice(out::NoClipboard{}),
              "This computer has no clipboard the game can use. Type the link into your browser.");
    EXPECT_EQ(copy_link_notice(out::Failed{"no owner"}),
              "Could not copy the link. Type it into your browser.");
    EXPECT_EQ(copy_link_notice(out::Done{}), "Copied the sign-in link. Paste it into your browser.");
}

TEST(MenuAccount, EveryAccountStateAsTheMenuShowsIt) {
    namespace st = account::status;
    namespace neighbours = ::client::menu::neighbours;
    EXPECT_TRUE(std::holds_alternative<neighbours::SigningIn>(menu_account(st::Checking{})));
    EXPECT_TRUE(std::holds_alternative<neighbours::SignedOut>(menu_account(st::SignedOut{})));
    const auto linking = menu_account(st::Linking{"https://site/login?link=abc"});
    ASSERT_TRUE(std::holds_alternative<neighbours::WaitingForBrowser>(linking));
    EXPECT_EQ(std::get<neighbours::WaitingForBrowser>(linking).link, "https://site/login?link=abc");
    const auto in = menu_account(st::SignedIn{"Ann"});
    ASSERT_TRUE(std::holds_alternative<neighbours::SignedIn>(in));
    EXPECT_EQ(std::get<neighbours::SignedIn>(in).name, "Ann");
    const auto failed = menu_account(st::Failed{"db down"});
    ASSERT_TRUE(std::holds_alternative<neighbours::SignInFailed>(failed));
    EXPECT_EQ(std::get<neighbours::SignInFailed>(failed).error, "db down");
}

TEST(Names, MedalsRoomsAndTiers) {
    EXPECT_EQ(medal_word(content::no_medal), "no medal");
    EXPECT_EQ(medal_word(content::bronze_medal), "bronze");
    EXPECT_EQ(medal_word(content::gold_medal), "gold");
    EXPECT_EQ(medal_word(content::author_medal), "author");
    EXPECT_EQ(medal_word(9), "no medal");
    using ::client::menu::RoomKind;
    using game::race::modes::Mode;
    EXPECT_EQ(room_mode(RoomKind::TimeAttack), Mode::TimeAttack);
    EXPECT_EQ(room_mode(RoomKind::Teams), Mode::Teams);
    EXPECT_EQ(room_mode(RoomKind::Cup), Mode::Cup);
    EXPECT_EQ(room_mode(RoomKind::RankedQueue), Mode::Ranked);
    EXPECT_EQ(room_mode(RoomKind::Match), Mode::Ranked);
}

TEST(CallsStarted, ThePathKeepsItsValuesApart) {
    EXPECT_EQ(board_run_path("0001", 2), "/api/game/ghost?track=0001&place=2");
    // A key can never add a value to the query.
    EXPECT_EQ(board_run_path("a&place=9", 1), "/api/game/ghost?track=a%26place%3D9&place=1");
}

}  // namespace
}  // namespace client::input::menu
