#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "game/wire/style/countries.hpp"
#include "game/wire/style/decal_tables.hpp"
#include "game/wire/style/logos.hpp"
#include "game/wire/style/percent_text.hpp"
#include "game/wire/style/special_flags.hpp"
#include "game/wire/style/tire_makers.hpp"

namespace {

using namespace game::wire::style;

bool is_id(std::string_view id) {
    if (id.empty() || id.front() == '_' || id.back() == '_') return false;
    for (char c : id) {
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
              c == '_'))
            return false;
    }
    return true;
}

TEST(PercentText, TenthsOfAPercent) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},    {10, "1"},     {15, "1.5"},   {-1, "-0.1"},        {-5, "-0.5"},      {20, "2"},
        {25, "2.5"}, {-500, "-50"}, {1000, "100"}, {-32768, "-3276.8"}, {65535, "6553.5"},
    };
    for (const auto& [permille, text] : cases) EXPECT_EQ(percent_text(permille), text) << permille;
}

TEST(StyleTables, TireMakersAreTheirLogoNumbers) {
    const std::uint16_t numbers[] = {30, 7, 9, 12, 16, 40, 14, 69, 82, 47, 55, 59, 63, 68, 108, 126};
    ASSERT_EQ(std::size(numbers), TIRE_MAKERS.size());
    for (std::size_t i = 0; i < TIRE_MAKERS.size(); ++i) {
        EXPECT_EQ(tyre_brand_logo(TIRE_MAKERS[i]), numbers[i]) << TIRE_MAKERS[i];
        EXPECT_TRUE(is_tire_maker_logo(numbers[i]));
    }
    EXPECT_EQ(tyre_brand_logo("velarkin"), 0);
    EXPECT_EQ(tyre_brand_logo("wurth"), 127);
    EXPECT_EQ(tyre_brand_logo("Pirelli"), std::nullopt);
    EXPECT_FALSE(is_tire_maker_logo(0));
}

TEST(StyleTables, NamesAreUniqueAndWellFormed) {
    std::set<std::string_view> codes;
    for (const Country& c : COUNTRIES) {
        EXPECT_TRUE(c.code.size() == 2 && std::isupper(static_cast<unsigned char>(c.code[0])) &&
                    std::isupper(static_cast<unsigned char>(c.code[1])))
            << c.name;
        EXPECT_TRUE(codes.insert(c.code).second) << c.code;
    }
    std::set<std::string_view> flags;
    for (const SpecialFlag& f : SPECIAL_FLAGS) {
        EXPECT_TRUE(is_id(f.id)) << f.id;
        EXPECT_FALSE(f.label.empty()) << f.id;
        EXPECT_TRUE(flags.insert(f.id).second) << f.id;
    }
    std::set<std::string_view> logos;
    for (const Logo& l : LOGOS) {
        EXPECT_TRUE(is_id(l.name)) << l.name;
        EXPECT_TRUE(logos.insert(l.name).second) << l.name;
    }
    std::set<std::string_view> fonts;
    for (const DecalFont& f : DECAL_FONTS) {
        EXPECT_TRUE(is_id(f.id)) << f.id;
        EXPECT_TRUE(fonts.insert(f.id).second) << f.id;
    }
    EXPECT_EQ(DECAL_SHAPES[LOGO_SHAPE], "logo");
    EXPECT_EQ(DECAL_FONTS[0].id, "stock");
}

}  // namespace
