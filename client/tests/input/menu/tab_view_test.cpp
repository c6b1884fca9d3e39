// The tab screen's pages and highlighted driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "client/input/menu/tab_view.hpp"

namespace client::input::menu {
namespace {

TEST(TabView, APageHoldsWhatTheWindowFitsLessTheScreensOwnLines) {
    // At the factor the HUD is drawn at: a window smaller than the HUD's
    // room at the player's size draws the scoreboard smaller, and its page
    // holds the rows that smaller scoreboard has room for.
    struct Case {
        glm::vec2 window;
        float hud_scale;
        std::size_t rows;
    };
    const std::vector<Case> cases = {
        {{1920.0f, 1080.0f}, 1.0f, 28},  // floor(980 / 26.4) - 9
        {{1280.0f, 720.0f}, 1.0f, 14},   // floor(620 / 26.4) - 9
        {{1104.0f, 621.0f}, 1.0f, 10},   // floor(521 / 26.4) = 19
        {{1000.0f, 443.0f}, 1.0f, 10},   // drawn at 443 / 621: every window the HUD fills holds 10
        {{960.0f, 540.0f}, 1.0f, 10},    // drawn at 0.87
        {{640.0f, 360.0f}, 1.0f, 10},    // drawn at 0.58, rows of 15.3
        {{640.0f, 360.0f}, 2.0f, 10},    // the same factor at the HUD size 2
        {{1280.0f, 720.0f}, 2.0f, 10},   // drawn at 1.16, not 2
        {{1920.0f, 1080.0f}, 2.0f, 10},  // drawn at 1.74
        {{5760.0f, 3240.0f}, 1.0f, 48},  // scale 2: floor(3040 / 52.8) = 57
        {{2000.0f, 300.0f}, 1.0f, 10},   // a low, wide window: drawn at 300 / 621
        {{0.0f, 0.0f}, 1.0f, 2},         // minimised: two at the least
    };
    for (const Case& c : cases)
        EXPECT_EQ(tab_view::rows_per_page(c.window, c.hud_scale), c.rows)
            << c.window.x << " x " << c.window.y << " at " << c.hud_scale;
}

TEST(TabView, TurningIsKeptWithinThePagesTheDriversFill) {
    struct Case {
        std::string name;
        std::uint32_t page;
        std::int32_t amount;
        std::size_t drivers;
        std::size_t rows;
        std::uint32_t after;
    };
    const std::vector<Case> cases = {
        {"30 drivers make two pages: +5 shows page 1", 0, 5, 30, 28, 1},
        {"back below the first page", 1, -3, 30, 28, 0},
        {"28 drivers fill one page exactly", 0, 1, 28, 28, 0},
        {"no driver is still one page", 0, 1, 0, 28, 0},
        {"two a page", 1, 1, 7, 2, 2},
        {"the last of four", 0, 10, 7, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabView view{.page = c.page, .pick = std::nullopt};
        tab_view::turn_page(view, c.amount, c.drivers, c.rows);
        EXPECT_EQ(view.page, c.after);
        EXPECT_EQ(view.pick, std::nullopt);
    }
}

TEST(TabView, TheHighlightStartsOnTheFirstDriverAndItsPageIsShown) {
    struct Case {
        std::string name;
        std::optional<std::size_t> pick;
        std::int32_t amount;
        std::size_t drivers;
        std::optional<std::size_t> after;
        std::uint32_t page_after;
    };
    const std::vector<Case> cases = {
        {"+1 with none picks the first", std::nullopt, 1, 30, 0, 0},
        {"-1 with none picks the first too", std::nullopt, -1, 30, 0, 0},
        {"down onto the second page", 27, 1, 30, 28, 1},
        {"up from the second page", 28, -1, 30, 27, 0},
        {"kept at the last driver", 29, 3, 30, 29, 1},
        {"kept at the first driver", 0, -1, 30, 0, 0},
        {"no drivers, no highlight", 4, 1, 0, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabView view{.page = 3, .pick = c.pick};
        tab_view::move_pick(view, c.amount, c.drivers, 28);
        EXPECT_EQ(view.pick, c.after);
        EXPECT_EQ(view.page, c.page_after);
    }
}

}  // namespace
}  // namespace client::input::menu
