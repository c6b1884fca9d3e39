// The belt materials of a load and the speed they scroll at.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "client/scene/map_render.hpp"
#include "common/tests/support/source_dir.hpp"

namespace client::scene::belts_test {
namespace {

// The shader files are read from data/shaders/ under the working folder.
class BeltsInSourceTree : public ::testing::Test {
protected:
    BeltsInSourceTree() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~BeltsInSourceTree() override { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

std::optional<float> belt_speed(const kelvane_material::MaterialResource& resource) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr) return std::nullopt;
    const auto* group = binding->as_property_group();
    if (group == nullptr) return std::nullopt;
    const auto* property = group->property_ref("speed");
    if (property == nullptr) return std::nullopt;
    const auto* value = std::get_if<kelvane_material::material_property::Float>(property);
    if (value == nullptr) return std::nullopt;
    return value->value;
}

TEST_F(BeltsInSourceTree, EachBeltMaterialTakesTheSpeedOfItsIndex) {
    const std::array<double, 6> stock{12.0, 30.0, 1.0, 1.5, 8.0, 0.6};
    struct Case {
        std::vector<std::string> keys;
        std::vector<std::pair<std::string, float>> belts;  // key and speed, in list order
    };
    const std::vector<Case> cases{
        {{"led_panel"}, {}},
        {{"belt_slow", "led_panel"}, {{"belt_slow", 30.0f}}},
        {{"belt_slow", "belt"}, {{"belt", 12.0f}, {"belt_slow", 30.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front());
        std::map<std::string, kelvane_material::MaterialResource> materials;
        for (const auto& key : c.keys) materials.emplace(key, scene::map_render::shader_material(key));
        const auto belts = scene::map_render::belt_screens(materials);
        ASSERT_EQ(belts.size(), c.belts.size());
        scene::map_render::run_belts(belts, stock);
        for (std::size_t i = 0; i < belts.size(); ++i) {
            EXPECT_EQ(belts[i].material, materials.at(c.belts[i].first));
            EXPECT_EQ(belts[i].speed_index, c.belts[i].first == "belt" ? 0 : 1);
            EXPECT_EQ(belt_speed(belts[i].material), c.belts[i].second);
        }
    }
}

TEST_F(BeltsInSourceTree, ATunedCarScrollsTheBeltsAtItsOwnSpeeds) {
    std::map<std::string, kelvane_material::MaterialResource> materials;
    materials.emplace("belt", scene::map_render::shader_material("belt"));
    const auto belts = scene::map_render::belt_screens(materials);
    scene::map_render::run_belts(belts, {4.5, 9.0, 0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(belt_speed(belts[0].material), 4.5f);
    // No belts: nothing to do and nothing breaks.
    scene::map_render::run_belts({}, {4.5, 9.0, 0.0, 0.0, 0.0, 0.0});
}

TEST_F(BeltsInSourceTree, TheScreenListsAreTakenByShaderNameInNameOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> pads, leds;
        bool sign;
    };
    const std::vector<Case> cases{
        {"belt, a speed band, a pad and the sign",
         {"sign_screen", "pad_screen_turbo", "belt", "pad_screen_speed_x"},
         {"pad_screen_speed_x", "pad_screen_turbo"},
         {"pad_screen_speed_x"},
         true},
        {"the bare prefix is a pad screen, a shorter name is not",
         {"pad_screen_", "pad_screen", "pad_screen_speed"},
         {"pad_screen_", "pad_screen_speed"},
         {},
         false},
        {"no screens", {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, kelvane_material::MaterialResource> materials;
        for (const auto& name : c.names)
            materials.emplace(name, scene::map_render::shader_material("pad_screen"));
        const scene::map_render::ScreenLists lists = scene::map_render::screen_lists(materials);
        ASSERT_EQ(lists.pad_screens.size(), c.pads.size());
        for (std::size_t i = 0; i < c.pads.size(); ++i)
            EXPECT_EQ(lists.pad_screens[i], materials.at(c.pads[i]));
        ASSERT_EQ(lists.led_screens.size(), c.leds.size());
        for (std::size_t i = 0; i < c.leds.size(); ++i)
            EXPECT_EQ(lists.led_screens[i], materials.at(c.leds[i]));
        EXPECT_EQ(lists.sign_screen.has_value(), c.sign);
        if (c.sign) {
            EXPECT_EQ(*lists.sign_screen, materials.at("sign_screen"));
        }
    }
}

}  // namespace
}  // namespace client::scene::belts_test
