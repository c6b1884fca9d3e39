// The HUD against a live UI (no window): what building makes, the widget
// update cache counted in messages, the layout's placement codes, the
// cards, the read-back queries and the row-style layers of the menu block.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "client/hud/hud.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/hud/hud_records.hpp"
#include "client/hud/update.hpp"
#include "common/panic.hpp"

namespace client::hud {
namespace {

namespace kw = kelvane_ui::widget_kind;
using kelvane_ui::Widget;

HudFonts source_fonts() {
    static const HudFonts fonts = load_fonts(VELARKIN_SOURCE_DIR);
    return fonts;
}

class HudOnUi : public ::testing::Test {
protected:
    void build(float s = 1.0f, glm::vec2 screen = {1920, 1080}) {
        ui.emplace(screen);
        hud.emplace(
            Hud::with_fonts(*ui, source_fonts(), client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), s));
        ui->update(screen, 0.0f);
    }
    const Widget& widget(WidgetHandle h) const { return *ui->try_get(h); }
    const kelvane_ui::FormattedText& formatted(WidgetHandle h) const { return *ui->formatted_text(h); }
    // Messages sent by `step`.
    template <class F>
    std::uint64_t sent_by(F&& step) {
        const std::uint64_t before = hud->messages_sent();
        step();
        return hud->messages_sent() - before;
    }

    std::optional<UserInterface> ui;
    std::optional<Hud> hud;
};

TEST_F(HudOnUi, BuildingMakesEveryWidgetOnceHiddenOrEmpty) {
    build();
    const std::size_t covers = 2, plates = 5, tiles = 4, cards = 2, bars = 2, logo = 1;
    const std::size_t lines = 27 * 10;                // eight copies, the text, the picture layer
    const std::size_t meter_rows = 8 * (3 + 2 * 10);  // three bars, label and value lines
    const std::size_t banners = 2 * (816 + 2 * (3 + 1 + 24));
    const std::size_t lamps = 24, layers = 2 * 5;
    EXPECT_EQ(widget(ui->root()).children.size(),
              covers + plates + tiles + cards + bars + logo + lines + meter_rows + banners + lamps + layers);
    EXPECT_EQ(hud->lines.size(), 27u);
    EXPECT_EQ(hud->banners.size(), 2u);
    ASSERT_EQ(hud->styled.size(), 2u);
    EXPECT_TRUE(hud->styled.contains("menu") && hud->lines.contains("menu"));
    EXPECT_NE(hud->styled.at("menu").layers[0].second, hud->lines.at("menu").text);

    for (WidgetHandle child : widget(ui->root()).children) {
        const Widget& w = widget(child);
        if (const auto* text = w.as<kw::Text>()) {
            EXPECT_TRUE(w.visible);
            EXPECT_TRUE(text->formatted.characters.empty());
        } else {
            EXPECT_FALSE(w.visible) << "every border, image and canvas is built hidden";
        }
    }
    const Widget& card = widget(hud->cards[0]);
    EXPECT_EQ(card.as<kw::Border>()->stroke, kelvane_ui::Thickness::uniform(3));
    EXPECT_EQ(card.as<kw::Border>()->corner_radius, 2.0f);
    EXPECT_EQ(widget(hud->blackout).width, 4096.0f);
    EXPECT_EQ(widget(hud->dim).height, 4096.0f);
    EXPECT_EQ(widget(hud->dim).background,
              kelvane_ui::Brush(kelvane_ui::brush::Solid{Color{43, 47, 43, 190}}));
    const Widget& bar = widget(hud->styled.at("menu").bar);
    EXPECT_EQ(bar.as<kw::Border>()->stroke, (kelvane_ui::Thickness{4, 0, 0, 0}));
}

TEST_F(HudOnUi, TheScaleGrowsAbove1620PixelsNeverShrinksAndSizesEveryLine) {
    struct Case {
        glm::vec2 window;
        float preference, scale;
    };
    for (const Case& c : {
             // As laid out, growing past 1620 pixels of height.
             Case{{1280, 720}, 1, 1},
             Case{{1920, 1080}, 1, 1},
             Case{{2560, 1440}, 1, 1},
             Case{{3840, 2160}, 1, 2160.0f / 1620.0f},
             Case{{1920, 1080}, 1.25f, 1.25f},
             Case{{2880, 1620}, 2, 2},
             Case{{5760, 3240}, 1, 2},
             // A window that holds the HUD's room keeps the laid-out size;
             // a smaller one, or a larger size than the window holds, draws
             // the HUD at what fits, by the tighter side; a size under that
             // still counts.
             Case{{1104, 621}, 1, 1},
             Case{{960, 540}, 1, 960.0f / 1104.0f},
             Case{{640, 360}, 1, 640.0f / 1104.0f},
             Case{{640, 360}, 2, 640.0f / 1104.0f},
             Case{{800, 450}, 1, 800.0f / 1104.0f},
             Case{{960, 540}, 1.5f, 960.0f / 1104.0f},
             Case{{1280, 720}, 2, 1280.0f / 1104.0f},
             Case{{1920, 1080}, 2, 1920.0f / 1104.0f},
             Case{{2208, 1242}, 2, 2},
             Case{{1280, 1080}, 2, 1280.0f / 1104.0f},
             Case{{640, 360}, 0.5f, 0.5f},
             Case{{1024, 768}, 1, 1024.0f / 1104.0f},
             Case{{1280, 960}, 1, 1},
             Case{{0, 0}, 1, 1},
         }) {
        EXPECT_FLOAT_EQ(hud_scale(c.window, c.preference), c.scale)
            << c.window.x << " x " << c.window.y << " at " << c.preference;
    }
    // The menu screens alone are drawn smaller in a small window, by the
    // tighter of its two sides; a minimised window reports nothing and the
    // menu keeps a size.
    for (const Case& c : {
             Case{{1280, 720}, 1, 1},
             Case{{3840, 2160}, 1, 2160.0f / 1620.0f},
             Case{{960, 540}, 1, 0.75f},
             Case{{1024, 768}, 1, 0.8f},
             Case{{640, 360}, 1, 0.5f},
             Case{{960, 540}, 1.5f, 1.125f},
             Case{{1280, 600}, 1, 600.0f / 720.0f},
             Case{{1000, 2000}, 1, 1000.0f / 1280.0f},
             Case{{1920, 1080}, 0.6f, 0.6f},
             Case{{0, 0}, 1, 0.25f},
         }) {
        EXPECT_FLOAT_EQ(menu_scale(c.window, c.preference), c.scale)
            << "menu, " << c.window.x << " x " << c.window.y << " at " << c.preference;
    }
    EXPECT_NEAR(hud_scale({3840, 2160}, 1), 1.333f, 0.001f);
    EXPECT_NEAR(hud_scale({3840, 2160}, 1.25f), 1.6667f, 0.0001f);

    build(1.5f);
    const HudText& timer = hud->lines.at("timer");
    EXPECT_EQ(formatted(timer.text).font_size, 60.0f);
    EXPECT_FLOAT_EQ(formatted(timer.text).shadow.dilation, 0.045f * 60.0f);
    // Built at (-1, 24) unread: the first copy sits r = 1.5 right and 1.5r below.
    EXPECT_EQ(widget(timer.text).desired_position, glm::vec2(-1, 24));
    EXPECT_EQ(widget(timer.outlines[0]).desired_position, glm::vec2(-1 + 1.5f, 24 + 2.25f));
    EXPECT_EQ(formatted(timer.outlines[0]).font_size, 60.0f);
    EXPECT_FLOAT_EQ(formatted(hud->lines.at("circuit").text).line_spacing, 0.3f * 22 * 1.5f);
    EXPECT_EQ(formatted(hud->lines.at("timer").text).line_spacing, 0.0f);
}

TEST_F(HudOnUi, AMissingFaceStopsNamingItsFile) {
    struct InFolder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit InFolder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
        ~InFolder() { std::filesystem::current_path(before); }
    };
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("hud_fonts_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(root / "data/fonts");
    for (const char* face : {"DejaVuSansMono-Bold.ttf", "Exo2-BoldItalic.ttf"})
        std::filesystem::copy_file(std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/fonts" / face,
                                   root / "data/fonts" / face,
                                   std::filesystem::copy_options::overwrite_existing);
    std::string message;
    {
        InFolder in(root);
        common::PanicCatcher catcher;
        try {
            load_fonts();
        } catch (const common::PanicCaught& caught) {
            message = caught.what();
        }
    }
    EXPECT_TRUE(message.starts_with("cannot read data/fonts/Exo2-SemiBold.ttf: ")) << message;
    EXPECT_GT(message.size(), std::string("cannot read data/fonts/Exo2-SemiBold.ttf: ").size());

    // Bytes that are no font.
    std::ofstream(root / "data/fonts/Exo2-SemiBold.ttf") << "not a font";
    message.clear();
    {
        InFolder in(root);
        common::PanicCatcher catcher;
        try {
            load_fonts();
        } catch (const common::PanicCaught& caught) {
            message = caught.what();
        }
    }
    EXPECT_TRUE(message.starts_with("failed to parse font data/fonts/Exo2-SemiBold.ttf: ")) << message;
    std::filesystem::remove_all(root);
}

TEST_F(HudOnUi, RepeatsSendNothingAndAnUnchangedStepIsSilent) {
    build();
    EXPECT_GT(sent_by([&] { hud->set(*ui, "timer", "0:12.3"); }), 0u);
    EXPECT_EQ(sent_by([&] { hud->set(*ui, "timer", "0:12.3"); }), 0u);
    EXPECT_EQ(sent_by([&] { hud->set(*ui, LineName{std::string_view("no such line")}, "x"); }), 0u);

    // A whole step: every line set and laid out, twice over.
    const std::array<Placement, 4> placed{
        {{"timer", -1, 24}, {"split", -1, 108}, {"menu", 60, 60}, {"map", -2, 24}}};
    auto step = [&] {
        for (const LineSpec& spec : line_table())
            hud->set(*ui, LineName{spec.name}, common::testing::own(std::string(spec.name) + " text"));
        hud->layout(*ui, {1920, 1080}, placed);
    };
    EXPECT_GT(sent_by(step), 0u);
    EXPECT_EQ(sent_by(step), 0u);

    // Emptying hides the text, its eight copies and its picture layer.
    hud->set(*ui, "split", "");
    ui->update({1920, 1080}, 0);
    const HudText& split = hud->lines.at("split");
    EXPECT_FALSE(widget(split.text).visible);
    for (WidgetHandle w : split.outlines) EXPECT_FALSE(widget(w).visible);
    EXPECT_FALSE(widget(split.pictures).visible);
}

TEST_F(HudOnUi, TextsWithPicturesRepeatedSendNothing) {
    build();
    const std::string flag = "\U0001F1F3\U0001F1FF";
    const std::string thumbs = "\xEE\x80\x80\xEE\x80\x80";
    const std::array<ColorRange, 1> lime{{{0, 4, Color{156, 242, 58, 255}}}};
    struct Case {
        const char* what;
        std::string_view name;  // a proportional line takes mono runs, a mono line none
        std::string text;
        bool coloured;
    };
    const std::vector<Case> cases{
        {"a flag on a proportional line", "chat", "Anne " + flag + ": hi", false},
        {"a flag and thumbs on a mono line", "tab", flag + " Anne " + thumbs, false},
        {"a coloured text with a flag", "notice", "Anne " + flag + " joined", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto set = [&] {
            if (c.coloured)
                hud->set_colored(*ui, LineName{c.name}, common::testing::own(c.text), lime);
            else
                hud->set(*ui, LineName{c.name}, common::testing::own(c.text));
        };
        EXPECT_GT(sent_by(set), 0u);
        ui->update({1920, 1080}, 0);
        EXPECT_EQ(sent_by(set), 0u) << "the same text and pictures again";
        ui->update({1920, 1080}, 0);
        EXPECT_EQ(sent_by(set), 0u) << "and again, once the UI holds them";
    }

    // The coloured line set plainly takes its colours off and keeps its
    // flag's mono run; then it too repeats silently.
    const HudText& notice = hud->lines.at("notice");
    EXPECT_GT(sent_by([&] { hud->set(*ui, "notice", common::testing::own(cases[2].text)); }), 0u);
    EXPECT_EQ(sent_by([&] { hud->set(*ui, "notice", common::testing::own(cases[2].text)); }), 0u);
    ui->update({1920, 1080}, 0);
    ASSERT_EQ(formatted(notice.text).runs.size(), 1u);
    EXPECT_EQ(formatted(notice.text).runs[0].font, hud->fonts.mono);
    EXPECT_FALSE(formatted(notice.text).runs[0].brush.has_value());
}

TEST_F(HudOnUi, ColouredTextSpacesItsEmptyLinesAndPlainTextResends) {
    build();
    const std::array<ColorRange, 1> red{{{3, 4, Color{255, 0, 0, 255}}}};
    hud->set_colored(*ui, "circuit", "A\n\nB", red);
    EXPECT_EQ(sent_by([&] { hud->set_colored(*ui, "circuit", "A\n\nB", red); }), 0u);
    ui->update({1920, 1080}, 0);
    const kelvane_ui::FormattedText& shown = formatted(hud->lines.at("circuit").text);
    EXPECT_EQ(shown.text(), "A\n \nB");
    ASSERT_EQ(shown.runs.size(), 1u);
    EXPECT_EQ(shown.runs[0].begin, 4u);
    EXPECT_EQ(shown.runs[0].end, 5u);
    EXPECT_EQ(shown.runs[0].brush, kelvane_ui::Brush(kelvane_ui::brush::Solid{Color{255, 0, 0, 255}}));
    // The copies are never coloured.
    EXPECT_TRUE(formatted(hud->lines.at("circuit").outlines[0]).runs.empty());

    // The same text set plainly still goes out, and clears the colours.
    EXPECT_GT(sent_by([&] { hud->set(*ui, "circuit", "A\n \nB"); }), 0u);
    ui->update({1920, 1080}, 0);
    EXPECT_TRUE(formatted(hud->lines.at("circuit").text).runs.empty());

    // A leading line break gets a leading space; a range from 0 covers it.
    const std::array<ColorRange, 1> first{{{0, 1, Color{0, 255, 0, 255}}}};
    hud->set_colored(*ui, "circuit", "\nA\n", first);
    ui->update({1920, 1080}, 0);
    EXPECT_EQ(formatted(hud->lines.at("circuit").text).text(), " \nA\n ");
    EXPECT_EQ(formatted(hud->lines.at("circuit").text).runs[0].end, 2u);  // the space and its line break
}

TEST_F(HudOnUi, TheCacheComparesEachKindAndResendsNotANumber) {
    build();
    const WidgetHandle plate = hud->plates[0];
    struct Case {
        Sent first, again, other;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases{
        {sent::Visible{true}, sent::Visible{true}, sent::Visible{false}},
        {sent::Position{{1, 2}}, sent::Position{{1, 2}}, sent::Position{{1, 3}}},
        {sent::Width{5}, sent::Width{5}, sent::Width{6}},
        {sent::Height{5}, sent::Height{5}, sent::Height{6}},
        {sent::Background{Color{1, 2, 3, 4}}, sent::Background{Color{1, 2, 3, 4}},
         sent::Background{Color{1, 2, 3, 5}}},
        {sent::Opacity{std::nullopt}, sent::Opacity{std::nullopt}, sent::Opacity{0.5f}},
        {sent::Transform{glm::mat3(1.0f)}, sent::Transform{glm::mat3(1.0f)},
         sent::Transform{glm::mat3(2.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.index());
        EXPECT_EQ(sent_by([&] { hud->put(*ui, plate, c.first); }), 1u);
        EXPECT_EQ(sent_by([&] { hud->put(*ui, plate, c.again); }), 0u);
        EXPECT_EQ(sent_by([&] { hud->put(*ui, plate, c.other); }), 1u);
    }
    // Kinds are kept apart: a width does not hide a height of the same value.
    EXPECT_EQ(sent_by([&] { hud->put(*ui, hud->plates[1], sent::Width{7}); }), 1u);
    EXPECT_EQ(sent_by([&] { hud->put(*ui, hud->plates[1], sent::Height{7}); }), 1u);
    EXPECT_EQ(sent_by([&] { hud->put(*ui, plate, sent::Width{nan}); }), 1u);
    EXPECT_EQ(sent_by([&] { hud->put(*ui, plate, sent::Width{nan}); }), 1u);
}

TEST_F(HudOnUi, KeepingOnlySomeLinesEmptiesTheRestAndEndsHeadlines) {
    build();
    hud->set(*ui, "loading_map", "Loading.");
    hud->set(*ui, "timer", "0:01.0");
    hud->set_banner("countdown", "GO", 0, 3.0f);
    hud->set_banner("countdown", "GO", 0, 3.5f);
    hud->meter_bars.push_back(hud->plates[0]);
    const std::array<std::string_view, 1> keep{"loading_map"};
    hud->only(*ui, keep);
    ui->update({1920, 1080}, 0);
    EXPECT_EQ(formatted(hud->lines.at("loading_map").text).text(), "Loading.");
    EXPECT_TRUE(widget(hud->lines.at("loading_map").text).visible);
    EXPECT_EQ(formatted(hud->lines.at("timer").text).text(), "");
    EXPECT_FALSE(widget(hud->lines.at("timer").text).visible);
    for (const auto& [name, banner] : hud->banners) {
        EXPECT_EQ(banner.current.text, "") << name;
        EXPECT_FALSE(banner.previous.has_value()) << name;
    }
    EXPECT_EQ(hud->banners.at("countdown").current.start, 3.5f);
    EXPECT_TRUE(hud->meter_bars.empty());
}

TEST_F(HudOnUi, PicturesGetMonoRunsOnlyOnProportionalLines) {
    build(1.25f);
    const std::string flagged = "NZ \U0001F1F3\U0001F1FF 1:02.3";
    hud->set(*ui, "timer", common::testing::own(flagged));
    hud->set(*ui, "tab", common::testing::own(flagged));
    ui->update({1920, 1080}, 0);
    const HudText& timer = hud->lines.at("timer");
    EXPECT_EQ(formatted(timer.text).text(), "NZ    1:02.3");
    ASSERT_EQ(formatted(timer.text).runs.size(), 1u);
    const kelvane_ui::TextRun& run = formatted(timer.text).runs[0];
    EXPECT_EQ(run.begin, 3u);
    EXPECT_EQ(run.end, 5u);
    EXPECT_EQ(run.font, hud->fonts.mono);
    EXPECT_EQ(run.font_size, 40.0f * 1.25f);
    EXPECT_EQ(formatted(timer.outlines[3]).runs.size(), 1u);
    EXPECT_TRUE(widget(timer.pictures).visible);
    EXPECT_TRUE(formatted(hud->lines.at("tab").text).runs.empty());

    // The flag gone: the copies drop their runs too.
    hud->set(*ui, "timer", "1:02.3");
    ui->update({1920, 1080}, 0);
    EXPECT_TRUE(formatted(timer.text).runs.empty());
    EXPECT_TRUE(formatted(timer.outlines[3]).runs.empty());
    EXPECT_FALSE(widget(timer.pictures).visible);
}

TEST_F(HudOnUi, PlacementCodesPutLinesAndTheirCopies) {
    build();
    const HudText& timer = hud->lines.at("timer");
    hud->send(*ui, timer.text, kelvane_ui::msg::Width{200});
    hud->set(*ui, "timer", "0:00.0");
    ui->update({1920, 1080}, 0);
    const std::array<Placement, 4> placed{{{"timer", -1, 24},
                                           {"finish", 24, -4},
                                           {"status", -640, -34},
                                           {PlacedName{std::string_view("nothing")}, 1, 1}}};
    hud->layout(*ui, {1920, 1080}, placed);
    ui->update({1920, 1080}, 0);
    EXPECT_EQ(widget(timer.text).desired_position, glm::vec2(860, 24));
    EXPECT_EQ(widget(timer.outlines[0]).desired_position, glm::vec2(861, 25.5f));
    EXPECT_EQ(widget(timer.pictures).desired_position, glm::vec2(860, 24));
    EXPECT_EQ(widget(hud->lines.at("finish").text).desired_position, glm::vec2(24, 540));
    EXPECT_EQ(widget(hud->lines.at("status").text).desired_position, glm::vec2(1280, 1080 - 34));

    struct Case {
        float scale, y, expected;
    };
    for (const Case& c : {Case{2, -34, 1080 - 68}, Case{2, -4, 540}, Case{2, -2, 324},
                          Case{1, -7, 0.56f * 1080}, Case{2, 10, 20}}) {
        hud->scale = c.scale;
        const std::array<Placement, 1> one{{{"debug", 0, c.y}}};
        hud->layout(*ui, {1920, 1080}, one);
        ui->update({1920, 1080}, 0);
        EXPECT_FLOAT_EQ(widget(hud->lines.at("debug").text).desired_position.y, c.expected) << c.y;
    }
}

TEST_F(HudOnUi, TheCardFitsItsColumnsAndTheBarItsRow) {
    build();
    const HudText& menu = hud->lines.at("menu");
    hud->set(*ui, "menu", "TITLE\nfirst\nsecond\nthird");
    const std::array<Placement, 1> placed{{{"menu", 60, 60}}};
    hud->layout(*ui, {1920, 1080}, placed);
    ui->update({1920, 1080}, 0);
    const std::optional<Rect> card = hud->card_round(*ui, hud->cards[0], "menu", std::nullopt, 12, 20);
    ASSERT_TRUE(card.has_value());
    EXPECT_NEAR(card->width, 385.15f, 0.01f);
    EXPECT_FLOAT_EQ(card->x, 60 - 24);
    EXPECT_FLOAT_EQ(card->y, 60 - 24);
    const Rect text = hud->bounds(*ui, "menu");
    EXPECT_FLOAT_EQ(card->height, text.height + 48);
    // Without columns the card follows the text; an extra rectangle widens it.
    const std::optional<Rect> wide =
        hud->card_round(*ui, hud->cards[0], "menu", Rect{1000, 100, 10, 10}, 0, 0);
    EXPECT_FLOAT_EQ(wide->x + wide->width, 1010 + 24);

    MenuLook look;
    look.text = "TITLE\nfirst\nsecond\nthird";
    look.marks = {{0, LineStyle::Heading}, {2, LineStyle::Selected}};
    look.selected_line = 2;
    look.line_count = 4;
    hud->set_look(*ui, "menu", look);
    hud->place_bar(*ui, "menu", card);
    ui->update({1920, 1080}, 0);
    const Styled& block = hud->styled.at("menu");
    const Widget& bar = widget(block.bar);
    EXPECT_TRUE(bar.visible);
    const float row = text.height / 4;
    EXPECT_FLOAT_EQ(bar.desired_position.x, card->x + 12);
    EXPECT_FLOAT_EQ(bar.desired_position.y, text.y + 2 * row - 2);
    EXPECT_FLOAT_EQ(bar.height, row + 4);
    EXPECT_FLOAT_EQ(bar.width, card->width - 24);
    for (const auto& [style, layer] : block.layers)
        EXPECT_EQ(widget(layer).desired_position, widget(menu.text).desired_position);

    // No row count: the whole text is one row.
    hud->styled.at("menu").rows = 0;
    hud->styled.at("menu").row = 0;
    hud->place_bar(*ui, "menu", card);
    ui->update({1920, 1080}, 0);
    EXPECT_FLOAT_EQ(widget(block.bar).height, text.height + 4);

    // A hidden line takes its card away; no card hides the bar and layers.
    hud->set(*ui, "menu", "");
    ui->update({1920, 1080}, 0);
    EXPECT_FALSE(hud->card_round(*ui, hud->cards[0], "menu", std::nullopt, 12, 20).has_value());
    hud->place_bar(*ui, "menu", std::nullopt);
    ui->update({1920, 1080}, 0);
    EXPECT_FALSE(widget(hud->cards[0]).visible);
    EXPECT_FALSE(widget(block.bar).visible);
    EXPECT_FALSE(widget(block.layers[0].second).visible);
}

TEST_F(HudOnUi, LineAtCountsTheRightEdgeInAndTheBottomEdgeOut) {
    build();
    hud->set(*ui, "menu", "one\ntwo\nthree\nfour");
    const std::array<Placement, 1> placed{{{"menu", 100, 200}}};
    hud->layout(*ui, {1920, 1080}, placed);
    ui->update({1920, 1080}, 0);
    const Rect r = hud->bounds(*ui, "menu");
    ASSERT_GT(r.height, 0.0f);
    struct Case {
        glm::vec2 point;
        std::optional<std::uint32_t> row;
    };
    const float row = r.height / 4;
    for (const Case& c :
         {Case{{r.x, r.y}, 0u}, Case{{r.x + r.width, r.y + 1.5f * row}, 1u},
          Case{{r.x + 1, r.y + r.height - 0.01f}, 3u}, Case{{r.x + 1, r.y + r.height}, std::nullopt},
          Case{{r.x - 0.01f, r.y + 1}, std::nullopt}, Case{{r.x + r.width + 0.01f, r.y + 1}, std::nullopt},
          Case{{r.x + 1, r.y - 0.01f}, std::nullopt}}) {
        EXPECT_EQ(hud->line_at(*ui, "menu", c.point, 4), c.row) << c.point.x << ", " << c.point.y;
    }
    EXPECT_EQ(hud->line_at(*ui, "menu", {r.x + 1, r.y + 1}, 0), std::nullopt);
    EXPECT_EQ(hud->line_at(*ui, "no such line", {r.x + 1, r.y + 1}, 4), std::nullopt);
    hud->set(*ui, "menu", "");
    ui->update({1920, 1080}, 0);
    EXPECT_EQ(hud->line_at(*ui, "menu", {r.x + 1, r.y + 1}, 4), std::nullopt);
}

TEST_F(HudOnUi, DrawnTextLagsOneUiUpdate) {
    build();
    hud->set(*ui, "notice", "first");
    ui->update({1920, 1080}, 0);
    hud->set(*ui, "notice", "second");
    EXPECT_EQ(hud->drawn(*ui, "notice"), "first");
    ui->update({1920, 1080}, 0);
    EXPECT_EQ(hud->drawn(*ui, "notice"), "second");
}

TEST_F(HudOnUi, ALookFillsTheLayersOfItsMarkedStyles) {
    build();
    MenuLook look;
    look.text = "SETTINGS\nVolume   80\n   \nBack";
    look.marks = {{0, LineStyle::Heading}, {3, LineStyle::Selected}, {2, LineStyle::Note}};
    look.selected_line = 3;
    look.rows = 2;
    look.line_count = 4;
    hud->set_look(*ui, "menu", look);
    ui->update({1920, 1080}, 0);
    const Styled& block = hud->styled.at("menu");
    struct Expected {
        LineStyle style;
        std::string text;
        bool shown;
    };
    for (const Expected& e :
         {Expected{LineStyle::Heading, "SETTINGS\n\n\n", true},
          Expected{LineStyle::Selected, "\n\n\nBack", true}, Expected{LineStyle::Note, "\n\n   \n", false},
          Expected{LineStyle::Hints, "\n\n\n", false}, Expected{LineStyle::Notice, "\n\n\n", false}}) {
        const WidgetHandle layer = block.layers[std::size_t(e.style)].second;
        EXPECT_EQ(block.layers[std::size_t(e.style)].first, e.style);
        EXPECT_EQ(formatted(layer).text(), e.text) << int(e.style);
        EXPECT_EQ(widget(layer).visible, e.shown) << int(e.style);
    }
    EXPECT_TRUE(block.bar_shown);
    EXPECT_EQ(block.row, 3u);
    EXPECT_EQ(block.rows, 4u);
    // Layer colours by style.
    EXPECT_EQ(formatted(block.layers[0].second).brush,
              kelvane_ui::Brush(kelvane_ui::brush::Solid{Color{156, 242, 58, 255}}));
    EXPECT_EQ(formatted(block.layers[4].second).brush,
              kelvane_ui::Brush(kelvane_ui::brush::Solid{Color{255, 190, 92, 255}}));

    look.selected_line.reset();
    look.text = "";
    look.marks = {{0, LineStyle::Heading}};
    hud->set_look(*ui, "menu", look);
    ui->update({1920, 1080}, 0);
    EXPECT_FALSE(block.bar_shown);
    EXPECT_EQ(formatted(block.layers[0].second).text(), "");
    EXPECT_FALSE(widget(block.layers[0].second).visible);
}

TEST_F(HudOnUi, ScaleChangesResizeEveryTextDirectly) {
    build();
    hud->set_scale(*ui, 2.0f);
    ui->update({1920, 1080}, 0);
    EXPECT_EQ(formatted(hud->lines.at("gear").text).font_size, 108.0f);
    EXPECT_EQ(formatted(hud->lines.at("gear").outlines[7]).font_size, 108.0f);
    EXPECT_EQ(formatted(hud->styled.at("finish").layers[2].second).font_size, 56.0f);
    EXPECT_EQ(formatted(hud->meter_rows[5].label.text).font_size, 32.0f);
    EXPECT_EQ(formatted(hud->meter_rows[5].value.outlines[0]).font_size, 40.0f);
    EXPECT_FLOAT_EQ(formatted(hud->lines.at("medals").text).line_spacing, 0.3f * 22 * 2);
    // Font sizes bypass the cache: the same scale sends them again.
    EXPECT_GT(sent_by([&] { hud->set_scale(*ui, 2.0f); }), 27u * 9u);
    hud->set_size(*ui, 0.5f);
    ui->update({1920, 1080}, 0);
    EXPECT_EQ(formatted(hud->lines.at("tab").text).font_size, 22.0f);
    EXPECT_EQ(headline_pixels(1.0f), 72u);
    EXPECT_EQ(headline_pixels(1.006f), 72u);
    EXPECT_EQ(headline_pixels(1.01f), 73u);
    EXPECT_EQ(headline_pixels(1.5f), 108u);
}

TEST_F(HudOnUi, AShrunkMenuKeepsItsSizeThroughScalesAndNarrowsItsCard) {
    build();
    hud->set(*ui, "menu", "TITLE\nfirst");
    EXPECT_GT(sent_by([&] { hud->set_menu_factor(*ui, 0.5f); }), 0u);
    EXPECT_EQ(sent_by([&] { hud->set_menu_factor(*ui, 0.5f); }), 0u) << "the factor in force sends nothing";
    hud->set_scale(*ui, 2.0f);
    ui->update({1920, 1080}, 0);
    // 28 × 2 × 0.5 on the line, its outline copies and every layer; the
    // finish block keeps its whole size.
    EXPECT_EQ(formatted(hud->lines.at("menu").text).font_size, 28.0f);
    EXPECT_EQ(formatted(hud->lines.at("menu").outlines[3]).font_size, 28.0f);
    for (const auto& [style, layer] : hud->styled.at("menu").layers) {
        EXPECT_EQ(formatted(layer).font_size, 28.0f);
    }
    EXPECT_EQ(formatted(hud->styled.at("finish").layers[0].second).font_size, 56.0f);
    const std::array<Placement, 1> placed{{{"menu", 60, 60}}};
    hud->layout(*ui, {1920, 1080}, placed);
    ui->update({1920, 1080}, 0);
    // 20 columns at 28 px and the 24 × 2 px margins.
    const std::optional<Rect> card = hud->card_round(*ui, hud->cards[0], "menu", std::nullopt, 12, 20);
    ASSERT_TRUE(card.has_value());
    EXPECT_NEAR(card->width, 28.0f * MONO_ADVANCE * 20.0f + 96.0f, 0.01f);
    hud->set_menu_factor(*ui, 1.0f);
    ui->update({1920, 1080}, 0);
    EXPECT_EQ(formatted(hud->lines.at("menu").text).font_size, 56.0f);
}

// A paint of the headlines for a scale that is gone, or for a HUD that is,
// is told to stop; the paint in force is taken in whole.
TEST_F(HudOnUi, APaintOfHeadlinesNoLongerWantedIsToldToStop) {
    build();
    const std::shared_ptr<std::atomic<bool>> at_one = hud->painting_ahead.stop;
    ASSERT_TRUE(at_one);
    EXPECT_FALSE(at_one->load());
    hud->set_scale(*ui, 2.0f);
    EXPECT_TRUE(at_one->load()) << "the paint at scale 1 was not told to stop";
    const std::shared_ptr<std::atomic<bool>> at_two = hud->painting_ahead.stop;
    ASSERT_TRUE(at_two);
    EXPECT_FALSE(at_two->load());
    ASSERT_TRUE(hud->painting_ahead.done.valid());
    hud->painting_ahead.done.wait();
    hud->take_painted_ahead();
    EXPECT_EQ(hud->painted.size(), KNOWN_HEADLINES.size());
    for (const auto& [key, art] : hud->painted) EXPECT_EQ(std::get<2>(key), headline_pixels(2.0f));
    hud->set_scale(*ui, 1.0f);
    const std::shared_ptr<std::atomic<bool>> again = hud->painting_ahead.stop;
    hud.reset();
    EXPECT_TRUE(again->load()) << "the ended HUD's paint was not told to stop";
}

TEST_F(HudOnUi, HeadlinesChangeOnNewTextOrTint) {
    build();
    hud->set_banner("countdown", "GO", 0, 1.0f);
    hud->set_banner("countdown", "GO", 0, 2.0f);
    Banner& b = hud->banners.at("countdown");
    EXPECT_EQ(b.current.start, 1.0f);
    EXPECT_EQ(b.now, 2.0f);
    EXPECT_FALSE(b.previous.has_value());
    hud->set_banner("countdown", "", 0, 3.0f);
    ASSERT_TRUE(b.previous.has_value());
    EXPECT_EQ(b.previous->text, "GO");
    EXPECT_EQ(b.previous->replaced_at, 3.0f);
    EXPECT_EQ(b.previous->start, 1.0f);
    hud->set_banner("countdown", "", 4, 4.0f);  // an empty text with another tint changes nothing
    EXPECT_EQ(b.previous->replaced_at, 3.0f);
    EXPECT_EQ(b.current.start, 3.0f);

    hud->set_banner("award", "GOLD MEDAL", 2, 5.0f);
    hud->set_banner("award", "GOLD MEDAL", 5, 6.0f);
    Banner& a = hud->banners.at("award");
    EXPECT_EQ(a.current.tint, 5);
    EXPECT_EQ(a.current.start, 6.0f);
    ASSERT_TRUE(a.previous.has_value());
    EXPECT_EQ(a.previous->tint, 2);

    common::PanicCatcher catcher;
    EXPECT_THROW(hud->set_banner("nothing", "GO", 0, 1.0f), common::PanicCaught);
}

TEST_F(HudOnUi, TheFinishWidthCountsCharactersOfTheWidestLine) {
    build();
    struct Case {
        std::string text;
        std::uint32_t columns;
    };
    for (const Case& c : {Case{"ab\r\ncde", 3}, Case{"", 0}, Case{"ééé\nab", 3}, Case{"a\n\nabcd\n", 4}}) {
        hud->set_finish_columns(c.text);
        EXPECT_EQ(hud->finish_columns, c.columns) << c.text;
    }
}

TEST_F(HudOnUi, TheTachWritesItsThreeLines) {
    build();
    hud->set_tach(*ui, Tach{{Color{1, 2, 3, 255}}, "3", "142", "km/h"});
    ui->update({1920, 1080}, 0);
    EXPECT_EQ(hud->drawn(*ui, "speed"), "142");
    EXPECT_EQ(hud->drawn(*ui, "speed_unit"), "km/h");
    ASSERT_TRUE(hud->tach_colors.has_value());
    hud->set_tach(*ui, std::nullopt);
    ui->update({1920, 1080}, 0);
    EXPECT_FALSE(hud->tach_colors.has_value());
    EXPECT_EQ(hud->drawn(*ui, "gear"), "");
}

// A spectator sees none of the own car's lines, whichever rows the table
// has: every line filled, the rule empties each row marked for it (the
// timer and split kept while the own finish is awaited) and leaves every
// other line as it was. The own car's effect meter, drawn in full before,
// is gone from the screen with its bars, its name and its seconds.
TEST_F(HudOnUi, ASpectatorSeesNoneOfTheOwnCarsLines) {
    const glm::vec2 screen{1920, 1080};
    for (const bool awaiting : {false, true}) {
        build();
        hud->set_tach(*ui, Tach{{Color{1, 2, 3, 255}}, "3", "142", "km/h"});
        for (const LineSpec& spec : line_table())
            hud->set(*ui, LineName{spec.name}, common::testing::own(std::string(spec.name) + " text"));
        // The lines that stand where the meter row is drawn, some ranked
        // over it, are left empty: the row would wait under them.
        for (const LineName name : {LineName("notice"), LineName("tuning"), LineName("effects"),
                                    LineName("effects_detail"), LineName("split"), LineName("tab")})
            hud->set(*ui, name, common::OwnText());
        const std::array<EffectMeter, 1> turbo{{{0, false, 1.5f, 2.0f}}};
        hud->set_effect_meters(1, turbo, 10.0);
        hud->set_effect_meters(1, turbo, 11.0);  // faded in
        const MeterRow& row = hud->meter_rows[0];
        for (int i = 0; i < 2; ++i) {
            place_lines(*hud, *ui, screen, LogoMode::None);
            ui->update(screen, 0);
        }
        ASSERT_TRUE(widget(row.bars[0]).visible && widget(row.bars[1]).visible) << awaiting;
        ASSERT_TRUE(formatted(row.label.text).characters == std::vector<char32_t>(U"TURBO", U"TURBO" + 5))
            << awaiting;
        for (const LineSpec& spec : line_table())
            hud->set(*ui, LineName{spec.name}, common::testing::own(std::string(spec.name) + " text"));

        empty_for_spectator(*hud, *ui, awaiting);
        place_lines(*hud, *ui, screen, LogoMode::None);
        ui->update(screen, 0);
        EXPECT_FALSE(hud->tach_colors.has_value()) << awaiting;
        for (WidgetHandle bar : row.bars) EXPECT_FALSE(widget(bar).visible) << awaiting;
        for (const HudText* text : {&row.label, &row.value}) {
            EXPECT_FALSE(widget(text->text).visible) << awaiting;
            EXPECT_TRUE(formatted(text->text).characters.empty()) << awaiting;
            for (WidgetHandle outline : text->outlines) EXPECT_FALSE(widget(outline).visible) << awaiting;
        }
        for (const LineSpec& spec : line_table()) {
            const bool emptied = spec.spectating == Spectating::Emptied ||
                                 (spec.spectating == Spectating::EmptiedUnlessAwaitingFinish && !awaiting);
            EXPECT_EQ(hud->drawn(*ui, spec.name), emptied ? "" : std::string(spec.name) + " text")
                << spec.name << (awaiting ? ", awaiting the own finish" : "");
        }
    }
    // The own car's lines are among them, and the lines of the room are not.
    for (std::string_view name : {"rpm", "gear", "speed", "speed_unit", "checkpoints", "effects", "notice",
                                  "hint", "finish", "award_line", "medals", "medal_times"})
        EXPECT_EQ(find_line_spec(name)->spectating, Spectating::Emptied) << name;
    for (std::string_view name : {"timer", "split"})
        EXPECT_EQ(find_line_spec(name)->spectating, Spectating::EmptiedUnlessAwaitingFinish) << name;
    for (std::string_view name : {"spectate", "chat", "tab", "map", "circuit"})
        EXPECT_EQ(find_line_spec(name)->spectating, Spectating::Shown) << name;
}

// The dial's lamps are put only when their place, scale or colours change:
// each of those changes still reaches every lamp, and lamps hidden with the
// tachometer come back with it.
TEST_F(HudOnUi, TheDialsLampsFollowEachChangeAndComeBackAfterHiding) {
    build();
    const glm::vec2 screen{1920, 1080};
    const Color green{90, 255, 110, 255}, red{255, 60, 50, 255};
    const auto place = [&](std::optional<Color> lit) {
        hud->set_tach(*ui, lit ? std::optional<Tach>(Tach{std::vector<Color>(24, *lit), "3", "142", "km/h"})
                               : std::nullopt);
        client::hud::place_lines(*hud, *ui, screen, client::hud::LogoMode::None);
        ui->update(screen, 0);
    };
    const auto lamps_show = [&](Color c) {
        for (WidgetHandle lamp : hud->lamps) {
            if (!widget(lamp).visible) return false;
            if (widget(lamp).background != kelvane_ui::Brush(kelvane_ui::brush::Solid{c})) return false;
        }
        return true;
    };
    place(green);
    place(green);  // the lines placed by the sizes the UI measured
    EXPECT_TRUE(lamps_show(green));
    const glm::vec2 first = widget(hud->lamps[5]).desired_position;
    EXPECT_EQ(sent_by([&] { place(green); }), 0u);

    place(red);
    EXPECT_TRUE(lamps_show(red)) << "new colours";
    place(std::nullopt);
    for (WidgetHandle lamp : hud->lamps) EXPECT_FALSE(widget(lamp).visible);
    place(red);
    EXPECT_TRUE(lamps_show(red)) << "shown again as they were before hiding";

    hud->set_scale(*ui, 2.0f);
    place(red);
    // 62 pixels out at scale 1, 124 at scale 2, round a centre that moved.
    EXPECT_NEAR(glm::length(first + glm::vec2(4.5f) - glm::vec2(110.0f, 1080.0f - 96.0f)), 62.0f, 1e-3f);
    const glm::vec2 now = widget(hud->lamps[5]).desired_position + glm::vec2(9.0f);
    EXPECT_NEAR(glm::length(now - glm::vec2(220.0f, 1080.0f - 192.0f)), 124.0f, 1e-3f);
    EXPECT_EQ(widget(hud->lamps[5]).width, 18.0f);
}

}  // namespace
// The loading page's logo keeps inside the window at any scale the menu
// takes (a HUD size 2 in a 640 x 360 window draws the menu at 1), centred
// across it; where it fits it has its own size.
TEST_F(HudOnUi, TheLoadingLogoStaysInsideTheWindow) {
    struct Case {
        glm::vec2 screen;
        float scale;
        bool own_size;
    };
    for (const Case& c : {Case{{640, 360}, 1.0f, false}, Case{{1280, 720}, 1.0f, true}, Case{{800, 450}, 2.0f, false}}) {
        build(c.scale, c.screen);
        place_lines(*hud, *ui, c.screen, LogoMode::Loading);
        ui->update(c.screen, 0.0f);
        const Widget& logo = widget(hud->logo);
        ASSERT_TRUE(logo.visible);
        EXPECT_GE(logo.desired_position.x, 0.0f) << c.screen.x;
        EXPECT_LE(logo.desired_position.x + logo.width, c.screen.x) << c.screen.x;
        EXPECT_NEAR(logo.desired_position.x + logo.width / 2.0f, c.screen.x / 2.0f, 1.0f) << c.screen.x;
        if (c.own_size) {
            EXPECT_NEAR(logo.width, 678.44525f * c.scale, 1.0f) << c.screen.x;
        }
    }
}

}  // namespace client::hud
