#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane-ui/tests/support/fonts.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace {

using namespace kelvane_ui;
using namespace kelvane_ui::testing;

// A panel of ten rows (each a border holding a text) over a list of 200,
// scrolled to the middle of row 37, and wider than the panel.
struct ScrolledList {
    UserInterface ui{{800, 600}};
    WidgetHandle panel;
    std::vector<WidgetHandle> rows;
    static constexpr float row_height = 20.0f;
    const UiRect inside = make_rect(100, 50, 300, 204);  // the panel on the screen

    ScrolledList() {
        auto p = make_border(solid(20, 24, 20), solid(200, 200, 200), Thickness::uniform(2));
        p.desired_position = {100, 50};
        p.width = 300;
        p.height = 204;
        panel = ui.add(std::move(p));
        const auto list = ui.add(make_canvas(), panel);
        const auto font = mono_bold();
        for (int i = 0; i < 200; ++i) {
            auto row = make_border(solid(90, 40, 40), solid(255, 255, 255), Thickness::uniform(1));
            row.desired_position = {0, row_height * (float(i) - 37.5f)};
            row.width = 340;
            row.height = row_height;
            const auto r = ui.add(std::move(row), list);
            ui.add(make_text(font, 14, "row " + std::to_string(i)), r);
            rows.push_back(r);
        }
        ui.update({800, 600}, 0);
    }
};

bool within(const UiRect& inner, const UiRect& outer) {
    return inner.position.x >= outer.position.x && inner.position.y >= outer.position.y &&
           right(inner) <= right(outer) && bottom(inner) <= bottom(outer);
}

TEST(UserInterfaceClip, AScrolledListDrawsNothingOutsideItsPanel) {
    ScrolledList s;
    UiDrawList list;
    s.ui.paint(list);
    std::size_t inside_panel = 0;
    for (const auto& command : list.commands) {
        // The panel's own fill and stroke are clipped to the screen; all
        // else to the panel, and a row's text to its row as well.
        if (command.clip_bounds == make_rect(0, 0, 800, 600)) continue;
        ++inside_panel;
        EXPECT_TRUE(within(command.clip_bounds, s.inside))
            << command.clip_bounds.position.x << ", " << command.clip_bounds.position.y;
    }
    EXPECT_EQ(inside_panel, list.commands.size() - 2);
    // Row 40 lies wholly inside but for its end: its fill and stroke are cut
    // by the panel, its text by the row and the panel's right side.
    const UiRect row40 = s.ui.screen_bounds(s.rows[40]);
    EXPECT_EQ(row40, make_rect(102, 52 + 2.5f * ScrolledList::row_height, 340, 20));
    const UiRect seen = intersection_of(row40, s.inside);
    EXPECT_EQ(seen, make_rect(102, 52 + 2.5f * ScrolledList::row_height, 298, 20));
    std::size_t row40_commands = 0;
    for (const auto& command : list.commands) {
        if (command.clip_bounds == seen) ++row40_commands;
    }
    EXPECT_GE(row40_commands, 1u) << "its text's glyphs";
    // Rows far from the panel are clipped to nothing: their fills are cut by
    // the scissor, and the texts in them are not painted at all.
    const UiRect row0 = s.ui.screen_bounds(s.rows[0]);
    EXPECT_LT(bottom(row0), s.inside.position.y);
    EXPECT_LE(s.ui.paint_statistics().widgets, 3u + 200u + 12u);
}

TEST(UserInterfaceClip, OnlyTheSeenPartOfAWidgetIsPicked) {
    ScrolledList s;
    struct Case {
        glm::vec2 point;
        WidgetHandle expected;
        const char* what;
    };
    const Case cases[] = {
        {{200, 52 + 2.5f * 20 + 10}, s.rows[40], "a row inside the panel"},
        {{200, 30}, WidgetHandle{}, "a row above the panel, scrolled out"},
        {{200, 53}, s.rows[37], "the lower half of the row cut by the top edge"},
        {{420, 52 + 2.5f * 20 + 10}, WidgetHandle{}, "a row's end past the panel's right side"},
        {{200, 300}, WidgetHandle{}, "rows below the panel"},
    };
    for (const auto& c : cases) {
        const auto picked = s.ui.pick(c.point);
        // Whatever is picked inside a row may be its text: take the row.
        WidgetHandle row = picked;
        if (const Widget* w = s.ui.try_get(picked); w != nullptr && w->as<widget_kind::Text>() != nullptr)
            row = w->parent;
        EXPECT_EQ(row, c.expected) << c.what;
    }
}

}  // namespace
