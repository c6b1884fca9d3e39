// The registry of widget kinds and the kinds it brings from outside the
// toolkit: the toolkit's own kinds in it, a kind from outside saved by its
// type UUID and read back through the registry, the old saved form of the
// toolkit's kinds unchanged, unknown kinds refused with a sentence, and
// widgets that let go of their kind's code and take it up again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-ui/font/builtin.hpp"
#include "kelvane-ui/widget/constructors.hpp"
#include "kelvane-ui/widget/resource.hpp"

namespace kelvane_ui::kinds_test {
namespace {

namespace kv = kelvane_core::visitor;
using kelvane_core::uuid::Uuid;

const glm::vec2 screen{320, 200};

// A kind from outside: a bar as long as its value.
struct Dial final : CustomWidget {
    static Uuid uuid() { return *Uuid::parse("1b7d0c52-94a3-4e0f-8a61-5c2e9f3d7b18"); }
    float value = 0.0f;

    Uuid type_uuid() const override { return uuid(); }
    std::unique_ptr<CustomWidget> clone() const override { return std::make_unique<Dial>(*this); }
    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        return kv::visit(value, "Value", visitor);
    }
    glm::vec2 measure(glm::vec2) const override { return {value, 12.0f}; }
    void paint(UiDrawList& list, glm::vec2 size) const override {
        list.push_rect_filled(make_rect(0.0f, 0.0f, value, size.y));
    }
};

WidgetConstructor dial_constructor() {
    return WidgetConstructor{[] {
                                 Widget w;
                                 w.kind = widget_kind::Custom(std::make_unique<Dial>());
                                 return w;
                             },
                             {},
                             {},
                             "dial-plugin"};
}

std::shared_ptr<WidgetConstructorContainer> with_dial() {
    auto constructors = make_widget_constructors();
    constructors->add(Dial::uuid(), dial_constructor());
    return constructors;
}

kelvane_resource::ResourceManager plain_manager() {
    kelvane_resource::ResourceManager manager(
        std::make_shared<kelvane_core::task::TaskPool>(1, "ui-kinds-test"));
    register_fonts(manager);
    return manager;
}

std::vector<std::uint8_t> saved(UserInterface& ui, bool text) {
    kv::Visitor writer;
    auto r = ui.visit("UserInterface", writer);
    EXPECT_TRUE(r.has_value()) << r.error().to_string();
    if (text) {
        auto s = writer.save_ascii_to_string();
        return std::vector<std::uint8_t>(s->begin(), s->end());
    }
    return *writer.save_binary_to_memory();
}

const Dial* dial_of(const UserInterface& ui, WidgetHandle handle) {
    const Widget* w = ui.try_get(handle);
    const auto* custom = w ? w->as<widget_kind::Custom>() : nullptr;
    return custom ? dynamic_cast<const Dial*>(custom->object.get()) : nullptr;
}

// A border with a dial of 42 in it, drawn in red.
struct DialPanel {
    UserInterface ui{screen};
    WidgetHandle dial;

    DialPanel() {
        auto border = make_border(solid(20, 20, 20), solid(200, 200, 200), Thickness::uniform(2));
        border.desired_position = {30, 40};
        const auto panel = ui.add(std::move(border));
        Widget w = dial_constructor().make_default();
        dynamic_cast<Dial&>(*w.as<widget_kind::Custom>()->object).value = 42.0f;
        w.foreground = solid(255, 0, 0);
        dial = ui.add(std::move(w), panel);
        ui.update(screen, 0);
    }
};

// The commands painted in the dial's red.
std::vector<UiRect> red_bounds(UserInterface& ui) {
    UiDrawList list;
    ui.paint(list);
    std::vector<UiRect> out;
    for (const auto& c : list.commands)
        if (c.brush == solid(255, 0, 0)) out.push_back(c.bounds);
    return out;
}

TEST(WidgetConstructors, TheToolkitsRegistryMakesEachOfItsKinds) {
    auto constructors = make_widget_constructors();
    EXPECT_EQ(constructors->len(), custom_kind_index);
    std::set<Uuid> seen;
    for (std::uint32_t index = 0; index < custom_kind_index; ++index) {
        Widget probe;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((I == index ? (void)probe.kind.emplace<I>() : void()), ...);
        }
        (std::make_index_sequence<custom_kind_index>{});
        const Uuid uuid = widget_kind_uuid(probe.kind);
        EXPECT_TRUE(seen.insert(uuid).second) << "kind " << index << " shares its UUID";
        std::optional<Widget> made = constructors->try_create(uuid);
        ASSERT_TRUE(made.has_value()) << "kind " << index;
        EXPECT_EQ(made->kind.index(), index);
        auto entries = constructors->lock();
        EXPECT_EQ(entries->at(uuid).assembly_name, widget_assembly);
    }
    EXPECT_FALSE(constructors->try_create(Dial::uuid()).has_value());
}

// The tree the golden file was written from, by the toolkit before kinds
// from outside existed: one widget of each of its kinds.
UserInterface every_kind() {
    UserInterface ui({320, 200});
    auto grid = make_grid({GridLength::fixed(30)}, {GridLength::fixed(100), GridLength::stretch()});
    grid.desired_position = {10, 20};
    const auto row = ui.add(std::move(grid));
    ui.add(make_text(built_in_font().resource, 14, "Lap 3/5"), row);
    widget_kind::ScrollBar values;
    values.maximum = 10;
    values.value = 4;
    Widget bar;
    bar.column = 1;
    ui.add_scroll_bar(bar, values, built_in_font().resource, 12, row);
    Widget button;
    button.desired_position = {10, 60};
    ui.add_button(button, built_in_font().resource, 12, "Go");
    auto image = make_image(std::nullopt, brush::Solid{Color{10, 20, 30, 40}});
    std::get<widget_kind::Image>(image.kind).uv_rect = make_rect(0.5f, 0.0f, 0.5f, 1.0f);
    ui.add(std::move(image));
    ui.add(make_border(brush::Solid{Color{1, 2, 3, 4}}, brush::Solid{Color{5, 6, 7, 8}},
                       Thickness{1, 2, 3, 4}, 5));
    return ui;
}

TEST(CustomWidgetSavedForm, FilesOfTheToolkitsKindsReadAndWriteAsBefore) {
    std::ifstream file(
        std::filesystem::path(VELARKIN_SOURCE_DIR) / "kelvane-ui/tests/golden/every_kind.ui.txt",
        std::ios::binary);
    const std::vector<std::uint8_t> golden{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(golden.empty());
    auto ui = every_kind();
    EXPECT_EQ(saved(ui, true), golden) << "the toolkit's kinds are saved in another form now";
    auto read = read_user_interface(golden, plain_manager(), make_widget_constructors());
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(saved(*read, true), golden);
    // And without any registry, as before.
    EXPECT_TRUE(read_user_interface(golden, plain_manager()).has_value());
}

TEST(CustomWidgetSavedForm, AKindFromOutsideReadsBackThroughTheRegistry) {
    const auto manager = plain_manager();
    for (const bool text : {false, true}) {
        DialPanel panel;
        const auto bytes = saved(panel.ui, text);
        auto read = read_user_interface(bytes, manager, with_dial());
        ASSERT_TRUE(read.has_value()) << read.error();
        read->update(screen, 0);
        const Dial* dial = dial_of(*read, panel.dial);
        ASSERT_NE(dial, nullptr) << (text ? "text" : "binary");
        EXPECT_EQ(dial->value, 42.0f);
        // It measured and painted as its kind: 42 wide inside the border's stroke.
        EXPECT_EQ(read->screen_bounds(panel.dial), make_rect(32, 42, 42, 12));
        EXPECT_EQ(red_bounds(*read), (std::vector<UiRect>{make_rect(0, 0, 42, 12)}));
        EXPECT_EQ(red_bounds(*read), red_bounds(panel.ui));
        EXPECT_EQ(saved(*read, text), bytes);
    }
}

TEST(CustomWidgetSavedForm, UnknownKindsAreRefusedWithASentenceAndNothingChanges) {
    const auto manager = plain_manager();
    DialPanel panel;
    const auto bytes = saved(panel.ui, false);
    auto removed = with_dial();
    ASSERT_TRUE(removed->remove(Dial::uuid()));
    const std::string unknown = fmt::format("There is no widget constructor for the kind {}.", Dial::uuid());
    struct Case {
        std::string name;
        std::shared_ptr<WidgetConstructorContainer> constructors;
        std::string error;
    };
    const Case cases[] = {
        {"no registry", nullptr,
         fmt::format("The widget of the kind {} cannot be read: the reader was given no widget constructors.",
                     Dial::uuid())},
        {"the toolkit's kinds alone", make_widget_constructors(), unknown},
        {"the kind removed again", removed, unknown},
    };
    for (const auto& c : cases) {
        auto read = read_user_interface(bytes, manager, c.constructors);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_NE(read.error().find(c.error), std::string::npos) << c.name << ": " << read.error();

        // Read over a live interface, the refused tree changes nothing.
        auto reader = kv::Visitor::load_from_memory(bytes);
        ASSERT_TRUE(reader.has_value());
        if (c.constructors) reader->blackboard.register_object(c.constructors);
        UserInterface live = every_kind();
        const auto before = saved(live, true);
        EXPECT_FALSE(live.visit("UserInterface", *reader).has_value()) << c.name;
        EXPECT_EQ(saved(live, true), before) << c.name;
    }
}

TEST(CustomWidget, CopiesOfATreeHoldCopiesOfTheObject) {
    DialPanel panel;
    UserInterface copy = panel.ui.clone_tree();
    ASSERT_NE(dial_of(copy, panel.dial), nullptr);
    EXPECT_NE(dial_of(copy, panel.dial), dial_of(panel.ui, panel.dial));
    EXPECT_EQ(dial_of(copy, panel.dial)->value, 42.0f);
}

TEST(CustomWidget, DetachedWidgetsKeepTheirDataUntilTheirKindComesBack) {
    DialPanel panel;
    const Uuid other = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(panel.ui.detach_kinds(std::span(&other, 1)), 0u);
    ASSERT_NE(dial_of(panel.ui, panel.dial), nullptr);

    const Uuid dial = Dial::uuid();
    EXPECT_EQ(panel.ui.detach_kinds(std::span(&dial, 1)), 1u);
    const auto* custom = panel.ui.try_get(panel.dial)->as<widget_kind::Custom>();
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->object, nullptr);
    EXPECT_EQ(custom->kind_uuid(), dial);
    // It stands empty: no size of its own, nothing in its brush.
    panel.ui.update(screen, 0);
    EXPECT_EQ(panel.ui.screen_bounds(panel.dial).size, glm::vec2(0.0f));
    EXPECT_TRUE(red_bounds(panel.ui).empty());
    kv::Visitor writer;
    auto write = panel.ui.visit("UserInterface", writer);
    ASSERT_FALSE(write.has_value());
    EXPECT_NE(write.error().to_string().find("cannot be saved while its code is unloaded"), std::string::npos)
        << write.error().to_string();

    // A registry without the kind leaves it detached; one with it brings
    // the value back.
    EXPECT_EQ(panel.ui.attach_kinds(make_widget_constructors()), 0u);
    EXPECT_EQ(dial_of(panel.ui, panel.dial), nullptr);
    EXPECT_EQ(panel.ui.attach_kinds(with_dial()), 1u);
    ASSERT_NE(dial_of(panel.ui, panel.dial), nullptr);
    EXPECT_EQ(dial_of(panel.ui, panel.dial)->value, 42.0f);
    panel.ui.update(screen, 0);
    EXPECT_EQ(panel.ui.screen_bounds(panel.dial), make_rect(32, 42, 42, 12));
    EXPECT_EQ(red_bounds(panel.ui), (std::vector<UiRect>{make_rect(0, 0, 42, 12)}));
}

}  // namespace
}  // namespace kelvane_ui::kinds_test
