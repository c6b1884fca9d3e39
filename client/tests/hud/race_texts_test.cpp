// The race lines' texts and colours and the menu card's columns, by tables
// of cases.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "client/hud/race_texts.hpp"
#include "client/hud/texts.hpp"

namespace client::hud {
namespace {

TEST(RaceTexts, SpeedInItsUnitRightAligned) {
    struct Case {
        float kmh;
        const char* unit_setting;
        const char* speed;
        const char* unit;
    };
    const std::vector<Case> cases{
        {87.0f, "kmh", " 87", "km/h"},    {142.0f, "kmh", "142", "km/h"}, {1000.0f, "kmh", "1000", "km/h"},
        {0.0f, "kmh", "  0", "km/h"},     {87.0f, "MPH", " 87", "km/h"},  {87.0f, "miles", " 87", "km/h"},
        {160.9344f, "mph", "100", "mph"},
    };
    for (const Case& c : cases) {
        const SpeedText t = speed_text(c.kmh / 3.6f, c.unit_setting);
        EXPECT_EQ(t.speed, c.speed) << c.kmh << " " << c.unit_setting;
        EXPECT_EQ(t.unit, c.unit) << c.unit_setting;
    }
    // Backwards shows the same figure: the readout is a size, not a sign.
    EXPECT_EQ(speed_text(-142.0f / 3.6f, "kmh").speed, "142");
}

TEST(RaceTexts, GearsAndRunningTimes) {
    EXPECT_EQ(gear_text(-1), "R");
    EXPECT_EQ(gear_text(0), "N");
    EXPECT_EQ(gear_text(7), "7");
    EXPECT_EQ(format_running(654321), "1:05.4");
    EXPECT_EQ(format_running(0), "0:00.0");
}

TEST(RaceTexts, SurfaceOfMostGroundedWheels) {
    constexpr std::uint8_t dirt = 3, gravel = 4, grass = 5;
    struct Case {
        std::array<WheelGround, 4> wheels;
        const char* text;
    };
    const std::vector<Case> cases{
        {{{{false, 0, false}, {false, 0, false}, {false, 0, false}, {false, 0, false}}}, "air"},
        {{{{true, gravel, true}, {true, gravel, false}, {true, dirt, false}, {false, 0, false}}},
         "water over gravel"},
        {{{{true, grass, false}, {true, grass, false}, {true, dirt, false}, {true, dirt, false}}}, "grass"},
        {{{{true, dirt, false}, {true, grass, false}, {true, grass, false}, {false, 0, false}}}, "grass"},
        {{{{false, 0, true}, {false, 0, false}, {false, 0, false}, {false, 0, false}}}, "water over air"},
    };
    for (const Case& c : cases) EXPECT_EQ(surface_text(c.wheels), c.text);
}

TEST(RaceTexts, CapsFollowTheSurfaceInTheirColours) {
    const Colored plain = rpm_line("asphalt", 1.0f, 1.0f);
    EXPECT_EQ(plain.text, "asphalt");
    ASSERT_EQ(plain.colors.size(), 1u);
    EXPECT_EQ(plain.colors[0], (ColorRange{0, 7, {170, 176, 170, 255}}));

    const Colored capped = rpm_line("grass", 0.6f, 0.25f);
    EXPECT_EQ(capped.text, "grass\nsteer 60%   throttle 25%");
    ASSERT_EQ(capped.colors.size(), 3u);
    EXPECT_EQ(capped.colors[1], (ColorRange{5, 15, {180, 230, 255, 255}}));
    EXPECT_EQ(capped.colors[2], (ColorRange{15, 30, {255, 220, 150, 255}}));
    // The throttle alone opens the row.
    EXPECT_EQ(rpm_line("grass", 1.0f, 0.25f).text, "grass\nthrottle 25%");
}

TEST(RaceTexts, TachometerLampsByZone) {
    const Color unlit{0, 0, 0, 46}, low{90, 255, 110, 255}, mid{255, 210, 40, 255}, high{255, 60, 50, 255};
    const std::array<game::wire::style::Color, 3> unset{};
    // A two-gear guide: first gear shifts at 7000 rpm, second at 7500 with
    // an early point at 5000, on an engine that revs to 8000.
    const ShiftGuide guide{{7000.0f, 7500.0f}, {0.0f, 5000.0f}};
    {
        // Idle in first: only the lowest lamps lit, all low.
        const auto lamps = tach_lamps(900.0f, 8000.0f, 1, guide, unset);
        EXPECT_EQ(lamps[0], low);
        EXPECT_EQ(lamps[23], unlit);
        for (const Color& c : lamps) EXPECT_TRUE(c == low || c == unlit);
    }
    {
        // At the shift point of first everything up to it is lit, the top
        // lamps red from 6500 on.
        const auto lamps = tach_lamps(7000.0f, 8000.0f, 1, guide, unset);
        EXPECT_EQ(lamps[0], low);
        EXPECT_EQ(lamps[23], unlit);  // 8000 rpm is above the engine speed
        std::size_t reds = 0, ambers = 0;
        for (const Color& c : lamps) reds += c == high, ambers += c == mid;
        EXPECT_GT(reds, 0u);
        EXPECT_GT(ambers, 0u);
    }
    {
        // In second at the limiter every lamp is lit; the early point makes
        // amber start lower than in first.
        const auto second = tach_lamps(8000.0f, 8000.0f, 2, guide, unset);
        for (const Color& c : second) EXPECT_NE(c, unlit);
        EXPECT_EQ(second[23], high);
    }
    // Without a guide every lit lamp is low; set colours replace the game's.
    const auto plain = tach_lamps(8000.0f, 8000.0f, 3, std::nullopt, unset);
    for (const Color& c : plain) EXPECT_EQ(c, low);
    const std::array<game::wire::style::Color, 3> own{game::wire::style::Rgb{1, 2, 3}, std::nullopt,
                                                      std::nullopt};
    EXPECT_EQ(tach_lamps(8000.0f, 8000.0f, 3, std::nullopt, own)[0], (Color{1, 2, 3, 255}));
}

TEST(RaceTexts, LongestLineAndTheMenuCardsColumns) {
    EXPECT_EQ(longest_line(""), 0u);
    EXPECT_EQ(longest_line("SOLO\n  Campaign\r\nGAME"), 10u);
    EXPECT_EQ(longest_line("ab\r"), 3u);     // a last line's return is a character
    EXPECT_EQ(longest_line("é€\nabc"), 3u);  // characters, not bytes

    struct Case {
        std::uint32_t longest;
        float width;
        float scale;
        std::uint32_t columns;
    };
    // 28 px mono columns are 16.857 px at s = 1: 1920 px holds the usual 86,
    // 1280 px only 69 right of a card starting at 60 px.
    const std::vector<Case> cases{
        {40, 1920, 1.0f, 86}, {40, 1280, 1.0f, 69}, {75, 1280, 1.0f, 75},
        {90, 1920, 1.0f, 90}, {10, 2560, 1.0f, 86}, {10, 10, 1.0f, 10},
    };
    for (const Case& c : cases) {
        const std::uint32_t columns = menu_card_columns(c.longest, c.width, 60.0f * c.scale, c.scale);
        EXPECT_EQ(columns, c.columns) << c.longest << " in " << c.width;
        if (c.longest <= 69 && c.width >= 1280) {
            // The card (24 px round the text) ends inside the window.
            EXPECT_LE(60.0f + 28.0f * MONO_ADVANCE * float(columns) + 24.0f, c.width - 24.0f + 0.001f);
        }
    }
}

TEST(RaceTexts, TheMenuRoomAndTheFitOfAPage) {
    struct Room {
        glm::vec2 screen;
        float scale;
        std::size_t lines;
        std::size_t columns;
    };
    // Lines of 28 × 1.1640625 px below 138 px, the card's 24 px and 8 px
    // above the status line at 34 px over the bottom; columns of 16.857 px
    // right of 60 px, keeping 48 px for the card and the edge.
    const std::vector<Room> rooms{
        {{1920, 1080}, 1.0f, 26, 107},  // (1080 − 204) / 32.59 = 26.9; (1920 − 108) / 16.86 = 107.5
        {{1280, 720}, 1.0f, 15, 69},    // 15.8 and 69.5
        {{960, 540}, 0.75f, 15, 69},    // a window shrunk with the HUD holds the same page
        {{3840, 2160}, 4.0f / 3.0f, 43, 164},  // a tall screen holds more at its scale
        {{100, 100}, 1.0f, 1, 1},              // nothing held still holds one
    };
    for (const Room& r : rooms) {
        const MenuRoom room = menu_room(r.screen, r.scale);
        EXPECT_EQ(room.whole_lines(), r.lines) << r.screen.x << " x " << r.screen.y;
        EXPECT_EQ(room.whole_columns(), r.columns) << r.screen.x << " x " << r.screen.y;
    }

    struct Fit {
        std::uint32_t longest;
        std::uint32_t lines;
        float factor;
    };
    const MenuRoom room{69.5f, 15.8f};
    const std::vector<Fit> fits{
        {69, 15, 1.0f},                     // fits: the usual size
        {80, 15, 69.5f / 80.0f * 0.999f},   // too wide
        {40, 27, 15.8f / 27.0f * 0.999f},   // too tall
        {139, 32, 15.8f / 32.0f * 0.999f},  // both: the tighter one
    };
    for (const Fit& f : fits) {
        EXPECT_NEAR(menu_fit(room, f.longest, f.lines), std::min(f.factor, 1.0f), 1e-4f)
            << f.longest << " columns, " << f.lines << " lines";
    }
    // A page drawn at the factor stays inside the card's columns.
    const float shrunk = menu_fit(room, 80, 15);
    EXPECT_LE(menu_card_columns(80, 1280, 60, 1.0f, shrunk) * shrunk * 28.0f * MONO_ADVANCE, 1280 - 108);
    EXPECT_GE(menu_card_columns(80, 1280, 60, 1.0f, shrunk), 80u);
}

}  // namespace
}  // namespace client::hud
