#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/support/mutation.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-ui/font/builtin.hpp"
#include "kelvane-ui/tests/support/fonts.hpp"
#include "kelvane-ui/widget/resource.hpp"

namespace {

using namespace kelvane_ui;
namespace kv = kelvane_core::visitor;

const glm::vec2 panel_screen{800, 600};

kelvane_resource::ResourceManager font_manager() {
    kelvane_resource::ResourceManager manager(
        std::make_shared<kelvane_core::task::TaskPool>(1, "ui-saved-test"));
    register_fonts(manager);
    register_user_interfaces(manager);
    return manager;
}

// A small panel with one widget of every kind: a tuning row.
UserInterface tuning_row() {
    UserInterface ui(panel_screen);
    const auto font = built_in_font().resource;
    auto grid = make_grid({GridLength::fixed(30)}, {GridLength::fixed(175), GridLength::stretch(),
                                                    GridLength::fixed(125), GridLength::fixed(30)});
    grid.width = 600;
    grid.desired_position = {20, 40};
    const auto row = ui.add(std::move(grid));
    auto name = make_text(font, 16, "engine.torque");
    std::get<widget_kind::Text>(name.kind).formatted.runs = {
        TextRun{0, 6, {}, 18.0f, solid(156, 242, 58), true}};
    std::get<widget_kind::Text>(name.kind).formatted.shadow =
        TextShadow{true, solid(10, 13, 10), 0.7f, {1, 2}};
    ui.add(std::move(name), row);
    widget_kind::ScrollBar values;
    values.maximum = 2;
    values.step = 0.1f;
    values.value = 1.2f;
    Widget bar;
    bar.column = 1;
    ui.add_scroll_bar(bar, values, font, 16, row);
    auto value = make_text(font, 16, "1.20 N·m");
    value.column = 2;
    ui.add(std::move(value), row);
    Widget reset;
    reset.column = 3;
    ui.add_button(reset, font, 16, "\u21BA", row);
    auto image = make_image(std::nullopt, solid(255, 255, 255, 128));
    std::get<widget_kind::Image>(image.kind).uv_rect = make_rect(0.25f, 0.5f, 0.25f, 0.25f);
    image.visible = false;
    ui.add(std::move(image));
    auto card =
        make_border(solid(43, 47, 43, 218),
                    brush::LinearGradient{{0, 0}, {1, 1}, {{0, Color{1, 2, 3, 4}}, {1, Color{5, 6, 7, 8}}}},
                    Thickness{4, 0, 0, 0}, 7);
    card.opacity = 0.5f;
    ui.add(std::move(card));
    ui.update(panel_screen, 0);
    return ui;
}

std::vector<std::uint8_t> saved(UserInterface& ui, bool text) {
    kv::Visitor writer;
    EXPECT_TRUE(ui.visit("UserInterface", writer).has_value());
    if (text) {
        auto s = writer.save_ascii_to_string();
        return std::vector<std::uint8_t>(s->begin(), s->end());
    }
    return *writer.save_binary_to_memory();
}

// Every widget's place on the panel_screen, in pool order.
std::vector<UiRect> places(UserInterface& ui) {
    std::vector<UiRect> out;
    std::vector<WidgetHandle> stack{ui.root()};
    while (!stack.empty()) {
        const auto h = stack.back();
        stack.pop_back();
        out.push_back(ui.screen_bounds(h));
        for (auto c : ui.try_get(h)->children) stack.push_back(c);
    }
    return out;
}

TEST(UserInterfaceSavedForm, ReadsBackTheSameTreeInBothForms) {
    const auto manager = font_manager();
    for (const bool text : {false, true}) {
        auto ui = tuning_row();
        auto read = read_user_interface(saved(ui, text), manager);
        ASSERT_TRUE(read.has_value()) << read.error();
        read->update(panel_screen, 0);
        EXPECT_EQ(places(*read), places(ui)) << (text ? "text" : "binary");
        // And it writes the very same bytes again.
        EXPECT_EQ(saved(*read, text), saved(ui, text));
        UiDrawList a, b;
        ui.paint(a);
        read->paint(b);
        ASSERT_EQ(a.commands.size(), b.commands.size());
        for (std::size_t i = 0; i < a.commands.size(); ++i) {
            EXPECT_EQ(a.commands[i].brush, b.commands[i].brush);
            EXPECT_EQ(a.commands[i].opacity, b.commands[i].opacity);
            EXPECT_EQ(a.commands[i].bounds, b.commands[i].bounds);
        }
    }
}

TEST(UserInterfaceSavedForm, BrokenTreesAreRefusedAndNothingChanges) {
    const auto manager = font_manager();
    auto ui = tuning_row();
    const auto good = saved(ui, true);
    const std::string text(good.begin(), good.end());
    // The root's record: its first child is the grid at index 1.
    struct Case {
        std::string name;
        std::string from, to;  // a change of the text form
        std::string error;
    };
    const Case cases[] = {
        {"a root that is no widget", "Root[Index<u32:0>", "Root[Index<u32:77>",
         "The root widget 77:1 does not exist."},
        {"a child that names another parent", "Parent[Index<u32:1>Generation<u32:1>",
         "Parent[Index<u32:2>Generation<u32:1>", "names 2:1 as its parent, not 1:1"},
        {"a text of a negative size", "FontSize<f32:16>", "FontSize<f32:-16>",
         "A font size of -16 is not a positive number of pixels."},
        {"a run of no size", "FontSize[IsSome<u8:1>Data<f32:18>", "FontSize[IsSome<u8:1>Data<f32:0>",
         "A font size of 0 is not a positive number of pixels."},
    };
    for (const auto& c : cases) {
        std::string broken = text;
        const auto at = broken.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        broken.replace(at, c.from.size(), c.to);
        auto reader = kv::Visitor::load_from_memory(
            std::span(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size()));
        ASSERT_TRUE(reader.has_value()) << c.name;
        reader->blackboard.register_object(std::make_shared<kelvane_resource::ResourceManager>(manager));
        auto before = places(ui);
        auto r = ui.visit("UserInterface", *reader);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_NE(r.error().to_string().find(c.error), std::string::npos) << r.error().to_string();
        EXPECT_EQ(places(ui), before) << c.name;
    }
}

TEST(UserInterfaceFuzz, MutatedUiFilesNeverCrash) {
    const auto manager = font_manager();
    auto ui = tuning_row();
    for (const bool text : {false, true}) {
        const std::vector<common::testing::Bytes> seeds{saved(ui, text)};
        common::testing::fuzz_reader(text ? "ui text" : "ui binary", seeds, 400, 0x0e11,
                                     [&](const common::testing::Bytes& bytes) {
                                         auto read = read_user_interface(bytes, manager);
                                         if (!read) return false;
                                         read->update(panel_screen, 0);
                                         UiDrawList list;
                                         read->paint(list);
                                         for (const auto& c : list.commands) {
                                             EXPECT_LE(c.triangles.end, list.triangles.size());
                                         }
                                         for (const auto& t : list.triangles) {
                                             for (auto i : t) EXPECT_LT(i, list.vertices.size());
                                         }
                                         read->process_os_event(os_event::CursorMoved{{100, 50}});
                                         read->process_os_event(os_event::MouseInput{});
                                         return true;
                                     });
    }
}

}  // namespace
