#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kelvane-ui/tests/support/fonts.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace {

using namespace kelvane_ui;
using namespace kelvane_ui::testing;

const glm::vec2 screen{1920, 1080};

// Runs the queued messages and the layout, and gathers what widgets said.
std::vector<UiMessage> pump(UserInterface& ui) {
    std::vector<UiMessage> said;
    for (int i = 0; i < 100; ++i) {
        auto m = ui.poll_message();
        if (!m) break;
        said.push_back(std::move(*m));
    }
    return said;
}

TEST(UserInterfaceLayout, AnUnchangedFrameLaysOutNothing) {
    UserInterface ui(screen);
    const auto font = mono_bold();
    const auto text = ui.add(make_text(font, 28, "1:23.4567"));
    const auto card =
        ui.add(make_border(solid(43, 47, 43, 218), solid(156, 242, 58), Thickness::uniform(3), 2));
    ui.update(screen, 1.0f / 60);
    const auto settled = ui.layout_statistics();
    EXPECT_EQ(settled.text_layouts, 1u);

    struct Case {
        std::string name;
        std::vector<std::pair<WidgetHandle, ToWidget>> messages;
        LayoutStatistics added;  // measures, arranges, text layouts
    };
    const Case cases[] = {
        {"nothing sent", {}, {0, 0, 0}},
        {"the same text, place and size",
         {{text, msg::Text{"1:23.4567"}},
          {text, msg::DesiredPosition{{0, 0}}},
          {card, msg::Width{std::nanf("")}}},
         // a width that is not a number is never equal: the card alone is measured again
         {2, 2, 0}},
        {"a colour, an opacity, a visibility held already",
         {{card, msg::Background{solid(1, 2, 3)}}, {text, msg::Opacity{0.5f}}, {text, msg::Visibility{true}}},
         {0, 0, 0}},
        {"a new place", {{text, msg::DesiredPosition{{100, 24}}}}, {0, 2, 0}},
        {"a new text", {{text, msg::Text{"1:23.4568"}}}, {2, 2, 1}},
        {"a new size", {{card, msg::Height{40}}}, {2, 2, 0}},
    };
    for (const auto& c : cases) {
        const auto before = ui.layout_statistics();
        for (const auto& [w, m] : c.messages) ui.send(w, m);
        ui.update(screen, 1.0f / 60);
        const auto after = ui.layout_statistics();
        EXPECT_EQ(after.measures - before.measures, c.added.measures) << c.name;
        EXPECT_EQ(after.arranges - before.arranges, c.added.arranges) << c.name;
        EXPECT_EQ(after.text_layouts - before.text_layouts, c.added.text_layouts) << c.name;
    }
}

TEST(UserInterfaceReadBack, TextsReadBackTheirLaidOutCharactersUntilTheNextPoll) {
    UserInterface ui(screen);
    const auto text = ui.add(make_text(mono_bold(), 22, "old"));
    ui.update(screen, 0);
    ui.send(text, msg::Text{"A\n\nB"});
    EXPECT_EQ(ui.formatted_text(text)->text(), "old");
    EXPECT_TRUE(pump(ui).empty());
    const auto* laid = ui.formatted_text(text);
    EXPECT_EQ(laid->text(), "A\n\nB");
    EXPECT_EQ(laid->lines.size(), 3u);
    const auto* w = ui.try_get(text);
    EXPECT_EQ(w->actual_size, laid->size);
    // A layout-only pass takes no messages; an update does.
    ui.send(text, msg::Text{"new"});
    ui.update_layout(screen);
    EXPECT_EQ(ui.formatted_text(text)->text(), "A\n\nB");
    ui.update(screen, 0);
    EXPECT_EQ(ui.formatted_text(text)->text(), "new");
}

TEST(UserInterfaceReadBack, ScreenBoundsBoxARotatedWidgetsCorners) {
    UserInterface ui(screen);
    const auto parent = ui.add(make_canvas());
    ui.send(parent, msg::DesiredPosition{{100, 200}});
    const auto box = ui.add(make_border(solid(255, 255, 255), solid(0, 0, 0), Thickness{}), parent);
    ui.send(box, msg::DesiredPosition{{10, 20}});
    ui.send(box, msg::Width{40});
    ui.send(box, msg::Height{20});
    const float a = std::numbers::pi_v<float> / 6;  // 30°
    glm::mat3 turn(1.0f);
    turn[0] = glm::vec3(std::cos(a), std::sin(a), 0);
    turn[1] = glm::vec3(-std::sin(a), std::cos(a), 0);
    ui.send(box, msg::RenderTransform{turn});
    ui.update(screen, 0);

    const auto bounds = ui.screen_bounds(box);
    const auto* w = ui.try_get(box);
    const glm::vec2 corners[] = {{0, 0}, {40, 0}, {40, 20}, {0, 20}};
    glm::vec2 lo{1e9f}, hi{-1e9f};
    for (auto c : corners) {
        const auto p = transform_point(w->visual_transform, c);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    EXPECT_NEAR(bounds.position.x, lo.x, 1e-3f);
    EXPECT_NEAR(bounds.position.y, lo.y, 1e-3f);
    EXPECT_NEAR(right(bounds), hi.x, 1e-3f);
    EXPECT_NEAR(bottom(bounds), hi.y, 1e-3f);
    // Turned about its own corner at (110, 220): the top-left corner stays.
    EXPECT_EQ(transform_point(w->visual_transform, {0, 0}), glm::vec2(110, 220));
    EXPECT_NEAR(bounds.position.x, 110 - 20 * std::sin(a), 1e-3f);
}

TEST(UserInterfaceLayout, GridsShareWhatFixedColumnsLeave) {
    UserInterface ui(screen);
    const auto font = mono_bold();
    auto grid_widget = make_grid({GridLength::fixed(30)}, {GridLength::fixed(175), GridLength::stretch(),
                                                           GridLength::fixed(125), GridLength::fixed(30)});
    grid_widget.width = 600;
    const auto grid = ui.add(std::move(grid_widget));
    std::vector<WidgetHandle> cells;
    for (std::uint32_t c = 0; c < 4; ++c) {
        auto cell = make_border(solid(255, 255, 255), solid(0, 0, 0), Thickness{});
        cell.column = c;
        cells.push_back(ui.add(std::move(cell), grid));
    }
    ui.update(screen, 0);
    const float xs[] = {0, 175, 445, 570};
    const float ws[] = {175, 270, 125, 30};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(ui.try_get(cells[c])->actual_position, glm::vec2(xs[c], 0)) << c;
        EXPECT_EQ(ui.try_get(cells[c])->actual_size, glm::vec2(ws[c], 30)) << c;
    }
    // An automatic column is as wide as its widest text.
    const auto auto_grid =
        ui.add(make_grid({GridLength::automatic()}, {GridLength::automatic(), GridLength::stretch()}));
    const auto t = ui.add(make_text(font, 20, "abcd"), auto_grid);
    ui.update(screen, 0);
    EXPECT_FLOAT_EQ(ui.try_get(auto_grid)->as<widget_kind::Grid>()->column_sizes[0],
                    4 * 20 * mono_advance_per_em);
    EXPECT_FLOAT_EQ(ui.try_get(t)->actual_size.x, 4 * 20 * mono_advance_per_em);
}

TEST(UserInterfaceLayout, WrappingTextsKeepToTheWidthTheirCellOffers) {
    UserInterface ui(screen);
    auto grid_widget =
        make_grid({GridLength::automatic()}, {GridLength::fixed(10 * 20 * mono_advance_per_em + 0.01f)});
    const auto grid = ui.add(std::move(grid_widget));
    const auto text = ui.add(make_text(mono_bold(), 20, "the quick brown fox"), grid);
    ui.send(text, msg::Wrap{TextWrap::Word});
    ui.update(screen, 0);
    const auto* laid = ui.formatted_text(text);
    ASSERT_EQ(laid->lines.size(), 2u);  // "the quick " | "brown fox"
    EXPECT_EQ(laid->lines[1].begin, 10u);
    EXPECT_FLOAT_EQ(ui.try_get(grid)->as<widget_kind::Grid>()->row_sizes[0], laid->size.y);
    const auto layouts = ui.layout_statistics().text_layouts;
    ui.update(screen, 0);
    EXPECT_EQ(ui.layout_statistics().text_layouts, layouts);  // the same width: laid out once
}

TEST(UserInterfacePaint, HiddenWidgetsPaintNothingAndOpacityMultipliesDownTheTree) {
    UserInterface ui(screen);
    const auto outer = ui.add(make_canvas());
    ui.send(outer, msg::Opacity{0.5f});
    const auto inner = ui.add(make_border(solid(255, 0, 0), solid(0, 0, 0, 0), Thickness{}), outer);
    ui.send(inner, msg::Opacity{0.5f});
    ui.send(inner, msg::Width{10});
    ui.send(inner, msg::Height{10});
    const auto hidden = ui.add(make_text(mono_bold(), 20, "hidden"), outer);
    ui.send(hidden, msg::Visibility{false});
    ui.update(screen, 0);

    UiDrawList list;
    ui.paint(list);
    ASSERT_EQ(list.commands.size(), 1u);
    EXPECT_FLOAT_EQ(list.commands[0].opacity, 0.25f);
    EXPECT_EQ(list.commands[0].brush, solid(255, 0, 0));
    EXPECT_EQ(ui.paint_statistics().widgets, 3u);  // root, outer, inner

    ui.send(hidden, msg::Visibility{true});
    ui.send(outer, msg::Visibility{false});
    ui.update(screen, 0);
    ui.paint(list);
    EXPECT_TRUE(list.commands.empty());
    EXPECT_TRUE(list.vertices.empty());
}

TEST(UserInterfacePaint, TextPaintsItsShadowUnderItsGlyphsPageByPage) {
    UserInterface ui(screen);
    const auto font = mono_bold();
    auto widget = make_text(font, 28, "1:23.4567");
    auto& t = std::get<widget_kind::Text>(widget.kind);
    t.formatted.brush = solid(255, 255, 255);
    t.formatted.shadow = TextShadow{true, solid(10, 13, 10), 0.045f * 28, {0, 0}};
    t.formatted.runs = {TextRun{0, 1, {}, {}, solid(156, 242, 58), {}}};
    const auto text = ui.add(std::move(widget));
    ui.send(text, msg::DesiredPosition{{40, 24}});
    ui.update(screen, 0);
    UiDrawList list;
    ui.paint(list);
    // The shadow in one colour, then the first character's run colour, then the rest.
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_EQ(list.commands[0].brush, solid(10, 13, 10));
    EXPECT_EQ(list.commands[1].brush, solid(156, 242, 58));
    EXPECT_EQ(list.commands[2].brush, solid(255, 255, 255));
    EXPECT_EQ(list.commands[0].triangles.count(), 2u * 9);
    EXPECT_EQ(list.commands[1].triangles.count(), 2u);
    EXPECT_EQ(list.commands[2].triangles.count(), 2u * 8);
    for (const auto& c : list.commands) {
        const auto* page = std::get_if<FontPageTexture>(&c.texture);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->font, font);
        EXPECT_EQ(page->height, 28.0f);
        EXPECT_EQ(transform_point(c.transform, {0, 0}), glm::vec2(40, 24));
    }
    EXPECT_GT(list.commands[0].bounds.size.x, list.commands[2].bounds.size.x);  // grown by the dilation
}

TEST(UserInterfacePaint, BordersAndImagesPaintTheirLooks) {
    UserInterface ui(screen);
    const auto border =
        ui.add(make_border(solid(43, 47, 43, 218), solid(156, 242, 58), Thickness::uniform(3), 7));
    ui.send(border, msg::Width{100});
    ui.send(border, msg::Height{50});
    const auto bar = ui.add(make_border(solid(156, 242, 58, 44), solid(156, 242, 58), Thickness{4, 0, 0, 0}));
    ui.send(bar, msg::Width{100});
    ui.send(bar, msg::Height{20});
    const auto texture = *kelvane_texture::texture_resource::from_bytes(
        kelvane_resource::Uuid::new_v4(), kelvane_texture::texture_kind::Rectangle{2, 2},
        kelvane_texture::TexturePixelKind::RGBA8, std::vector<std::uint8_t>(16, 255));
    const auto image = ui.add(make_image(texture));
    ui.send(image, msg::UvRect{make_rect(0.25f, 0.5f, 0.25f, 0.25f)});
    ui.send(image, msg::Width{64});
    ui.send(image, msg::Height{32});
    ui.update(screen, 0);
    UiDrawList list;
    ui.paint(list);
    ASSERT_EQ(list.commands.size(), 5u);
    EXPECT_EQ(list.commands[0].brush, solid(43, 47, 43, 218));
    EXPECT_EQ(list.commands[1].brush, solid(156, 242, 58));
    EXPECT_EQ(list.commands[3].bounds, make_rect(0, 0, 4, 20));  // the left stroke only
    EXPECT_EQ(std::get<kelvane_texture::texture_resource::TextureResource>(list.commands[4].texture),
              texture);
    EXPECT_EQ(list.vertices[list.triangles[list.commands[4].triangles.begin][0]].tex_coords,
              glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(list.commands[4].material, ui.widget_material);
}

struct ClickCase {
    std::string name;
    glm::vec2 press;
    glm::vec2 release;
    bool enabled;
    std::size_t clicks;
};

TEST(UserInterfaceInput, ButtonsClickWhenPressedAndReleasedOverThem) {
    const ClickCase cases[] = {
        {"press and release over it", {110, 110}, {120, 115}, true, 1},
        {"release outside", {110, 110}, {400, 400}, true, 0},
        {"press outside, release over it", {400, 400}, {110, 110}, true, 0},
        {"disabled", {110, 110}, {110, 110}, false, 0},
    };
    for (const auto& c : cases) {
        UserInterface ui(screen);
        Widget base;
        base.desired_position = {100, 100};
        base.width = 60;
        base.height = 30;
        base.enabled = c.enabled;
        const auto button = ui.add_button(base, mono_bold(), 16, "OK");
        ui.update(screen, 0);
        ui.process_os_event(os_event::CursorMoved{c.press});
        ui.process_os_event(os_event::MouseInput{MouseButton::Left, 0, ButtonState::Pressed});
        ui.process_os_event(os_event::CursorMoved{c.release});
        ui.process_os_event(os_event::MouseInput{MouseButton::Left, 0, ButtonState::Released});
        const auto said = pump(ui);
        ASSERT_EQ(said.size(), c.clicks) << c.name;
        for (const auto& m : said) {
            EXPECT_EQ(m.widget, button) << c.name;
            EXPECT_TRUE(std::holds_alternative<msg::Click>(m.data)) << c.name;
        }
    }
}

TEST(UserInterfaceInput, StepButtonsMoveTheScrollBarOneStepReportedOnce) {
    UserInterface ui(screen);
    Widget base;
    base.desired_position = {0, 0};
    base.width = 300;
    base.height = 30;
    widget_kind::ScrollBar values;
    values.minimum = 0;
    values.maximum = 1;
    values.step = 0.25f;
    values.value = 0.5f;
    values.step_button_width = 30;
    const auto bar = ui.add_scroll_bar(base, values, mono_bold(), 16);
    ui.update(screen, 0);
    EXPECT_EQ(ui.formatted_text(ui.try_get(bar)->as<widget_kind::ScrollBar>()->decrease)->text(), "<");

    auto click_at = [&](glm::vec2 at) {
        ui.process_os_event(os_event::CursorMoved{at});
        ui.process_os_event(os_event::MouseInput{MouseButton::Left, 0, ButtonState::Pressed});
        ui.process_os_event(os_event::MouseInput{MouseButton::Left, 0, ButtonState::Released});
        return pump(ui);
    };
    auto said = click_at({285, 15});  // ">"
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].widget, bar);
    EXPECT_FLOAT_EQ(std::get<msg::ValueChanged>(said[0].data).value, 0.75f);
    said = click_at({15, 15});  // "<"
    ASSERT_EQ(said.size(), 1u);
    EXPECT_FLOAT_EQ(std::get<msg::ValueChanged>(said[0].data).value, 0.5f);

    // The thumb sits at the value's place on the track between the buttons.
    const auto thumb = ui.try_get(bar)->as<widget_kind::ScrollBar>()->thumb;
    EXPECT_FLOAT_EQ(ui.try_get(thumb)->actual_position.x, 30 + 0.5f * (240 - 30));

    // A value sent to the bar never comes back as the user's.
    ui.send(bar, msg::Value{1.0f});
    EXPECT_TRUE(pump(ui).empty());
    EXPECT_TRUE(click_at({285, 15}).empty());  // at the maximum: nothing moves, nothing said
    ui.send(bar, msg::Value{7.0f});            // clamped
    pump(ui);
    EXPECT_FLOAT_EQ(ui.try_get(bar)->as<widget_kind::ScrollBar>()->value, 1.0f);
}

class FailingClipboard final : public Clipboard {
public:
    std::expected<void, std::string> set_text(std::string_view) override {
        return std::unexpected(std::string("the display refused the selection"));
    }
};

class RecordingClipboard final : public Clipboard {
public:
    explicit RecordingClipboard(std::string& into) : into_(into) {}
    std::expected<void, std::string> set_text(std::string_view text) override {
        into_ = text;
        return {};
    }

private:
    std::string& into_;
};

TEST(UserInterfaceClipboard, SaysWhetherItHasOneAndWhetherCopyingWorked) {
    UserInterface ui(screen);
    EXPECT_FALSE(ui.has_clipboard());
    EXPECT_TRUE(std::holds_alternative<clipboard_outcome::NoClipboard>(ui.copy_to_clipboard("link")));
    ui.set_clipboard(std::make_unique<FailingClipboard>());
    const auto failed = ui.copy_to_clipboard("link");
    ASSERT_TRUE(std::holds_alternative<clipboard_outcome::Failed>(failed));
    EXPECT_EQ(std::get<clipboard_outcome::Failed>(failed).error, "the display refused the selection");
    std::string copied;
    ui.set_clipboard(std::make_unique<RecordingClipboard>(copied));
    EXPECT_TRUE(std::holds_alternative<clipboard_outcome::Done>(ui.copy_to_clipboard("link")));
    EXPECT_EQ(copied, "link");
}

TEST(UserInterfaceTree, RemovedWidgetsTakeTheirChildrenAndMessagesWithThem) {
    UserInterface ui(screen);
    const auto layer = ui.add(make_canvas());
    const auto image = ui.add(make_image(), layer);
    ui.send(image, msg::Width{10});
    ui.remove(layer);
    EXPECT_TRUE(pump(ui).empty());
    EXPECT_EQ(ui.try_get(layer), nullptr);
    EXPECT_EQ(ui.try_get(image), nullptr);
    EXPECT_TRUE(ui.try_get(ui.root())->children.empty());
}

}  // namespace
