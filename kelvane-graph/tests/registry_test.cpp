// The generic graph layer by example: a registry of two node kinds of a
// small graph of its own (the way the scene and the UI each keep one), and
// the saved node mapping.

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support/panic_text.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-graph/constructor.hpp"
#include "kelvane-graph/mapping.hpp"

namespace kelvane_graph {
namespace {

using kelvane_core::uuid::Uuid;
namespace kv = kelvane_core::visitor;

// The node of a graph that is neither the scene nor the UI.
struct Widget {
    std::string kind;
    std::string name;
};

struct Button {
    static Uuid type_uuid() { return *Uuid::parse("a1b2c3d4-0000-4000-8000-000000000001"); }
    static NodeConstructor<Widget> constructor() {
        return NodeConstructor<Widget>{[] {
                                           return Widget{"button", ""};
                                       },
                                       {},
                                       {},
                                       "widgets"}
            .with_variant("Ok Button",
                          [] {
                              return Widget{"button", "Ok"};
                          })
            .with_variant("Cancel Button",
                          [] {
                              return Widget{"button", "Cancel"};
                          })
            .with_group("Input");
    }
};

struct Label {
    static Uuid type_uuid() { return *Uuid::parse("a1b2c3d4-0000-4000-8000-000000000002"); }
    static NodeConstructor<Widget> constructor() {
        return NodeConstructor<Widget>{[] { return Widget{"label", ""}; }, {}, {}, "widgets"};
    }
};

static_assert(ConstructorProvider<Button, Widget>);
static_assert(!ConstructorProvider<Widget, Widget>);

TEST(NodeConstructorRegistry, MakesKindsByUuidAndListsTheirRecipes) {
    NodeConstructorContainer<Widget> registry;
    registry.add<Button>();
    registry.add<Label>();
    EXPECT_EQ(registry.len(), 2u);
    EXPECT_TRUE(registry.contains(Label::type_uuid()));

    const struct {
        Uuid uuid;
        std::optional<std::string> kind;
    } lookups[] = {
        {Button::type_uuid(), "button"},
        {Label::type_uuid(), "label"},
        {*Uuid::parse("a1b2c3d4-0000-4000-8000-000000000009"), std::nullopt},
    };
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.uuid.to_string());
        const std::optional<Widget> made = registry.try_create(c.uuid);
        EXPECT_EQ(made ? std::optional<std::string>(made->kind) : std::nullopt, c.kind);
    }

    {
        auto recipes = registry.lock();
        const NodeConstructor<Widget>& button = recipes->at(Button::type_uuid());
        EXPECT_EQ(button.group, "Input");
        EXPECT_EQ(button.assembly_name, "widgets");
        ASSERT_EQ(button.variants.size(), 2u);
        EXPECT_EQ(button.variants[0].name, "Ok Button");
        EXPECT_EQ(button.variants[1].constructor().name, "Cancel");
        EXPECT_TRUE(recipes->at(Label::type_uuid()).group.empty());
        EXPECT_TRUE(recipes->at(Label::type_uuid()).variants.empty());
    }

    EXPECT_TRUE(registry.remove(Label::type_uuid()));
    EXPECT_FALSE(registry.remove(Label::type_uuid()));
    EXPECT_FALSE(registry.try_create(Label::type_uuid()).has_value());
    EXPECT_EQ(registry.len(), 1u);
}

TEST(NodeConstructorRegistry, AKindIsRegisteredOnce) {
    NodeConstructorContainer<Widget> registry;
    registry.add<Button>();
    EXPECT_EQ(common::testing::panic_text([&] { registry.add<Button>(); }),
              "Node constructor for type a1b2c3d4-0000-4000-8000-000000000001 is already registered!");
    EXPECT_EQ(registry.len(), 1u);
}

TEST(NodeConstructorRegistry, ThreadsShareOneRegistry) {
    NodeConstructorContainer<Widget> registry;
    registry.add<Button>();
    std::vector<std::size_t> made(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < made.size(); ++t) {
        threads.emplace_back([&registry, &made, t] {
            for (int i = 0; i < 200; ++i)
                made[t] += registry.try_create(Button::type_uuid()).has_value() ? 1 : 0;
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t count : made) EXPECT_EQ(count, 200u);
}

TEST(NodeMappingForm, RoundTripsAndRefusesAnUnknownId) {
    for (NodeMapping mapping : {NodeMapping::UseNames, NodeMapping::UseHandles}) {
        kv::Visitor writer;
        ASSERT_TRUE(kv::visit(mapping, "Mapping", writer).has_value());
        auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
        ASSERT_TRUE(reader.has_value());
        NodeMapping read = mapping == NodeMapping::UseNames ? NodeMapping::UseHandles : NodeMapping::UseNames;
        ASSERT_TRUE(kv::visit(read, "Mapping", *reader).has_value());
        EXPECT_EQ(read, mapping);
    }

    kv::Visitor writer;
    {
        auto region = writer.enter_region("Mapping");
        std::uint32_t id = 2;
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    NodeMapping read = NodeMapping::UseHandles;
    auto result = kv::visit(read, "Mapping", *reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().to_string().find("Unknown ID for type `NodeMapping`: `2`"), std::string::npos)
        << result.error().to_string();
    EXPECT_EQ(read, NodeMapping::UseHandles);
}

}  // namespace
}  // namespace kelvane_graph
