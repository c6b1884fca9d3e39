// The car-look editor's answers on the settings record: typed numbers kept
// within their rows' ranges, the decal list edited, and the random look with
// its generator, palette and draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "client/input/menu/car_look_actions.hpp"
#include "client/menu/menu.hpp"
#include "game/wire/style/countries.hpp"

namespace client::input::menu {
namespace {

using game::wire::style::Rgb;
using settings::DecalRow;
using settings::PrefTag;
using Edit = ::client::menu::neighbours::DecalEdit;

GameSettings with_decals(std::size_t count) {
    GameSettings s;
    for (std::size_t i = 0; i < count; ++i) {
        CarDecal d = new_decal();
        d.along_permille = static_cast<std::int16_t>(i);  // tells the decals apart
        s.decals.push_back(d);
    }
    return s;
}

TEST(TypedNumber, EachRowKeepsItsRange) {
    struct Case {
        Pref pref;
        std::int32_t typed;
        double stored;
    };
    const auto number_of = [](const GameSettings& s, Pref p) -> double {
        switch (p.tag) {
            case PrefTag::CarPaintAngle:
                return s.paint_angle;
            case PrefTag::CarPaintSpacing:
                return s.paint_spacing;
            case PrefTag::CarPaintBlend:
                return s.paint_blend;
            case PrefTag::CarPatternScale:
                return s.pattern_scale_percent;
            case PrefTag::CarLowerBand:
                return s.lower_band_percent;
            case PrefTag::CarFrontFenderReach:
                return s.front_fender_reach_cm;
            case PrefTag::CarRearFenderReach:
                return s.rear_fender_reach_cm;
            case PrefTag::CarFenderFade:
                return s.fender_fade_percent;
            case PrefTag::CarUpperBand:
                return s.upper_band_percent;
            case PrefTag::CarPinstripeWidth:
                return s.pinstripe_mm;
            case PrefTag::CarRaceNumber:
                return s.race_number ? static_cast<double>(*s.race_number) : -1.0;
            default:
                break;
        }
        const CarDecal& d = s.decals.at(p.decal_index);
        switch (p.decal_row) {
            case DecalRow::Along:
                return d.along_permille;
            case DecalRow::Up:
                return d.up_permille;
            case DecalRow::Across:
                return d.across_permille;
            case DecalRow::Size:
                return d.size_permille;
            case DecalRow::StretchAcross:
                return d.stretch_across_percent;
            case DecalRow::StretchUp:
                return d.stretch_up_percent;
            case DecalRow::Angle:
                return d.angle_degrees;
            case DecalRow::FrameSize:
                return d.frame_size_percent;
            default:
                return -1.0;
        }
    };
    const std::vector<Case> cases = {
        {PrefTag::CarPaintAngle, -30, 330},
        {PrefTag::CarPaintAngle, 725, 5},
        {PrefTag::CarPaintAngle, -720, 0},
        {PrefTag::CarPaintSpacing, 2, 0.05},
        {PrefTag::CarPaintSpacing, 40, 0.40},
        {PrefTag::CarPaintBlend, 150, 1.0},
        {PrefTag::CarPaintBlend, -5, 0.0},
        {PrefTag::CarPatternScale, 300, 250},
        {PrefTag::CarPatternScale, 3, 20},
        {PrefTag::CarLowerBand, 61, 60},
        {PrefTag::CarFrontFenderReach, 5, 20},
        {PrefTag::CarRearFenderReach, 500, 120},
        {PrefTag::CarFenderFade, 101, 100},
        {PrefTag::CarUpperBand, -1, 0},
        {PrefTag::CarPinstripeWidth, 0, 1},
        {PrefTag::CarRaceNumber, 150, 99},
        {PrefTag::CarRaceNumber, -4, 0},
        {Pref::car_decal(1, DecalRow::Along), 900, 500},
        {Pref::car_decal(1, DecalRow::Up), -900, -500},
        {Pref::car_decal(0, DecalRow::Across), 123, 123},
        {Pref::car_decal(1, DecalRow::Size), 5, 20},
        {Pref::car_decal(1, DecalRow::Size), 5000, 1000},
        {Pref::car_decal(0, DecalRow::StretchAcross), 9, 10},
        {Pref::car_decal(0, DecalRow::StretchUp), 251, 250},
        {Pref::car_decal(1, DecalRow::Angle), -90, 270},
        {Pref::car_decal(1, DecalRow::FrameSize), 24, 25},
    };
    for (const Case& c : cases) {
        GameSettings s = with_decals(2);
        EXPECT_TRUE(store_typed_number(s, c.pref, c.typed)) << settings::debug_text(c.pref);
        EXPECT_NEAR(number_of(s, c.pref), c.stored, 1e-6)
            << settings::debug_text(c.pref) << " typed " << c.typed;
    }
}

TEST(TypedNumber, RowsWithoutANumberAndDecalsPastTheEndStoreNothing) {
    for (const Pref pref :
         {Pref(PrefTag::CarBodyColor), Pref(PrefTag::Fov), Pref::car_decal(3, DecalRow::Size),
          Pref::car_decal(0, DecalRow::Shape), Pref::car_decal(2, DecalRow::Angle)}) {
        GameSettings s = with_decals(2);
        const GameSettings before = s;
        EXPECT_FALSE(store_typed_number(s, pref, 77)) << settings::debug_text(pref);
        EXPECT_EQ(s, before) << settings::debug_text(pref);
    }
}

TEST(DecalEdits, ChangeTheListOnlyWhenTheirDecalExists) {
    struct Case {
        std::string name;
        std::size_t decals;
        Edit edit;
        std::vector<std::int16_t> along_after;  // empty: the list stays as it was
    };
    const std::vector<Case> cases = {
        {"add", 2, {Edit::Kind::Add, 0}, {0, 1, 0}},
        {"copy", 3, {Edit::Kind::Copy, 1}, {0, 1, 51, 2}},
        {"copy past the end", 2, {Edit::Kind::Copy, 2}, {}},
        {"delete", 3, {Edit::Kind::Delete, 0}, {1, 2}},
        {"delete past the end", 3, {Edit::Kind::Delete, 3}, {}},
        {"earlier", 3, {Edit::Kind::Earlier, 2}, {0, 2, 1}},
        {"earlier of the first", 3, {Edit::Kind::Earlier, 0}, {}},
        {"later", 3, {Edit::Kind::Later, 0}, {1, 0, 2}},
        {"later of the last", 3, {Edit::Kind::Later, 2}, {}},
        {"later of none", 0, {Edit::Kind::Later, 0}, {}},
    };
    for (const Case& c : cases) {
        GameSettings s = with_decals(c.decals);
        const std::vector<CarDecal> before = s.decals;
        const bool changed = edit_decals(s.decals, c.edit);
        EXPECT_EQ(changed, !c.along_after.empty()) << c.name;
        if (c.along_after.empty()) {
            EXPECT_EQ(s.decals, before) << c.name;
            continue;
        }
        std::vector<std::int16_t> along;
        for (const CarDecal& d : s.decals) along.push_back(d.along_permille);
        EXPECT_EQ(along, c.along_after) << c.name;
    }
}

TEST(DecalEdits, ACopyGoesTowardTheNoseNextToItsOriginal) {
    GameSettings s = with_decals(2);
    s.decals[0].along_permille = 480;
    s.decals[0].shape = 3;
    ASSERT_TRUE(edit_decals(s.decals, {Edit::Kind::Copy, 0}));
    ASSERT_EQ(s.decals.size(), 3u);
    EXPECT_EQ(s.decals[1].along_permille, 500);
    EXPECT_EQ(s.decals[1].shape, 3);
    EXPECT_EQ(s.decals[2].along_permille, 1);  // the second decal moved down one
}

TEST(DecalEdits, AFullListTakesNoMore) {
    GameSettings s = with_decals(::client::menu::MAX_DECALS);
    const std::vector<CarDecal> before = s.decals;
    EXPECT_FALSE(edit_decals(s.decals, {Edit::Kind::Add, 0}));
    EXPECT_FALSE(edit_decals(s.decals, {Edit::Kind::Copy, 5}));
    EXPECT_EQ(s.decals, before);
    EXPECT_TRUE(edit_decals(s.decals, {Edit::Kind::Delete, 5}));
    EXPECT_TRUE(edit_decals(s.decals, {Edit::Kind::Add, 0}));
    EXPECT_EQ(s.decals.back(), new_decal());
}

TEST(LookGenerator, StepsAsThePublishedXorshiftStar) {
    // From state 1, worked by hand: the three shifts, then the multiplier.
    LookRandom draws(1);
    EXPECT_EQ(draws.step(), 5180492295206395165ull);
    EXPECT_EQ(draws.state, 0x2000001ull);
    EXPECT_EQ(draws.step(), 12380297144915551517ull);
    EXPECT_EQ(draws.step(), 13389498078930870103ull);
}

TEST(LookGenerator, ASeedIsNeverZeroAndDrawsAreShares) {
    EXPECT_EQ(LookRandom(0).state, 1u);
    EXPECT_EQ(LookRandom(6).state, 7u);
    LookRandom draws(0x9e3779b97f4a7c15ull);
    for (int i = 0; i < 2000; ++i) {
        const float u = draws.draw();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}

TEST(LookGenerator, TheSeedMixesTheClockBitsWithTheWallClock) {
    // 1.5 is 0x3FC00000 as a float.
    EXPECT_EQ(random_look_seed(1.5, 100), (0x3FC00000ull << 17) ^ 100u);
    EXPECT_EQ(random_look_seed(0.0, 7), 7u);
    // The clock is taken as a 32-bit float: times that round alike seed alike.
    EXPECT_EQ(random_look_seed(1000.0, 5), random_look_seed(1000.00001, 5));
    EXPECT_NE(random_look_seed(1000.0, 5), random_look_seed(1000.5, 5));
}

TEST(LookGenerator, TheTopDrawRoundsToOneYetGivesFourDecals) {
    // The largest 53-bit output becomes 1.0 as a float: five decals, but for
    // the limit.
    EXPECT_EQ(static_cast<float>((1ull << 53) - 1) * 0x1p-53f, 1.0f);
    struct Case {
        float draw;
        std::uint32_t decals;
    };
    for (const Case c :
         {Case{0.0f, 0}, Case{0.199f, 0}, Case{0.2f, 1}, Case{0.61f, 3}, Case{0.999f, 4}, Case{1.0f, 4}})
        EXPECT_EQ(random_decal_count(c.draw), c.decals) << c.draw;
}

TEST(LookColours, HueSaturationValueAsBytes) {
    struct Case {
        float h, s, v;
        Rgb rgb;
    };
    const std::vector<Case> cases = {
        {0.0f, 1.0f, 1.0f, {255, 0, 0}},        {1.0f / 6.0f, 1.0f, 1.0f, {255, 255, 0}},
        {1.0f / 3.0f, 1.0f, 1.0f, {0, 255, 0}}, {0.5f, 1.0f, 1.0f, {0, 255, 255}},
        {2.0f / 3.0f, 1.0f, 1.0f, {0, 0, 255}}, {5.0f / 6.0f, 1.0f, 1.0f, {255, 0, 255}},
        {1.0f, 1.0f, 1.0f, {255, 0, 0}},        {0.3f, 0.0f, 0.5f, {128, 128, 128}},
        {0.0f, 0.5f, 1.0f, {255, 128, 128}},    {0.25f, 1.0f, 0.0f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rgb got = hsv_colour(c.h, c.s, c.v);
        EXPECT_EQ(got, c.rgb) << c.h << " " << c.s << " " << c.v << " gave " << int(got.red) << ","
                              << int(got.green) << "," << int(got.blue);
    }
}

TEST(LookColours, ThePaletteKeepsEachColoursCharacter) {
    for (const std::uint64_t seed : {1ull, 42ull, 0xdeadbeefull, 1ull << 40}) {
        LookRandom draws(seed);
        const auto palette = random_palette(draws);
        const auto lightest = [](Rgb c) { return std::max({c.red, c.green, c.blue}); };
        const auto darkest = [](Rgb c) { return std::min({c.red, c.green, c.blue}); };
        EXPECT_GE(lightest(palette[0]), 140) << seed;  // value at least 0.55
        EXPECT_GE(lightest(palette[1]), 178) << seed;  // value at least 0.7
        EXPECT_LE(lightest(palette[2]), 46) << seed;   // dark: value at most 0.18
        EXPECT_GE(darkest(palette[3]), 195) << seed;   // light: little colour, bright
        EXPECT_EQ(lightest(palette[4]), 255) << seed;  // bright: full value
        EXPECT_EQ(darkest(palette[4]), 51) << seed;    // saturation 0.8
        EXPECT_LE(lightest(palette[5]), 36) << seed;   // near black
        // Twelve draws were taken, no more.
        LookRandom again(seed);
        for (int i = 0; i < 12; ++i) (void)again.step();
        EXPECT_EQ(draws.state, again.state) << seed;
    }
}

TEST(RandomLook, TheSameClockGivesTheSameLook) {
    GameSettings first = with_decals(5);
    GameSettings second = first;
    LookRandom a(random_look_seed(12.25, 1'767'000'000));
    LookRandom b(random_look_seed(12.25, 1'767'000'000));
    randomize_look(first, a);
    randomize_look(second, b);
    EXPECT_EQ(first, second);
    // The lowest bit of the seed is always set: two seconds on, not one.
    GameSettings third = with_decals(5);
    LookRandom c(random_look_seed(12.25, 1'767'000'002));
    randomize_look(third, c);
    EXPECT_NE(first.car_style(), third.car_style()) << "another second, another look";
}

TEST(RandomLook, FixedColoursFollowThePaletteAndOtherSettingsStay) {
    std::set<std::size_t> decal_counts;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        GameSettings s = with_decals(7);
        s.flag = "FR";
        s.fov_degrees = 93.0f;
        s.player_name = "Ann";
        LookRandom palette_draws(seed);
        const auto palette = random_palette(palette_draws);
        LookRandom draws(seed);
        randomize_look(s, draws);
        EXPECT_EQ(s.body_color, palette[0]) << seed;
        EXPECT_EQ(s.underglow_color, s.digit_color) << seed;
        EXPECT_EQ(s.underglow_color, palette[4]) << seed;
        EXPECT_EQ(s.tyre_color, palette[5]) << seed;
        EXPECT_EQ(s.tyre_wall_color, palette[5]) << seed;
        for (const auto& tach : s.tach_colors) EXPECT_EQ(tach, palette[4]) << seed;
        EXPECT_LE(s.decals.size(), 4u) << seed;
        for (const CarDecal& d : s.decals) {
            EXPECT_TRUE(d.color.has_value()) << seed;
            EXPECT_TRUE(d.accent.has_value()) << seed;
        }
        decal_counts.insert(s.decals.size());
        EXPECT_EQ(s.flag, "FR") << "a flag the driver set stays";
        EXPECT_EQ(s.fov_degrees, 93.0f);
        EXPECT_EQ(s.player_name, "Ann");
    }
    EXPECT_GE(decal_counts.size(), 3u) << "the number of decals is drawn";
}

TEST(RandomLook, NoFlagShownGetsACountry) {
    std::set<std::string> codes;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        GameSettings s;
        s.flag = "none";
        LookRandom draws(seed);
        randomize_look(s, draws);
        const auto& countries = game::wire::style::COUNTRIES;
        EXPECT_TRUE(std::any_of(countries.begin(), countries.end(), [&](const auto& c) {
            return c.code == s.flag;
        })) << s.flag;
        codes.insert(s.flag);
    }
    EXPECT_GT(codes.size(), 10u);
    GameSettings automatic;  // "" follows the account and stays
    LookRandom draws(3);
    randomize_look(automatic, draws);
    EXPECT_EQ(automatic.flag, "");
}

TEST(CarLookRows, FiftySixRowsInTagOrder) {
    const std::vector<Pref>& rows = car_look_prefs();
    ASSERT_EQ(rows.size(), 56u);
    EXPECT_EQ(rows.front(), Pref(PrefTag::CarBodyColor));
    EXPECT_EQ(rows.back(), Pref(PrefTag::CarDigits));
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](Pref a, Pref b) { return a.tag < b.tag; }));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), Pref(PrefTag::CarDecal)), 0);
    EXPECT_TRUE(car_look_pref(Pref::car_decal(2, DecalRow::Size)));
    EXPECT_FALSE(car_look_pref(PrefTag::PedalDeadzone));
    EXPECT_FALSE(car_look_pref(PrefTag::Flag));
}

}  // namespace
}  // namespace client::input::menu
