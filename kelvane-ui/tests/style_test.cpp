#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/support/mutation.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-ui/style/style.hpp"

namespace {

using namespace kelvane_ui;
namespace kv = kelvane_core::visitor;

std::vector<std::uint8_t> saved_style(Style& style, bool text) {
    kv::Visitor writer;
    EXPECT_TRUE(style.visit("Style", writer).has_value());
    if (!text) return *writer.save_binary_to_memory();
    auto s = writer.save_ascii_to_string();
    return std::vector<std::uint8_t>(s->begin(), s->end());
}

TEST(Style, BuiltInStylesAreFoundByIdAndNameTheSameLooks) {
    kelvane_resource::ResourceManager manager(
        std::make_shared<kelvane_core::task::TaskPool>(1, "ui-style-test"));
    register_styles(manager);
    const auto dark = manager.request<Style>("Default Style");
    const auto light = manager.request<Style>("Light Style");
    ASSERT_TRUE(dark.untyped.is_ok());
    ASSERT_TRUE(light.untyped.is_ok());
    ASSERT_EQ(dark.data_ref()->entries.size(), light.data_ref()->entries.size());
    for (std::size_t i = 0; i < dark.data_ref()->entries.size(); ++i)
        EXPECT_EQ(dark.data_ref()->entries[i].name, light.data_ref()->entries[i].name);
    EXPECT_EQ(dark.data_ref()->get<Brush>("Brush.Accent"), solid(156, 242, 58));
    EXPECT_EQ(dark.data_ref()->get<float>("Brush.Accent"), std::nullopt);  // another kind
    EXPECT_EQ(dark.data_ref()->get<float>("Float.Missing"), std::nullopt);
}

TEST(Style, ReadsBackWhatItWroteInBothForms) {
    Style style;
    style.set("Float.CornerRadius", 7.0f);
    style.set("Thickness.Stroke", Thickness{4, 0, 0, 0});
    style.set("Brush.Glow",
              brush::RadialGradient{{0.5f, 0.5f}, {{0, Color{1, 2, 3, 4}}, {1, Color{0, 0, 0, 0}}}});
    style.set("Color.Lamp", Color{255, 190, 92, 255});
    style.set("Float.CornerRadius", 3.0f);  // replaced in place
    ASSERT_EQ(style.entries.size(), 4u);
    for (const bool text : {false, true}) {
        auto read = read_style(saved_style(style, text));
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->get<float>("Float.CornerRadius"), 3.0f);
        EXPECT_EQ(read->get<Thickness>("Thickness.Stroke"), (Thickness{4, 0, 0, 0}));
        EXPECT_EQ(read->get<Brush>("Brush.Glow"), style.get<Brush>("Brush.Glow"));
        EXPECT_EQ(read->get<Color>("Color.Lamp"), (Color{255, 190, 92, 255}));
        EXPECT_EQ(saved_style(*read, text), saved_style(style, text));
    }
}

TEST(StyleFuzz, MutatedStyleFilesNeverCrash) {
    Style style = *default_style().resource.data_ref();
    for (const bool text : {false, true}) {
        const std::vector<common::testing::Bytes> seeds{saved_style(style, text)};
        common::testing::fuzz_reader(
            text ? "style text" : "style binary", seeds, 300, 0x57e1,
            [](const common::testing::Bytes& bytes) { return read_style(bytes).has_value(); });
    }
}

}  // namespace
