// The saved form of an inheritable variable: written only when changed (or
// when the visitor asks for everything), read from the region form, from
// the older bare form, or from nothing at all, and never left half-read.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kelvane-core/math/rect.hpp"
#include "kelvane-core/tests/variable/fixtures.hpp"
#include "kelvane-core/tests/visitor/helpers.hpp"
#include "kelvane-core/visitor/values.hpp"

namespace kelvane_core_tests::variable_fixtures {
namespace {

namespace kv = kelvane_core::visitor;
using kelvane_core::math::Rect;
using kv::Visitor;

VariableFlags saved_flags(std::uint8_t bits) {
    return static_cast<VariableFlags>(bits);
}

// What the root holds after writing: "Width" region's fields by name and
// kind index, or nothing.
struct Written {
    std::vector<std::string> root_children;
    std::vector<std::string> fields;
    std::optional<std::uint8_t> stored_flags;
};

Written written(const Visitor& writer) {
    Written out;
    const kv::VisitorNode& root = writer.node(writer.root_handle());
    EXPECT_TRUE(root.fields.empty());
    for (const kv::NodeHandle child : root.children) {
        const kv::VisitorNode& node = writer.node(child);
        out.root_children.push_back(node.name);
        for (const kv::Field& field : node.fields) {
            out.fields.push_back(field.name);
            if (const std::uint8_t* bits = std::get_if<std::uint8_t>(&field.kind);
                bits && field.name == "Flags")
                out.stored_flags = *bits;
        }
    }
    return out;
}

TEST(VariableSaving, WritesOnlyChangedValuesUnlessAskedForEverything) {
    const struct {
        std::uint8_t flags;
        bool everything;
        std::optional<std::uint8_t> stored;
    } cases[] = {
        {0, false, std::nullopt},
        {2, false, std::nullopt},
        {0, true, 0},
        {2, true, 0},
        {1, false, 1},
        {3, false, 1},
        {5, false, 5},
        {0x87, true, 0x85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flags));
        InheritableVariable<float> width(2.5f, saved_flags(c.flags));
        Visitor writer;
        if (c.everything) writer.set_flags(Visitor::WRITE_EVERYTHING);
        ASSERT_TRUE(kv::visit(width, "Width", writer).has_value());
        const Written tree = written(writer);
        if (!c.stored) {
            EXPECT_TRUE(tree.root_children.empty());
            continue;
        }
        EXPECT_EQ(tree.root_children, std::vector<std::string>{"Width"});
        EXPECT_EQ(tree.fields, (std::vector<std::string>{"Value", "Flags"}));
        EXPECT_EQ(tree.stored_flags, c.stored);
        EXPECT_EQ(bits_of(width.flags()), c.flags);  // saving changes nothing in memory
    }
}

TEST(VariableSaving, AFailedWriteLeavesTheRegion) {
    InheritableVariable<float> width = 1.0f;
    Visitor writer;
    ASSERT_TRUE(kv::visit(width, "Width", writer).has_value());
    const kv::VisitResult again = kv::visit(width, "Width", writer);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), kv::VisitError(kv::errors::RegionAlreadyExists{"Width"}));
    EXPECT_EQ(writer.breadcrumbs(), "__ROOT__");
}

// Builds the root's content in a writer, saves and reloads it.
Visitor stored(const std::function<void(Visitor&)>& build) {
    Visitor writer;
    build(writer);
    return kv::tests::reloaded(writer);
}

void region_with(Visitor& writer, const std::function<void(Visitor&)>& inside) {
    auto region = writer.enter_region("Width");
    ASSERT_TRUE(region.has_value());
    inside(writer);
}

template <class T>
void field(Visitor& writer, std::string_view name, T value) {
    ASSERT_TRUE(kv::visit(value, name, writer).has_value());
}

TEST(VariableLoading, ReadsEveryFormAndNeverAHalfReadValue) {
    const struct {
        const char* name;
        std::function<void(Visitor&)> build;
        std::uint8_t flags_before;
        float value;
        std::uint8_t flags;
        const char* error;
    } cases[] = {
        {"a saved modified value",
         [](Visitor& w) {
             InheritableVariable<float> saved(2.5f, VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);
             ASSERT_TRUE(kv::visit(saved, "Width", w).has_value());
         },
         0, 2.5f, 1, nullptr},
        {"unnamed bits",
         [](Visitor& w) {
             InheritableVariable<float> saved(2.5f, saved_flags(5));
             ASSERT_TRUE(kv::visit(saved, "Width", w).has_value());
         },
         2, 2.5f, 5, nullptr},
        {"nothing stored", [](Visitor&) {}, 3, 1.0f, 2, nullptr},
        {"the bare value", [](Visitor& w) { field(w, "Width", 2.5f); }, 2, 2.5f, 3, nullptr},
        {"a value of another kind",
         [](Visitor& w) {
             region_with(w, [](Visitor& r) {
                 field(r, "Value", std::uint32_t{7});
                 field(r, "Flags", std::uint8_t{1});
             });
         },
         2, 1.0f, 1, nullptr},
        {"no flags", [](Visitor& w) { region_with(w, [](Visitor& r) { field(r, "Value", 2.5f); }); }, 0, 2.5f,
         1, "field does not exist: __ROOT__ > Width > Flags"},
        {"flags of another kind",
         [](Visitor& w) {
             region_with(w, [](Visitor& r) {
                 field(r, "Value", 2.5f);
                 field(r, "Flags", std::uint32_t{1});
             });
         },
         2, 2.5f, 3, "field type does not match. expected: FieldKind::U8, actual: U32(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Visitor reader = stored(c.build);
        InheritableVariable<float> width(1.0f, saved_flags(c.flags_before));
        const kv::VisitResult result = kv::visit(width, "Width", reader);
        if (c.error == nullptr) {
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().to_string(), c.error);
        }
        EXPECT_EQ(*width, c.value);
        EXPECT_EQ(bits_of(width.flags()), c.flags);
        EXPECT_EQ(reader.breadcrumbs(), "__ROOT__");
    }
}

TEST(VariableLoading, ARectangleMissingAFieldKeepsTheOldOneWhole) {
    const Rect<float> old{{1.0f, 2.0f}, {3.0f, 4.0f}};
    Visitor reader = stored([](Visitor& w) {
        region_with(w, [](Visitor& r) {
            {
                auto value = r.enter_region("Value");
                ASSERT_TRUE(value.has_value());
                field(r, "X", 10.0f);
                field(r, "Y", 20.0f);
                field(r, "H", 40.0f);
            }
            field(r, "Flags", std::uint8_t{1});
        });
    });
    InheritableVariable<Rect<float>> viewport(old, VariableFlags::NONE);
    ASSERT_TRUE(kv::visit(viewport, "Width", reader).has_value());
    EXPECT_EQ(*viewport, old);
    EXPECT_EQ(viewport.flags(), VariableFlags::MODIFIED);
}

}  // namespace
}  // namespace kelvane_core_tests::variable_fixtures
