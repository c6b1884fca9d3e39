// The headline banners' motion from an injected clock: the three art layers
// of arriving and leaving headlines, the sweep of light, the fireworks'
// bursts and sparks; and the banner placement on a live UI (no window):
// the outgoing digit in the first slot, the sparks drawn, a settled
// headline silent.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "client/hud/headline_motion.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/hud/hud.hpp"

namespace client::hud::headline_motion {
namespace {

TEST(HeadlineMotion, ArrivingLayersFollowTheirEases) {
    struct Case {
        std::string_view text;
        std::uint8_t tint;
        float t;
        std::size_t layer;
        Piece want;
    };
    const Case cases[] = {
        // A digit's number unseen while the last one goes, at 1.6 times its size.
        {"2", 0, 0.05f, 2, {0, 0, 1.6f, 0.0f, 1}},
        // Then it pops from there: 0.06 s on, 1 + 0.6 × 0.625³.
        {"2", 0, 0.12f, 2, {0, 0, 1.146484f, 1.0f, 1}},
        // Its plate wiped in by 0.12 s, its bar sliding from the left.
        {"2", 0, 0.06f, 0, {0, 0, 1, 1, 0.875f}},
        {"2", 0, 0.09f, 1, {-0.0625f, 0, 1, 1.0f, 1}},
        {"3", 0, 0.5f, 2, {0, 0, 1, 1, 1}},
        // A word 0.1 s old: the plate 1 − 0.375³ revealed, the letters at 1.7 and unseen.
        {"GO", 0, 0.1f, 0, {0, 0, 1, 1, 0.947266f}},
        {"GO", 0, 0.1f, 2, {0, 0, 1.7f, 0.0f, 1}},
        // A world record starts at 2.3 times its size.
        {"WORLD RECORD", 5, 0.0f, 2, {0, 0, 2.3f, 0.0f, 1}},
        // Settled at 0.34 s; a world record then breathes: half a period on, 2 × 0.0175.
        {"GOLD MEDAL", 2, 0.34f, 2, {0, 0, 1, 1, 1}},
        {"WORLD RECORD", 5, 0.34f + 0.375f, 2, {0, 0, 1.035f, 1, 1}},
        // "12" is a digit text; a world record's digits are not.
        {"12", 0, 0.12f, 2, {0, 0, 1.146484f, 1.0f, 1}},
    };
    for (const Case& c : cases) {
        const Piece got = arriving(c.text, c.tint, c.t)[c.layer];
        SCOPED_TRACE(::testing::Message() << c.text << " at " << c.t << " layer " << c.layer);
        EXPECT_NEAR(got.x, c.want.x, 1e-4f);
        EXPECT_NEAR(got.zoom, c.want.zoom, 1e-4f);
        EXPECT_NEAR(got.opacity, c.want.opacity, 1e-4f);
        EXPECT_NEAR(got.reveal, c.want.reveal, 1e-4f);
    }
    EXPECT_TRUE(countdown_digit("12", 0));
    EXPECT_FALSE(countdown_digit("1", 5));
    EXPECT_FALSE(countdown_digit("GO", 0));
    EXPECT_FALSE(countdown_digit("", 0));
}

TEST(HeadlineMotion, LeavingHeadlinesFadeOrSwellThenGo) {
    // A digit goes where it stood: halfway through its number's 0.06 s,
    // the number 1.125 times its size at (1 − 0.5)² opacity, the plate a
    // quarter through its 0.12 s.
    const std::optional<Pieces> digit = leaving("2", 0, 0.03f);
    ASSERT_TRUE(digit);
    for (const Piece& piece : *digit) {
        EXPECT_FLOAT_EQ(piece.x, 0.0f);
        EXPECT_FLOAT_EQ(piece.y, 0.0f);
    }
    EXPECT_NEAR((*digit)[2].zoom, 1.125f, 1e-5f);
    EXPECT_NEAR((*digit)[2].opacity, 0.25f, 1e-5f);
    EXPECT_NEAR((*digit)[0].opacity, 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ((*leaving("2", 0, 0.06f))[2].opacity, 0.0f);
    EXPECT_TRUE(leaving("2", 0, 0.119f));
    EXPECT_FALSE(leaving("2", 0, 0.12f));
    // A word's plate gone in 0.1 s while its letters swell from 0.9 to 1.8.
    const std::optional<Pieces> word = leaving("GO", 0, 0.11f);
    ASSERT_TRUE(word);
    EXPECT_FLOAT_EQ((*word)[0].opacity, 0.0f);
    EXPECT_NEAR((*word)[2].zoom, 0.9f + 0.9f * 0.875f, 1e-5f);
    EXPECT_NEAR((*word)[2].opacity, 0.75f * 0.75f, 1e-5f);
    EXPECT_NEAR((*leaving("GO", 0, 0.0f))[2].zoom, 0.9f, 1e-6f);
    EXPECT_FALSE(leaving("GO", 0, 0.22f));
}

// The start's count reads as one number in every frame of a change: the
// number going out never stands beside, nor shows with, the one coming in.
TEST(HeadlineMotion, TheCountShowsOneNumberInEveryFrameOfAChange) {
    const std::pair<std::string_view, std::string_view> changes[] = {
        {"3", "2"}, {"2", "1"}, {"1", "GO"}, {"10", "9"}};
    for (const auto& [out, in] : changes) {
        for (int frame = 0; frame <= 120; ++frame) {
            const float e = float(frame) / 240.0f;
            SCOPED_TRACE(::testing::Message() << out << " to " << in << " at " << e << " s");
            const std::optional<Pieces> going = leaving(out, 0, e);
            const Pieces coming = arriving(in, 0, e);
            if (!going) continue;
            for (const Piece& piece : *going) EXPECT_FLOAT_EQ(piece.x, 0.0f);
            EXPECT_FALSE((*going)[2].opacity > 0.003f && coming[2].opacity > 0.003f)
                << "both numbers show: " << (*going)[2].opacity << " and " << coming[2].opacity;
        }
        // And the one coming in does show, once the other has gone.
        EXPECT_GT(arriving(in, 0, 0.5f)[2].opacity, 0.99f) << in;
    }
}

TEST(HeadlineMotion, TheSweepCrossesOnceOrEveryWorldRecordPeriod) {
    const Sweep record = sweep_of("WORLD RECORD", 5, 0.59f);
    EXPECT_TRUE(record.sweeping);
    EXPECT_NEAR(record.phase, 0.23f, 1e-5f);
    const Sweep again = sweep_of("WORLD RECORD", 5, 0.59f + 1.3f);
    EXPECT_TRUE(again.sweeping);
    EXPECT_NEAR(again.phase, 0.23f, 1e-4f);
    EXPECT_FALSE(sweep_of("WORLD RECORD", 5, 0.36f + 0.5f).sweeping);
    EXPECT_TRUE(sweep_of("GO", 0, 0.59f).sweeping);
    EXPECT_FALSE(sweep_of("GO", 0, 0.59f + 1.3f).sweeping);
    EXPECT_FALSE(sweep_of("GO", 0, 0.35f).sweeping);
    EXPECT_FALSE(sweep_of("3", 0, 0.59f).sweeping);
    // The band's centre on strip 12 when 1.34 × share − 0.17 = 12.5 / 24.
    const float share = (12.5f / 24.0f + 0.17f) / 1.34f;
    const Sweep mid{true, share * 0.38f};
    EXPECT_NEAR(strip_brightness(mid, 12), 1.0f, 1e-4f);
    EXPECT_GT(strip_brightness(mid, 11), 0.5f);
    EXPECT_FLOAT_EQ(strip_brightness(mid, 0), 0.0f);
    EXPECT_FLOAT_EQ(strip_brightness(mid, 23), 0.0f);
    EXPECT_FLOAT_EQ(strip_brightness(Sweep{false, mid.phase}, 12), 0.0f);
}

TEST(HeadlineMotion, BurstsStartInARowThenEveryFifthOfASecond) {
    EXPECT_EQ(bursts_started(0.0f), 0u);
    EXPECT_EQ(bursts_started(0.039f), 0u);
    EXPECT_EQ(bursts_started(0.04f), 1u);
    EXPECT_EQ(bursts_started(0.59f), 7u);
    EXPECT_EQ(bursts_started(1.1f), 10u);  // 0 to 6 and three at 0.6, 0.8 and 1.0 s
    EXPECT_EQ(bursts_started(100.1f), 7u + 498u);
    EXPECT_TRUE(fireworks(0.039f, 16.0f, 9.0f).empty());
    // Counted against each burst on its own: a streak while rising, 48 sparks exploding.
    for (const float t : {0.2f, 1.1f, 2.5f, 37.3f}) {
        const std::vector<Spark> all = fireworks(t, 16.0f, 9.0f);
        std::size_t expected = 0;
        for (std::uint32_t k = 0; k < bursts_started(t); ++k) {
            std::vector<Spark> one;
            burst_sparks(k, t - burst_start(k), 16.0f, 9.0f, one);
            EXPECT_TRUE(one.size() == 0 || one.size() == 1 || one.size() == 48) << k;
            expected += one.size();
        }
        EXPECT_EQ(all.size(), expected) << t;
        EXPECT_GT(all.size(), 0u) << t;
    }
}

std::uint32_t burst_of_kind(bool glowing) {
    for (std::uint32_t k = 0;; ++k) {
        const std::uint32_t kind = burst_kind(k);
        if ((kind >= 6 && kind <= 8) == glowing) return k;
    }
}

TEST(HeadlineMotion, BurstsRiseAsAStreakThenFlashAndBurnOut) {
    std::vector<Spark> rising;
    burst_sparks(3, 0.1f, 16.0f, 9.0f, rising);
    ASSERT_EQ(rising.size(), 1u);
    EXPECT_FLOAT_EQ(rising[0].brightness, 0.0f);
    EXPECT_FLOAT_EQ(rising[0].alpha, 1.0f);
    EXPECT_FLOAT_EQ(rising[0].w, 0.09f);
    for (const bool glowing : {false, true}) {
        const std::uint32_t k = burst_of_kind(glowing);
        std::vector<Spark> flash;
        burst_sparks(k, 0.3f, 16.0f, 9.0f, flash);
        ASSERT_EQ(flash.size(), 48u) << glowing;
        for (const Spark& s : flash) {
            EXPECT_FLOAT_EQ(s.brightness, 1.0f);
            EXPECT_FLOAT_EQ(s.alpha, 1.0f);
        }
        const float gone = glowing ? 2.4f : 1.8f;
        std::vector<Spark> late, after;
        burst_sparks(k, gone - 0.01f, 16.0f, 9.0f, late);
        burst_sparks(k, gone + 0.001f, 16.0f, 9.0f, after);
        EXPECT_EQ(late.size(), 48u) << glowing;
        EXPECT_TRUE(after.empty()) << glowing;
    }
}

TEST(HeadlineMotion, TwoRingBurstsLaunchEveryThirdSparkAtHalfSpeed) {
    std::uint32_t k = 0;
    while (burst_kind(k) != 9) ++k;
    std::vector<Spark> sparks;
    burst_sparks(k, 0.3f, 16.0f, 9.0f, sparks);
    ASSERT_EQ(sparks.size(), 48u);
    // At the explosion the half-length is 0.07 × the launch speed.
    for (std::size_t i = 0; i < 48; ++i) {
        const float speed = sparks[i].half_length / 0.07f / 6.4f;
        if (i % 3 == 0)
            EXPECT_NEAR(speed, 0.52f, 0.021f) << i;
        else
            EXPECT_NEAR(speed, 0.98f, 0.021f) << i;
    }
}

}  // namespace
}  // namespace client::hud::headline_motion

namespace client::hud {
namespace {

class BannerOnUi : public ::testing::Test {
protected:
    static constexpr glm::vec2 SCREEN{1280, 720};
    void SetUp() override {
        static const HudFonts fonts = load_fonts(VELARKIN_SOURCE_DIR);
        ui.emplace(SCREEN);
        hud.emplace(
            Hud::with_fonts(*ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
    }
    // Sets the banner at `now` and places it, giving the messages sent.
    std::uint64_t step(std::string_view name, std::string_view text, std::uint8_t tint, float now) {
        hud->set_banner(name, common::testing::own(text), tint, now);
        const std::uint64_t before = hud->messages_sent();
        hud->place_banner(*ui, hud->banners.at(std::string(name)), -1.0f, 200.0f, SCREEN);
        ui->update(SCREEN, 0.0f);
        return hud->messages_sent() - before;
    }
    const kelvane_ui::Widget& widget(WidgetHandle h) const { return *ui->try_get(h); }

    std::optional<UserInterface> ui;
    std::optional<Hud> hud;
};

TEST_F(BannerOnUi, AReplacedDigitGoesOutWhereItStoodBeforeTheNextShows) {
    step("countdown", "2", 0, 10.0f);
    step("countdown", "2", 0, 11.0f);
    const Banner& banner = hud->banners.at("countdown");
    const float settled = widget(banner.slots[1].art[2]).desired_position.x;
    const auto seen = [&](WidgetHandle w) {
        return widget(w).visible && widget(w).opacity.value_or(1.0f) > 0.003f;
    };
    // Frame by frame at 120 frames a second over the change: one number.
    bool went = false;
    for (int frame = 0; frame <= 36; ++frame) {
        const float now = 11.0f + float(frame) / 120.0f;
        SCOPED_TRACE(::testing::Message() << now - 11.0f << " s into the change");
        step("countdown", "1", 0, now);
        const WidgetHandle out = banner.slots[0].art[2];
        const WidgetHandle in = banner.slots[1].art[2];
        EXPECT_FALSE(seen(out) && seen(in)) << "the 2 and the 1 both show";
        if (banner.previous && seen(out)) {
            EXPECT_EQ(banner.previous->text, "2");
            EXPECT_NEAR(widget(out).desired_position.x, settled, 0.5f);
        }
        went = went || !banner.previous;
    }
    EXPECT_TRUE(went);
    for (WidgetHandle w : banner.slots[0].art) EXPECT_FALSE(widget(w).visible);
    EXPECT_TRUE(seen(banner.slots[1].art[2]));
}

TEST_F(BannerOnUi, AWordSweepsItsStripsAndASettledHeadlineSendsNothing) {
    step("countdown", "GO", 0, 5.0f);
    step("countdown", "GO", 0, 5.0f + 0.36f + 0.19f);  // the band half across
    const Banner& banner = hud->banners.at("countdown");
    std::size_t lit = 0;
    for (WidgetHandle w : banner.slots[1].images) lit += widget(w).visible ? 1 : 0;
    EXPECT_GT(lit, 4u);
    EXPECT_LT(lit, 12u);
    EXPECT_FALSE(widget(banner.slots[1].globe_image).visible);
    EXPECT_GT(step("countdown", "GO", 0, 6.0f), 0u);  // the sweep ends
    for (WidgetHandle w : banner.slots[1].images) EXPECT_FALSE(widget(w).visible);
    EXPECT_EQ(step("countdown", "GO", 0, 7.0f), 0u);
    EXPECT_EQ(step("countdown", "GO", 0, 8.0f), 0u);
}

TEST_F(BannerOnUi, AWorldRecordShowsItsPlanetAndDrawsEverySpark) {
    step("award", "WORLD RECORD", 5, 2.0f);
    step("award", "WORLD RECORD", 5, 3.1f);
    const Banner& banner = hud->banners.at("award");
    EXPECT_TRUE(widget(banner.slots[1].globe_image).visible);
    const Painted& art = *hud->art_of("WORLD RECORD", 5);
    const float unit = float(art.art.main.height);
    const float art_width = float(art.art.main.width) / unit;
    const std::size_t sparks = headline_motion::fireworks(banner.now - banner.current.start,
                                                          std::max(SCREEN.x / unit, art_width), art_width)
                                   .size();
    ASSERT_GT(sparks, 0u);
    std::size_t shown = 0;
    for (WidgetHandle w : banner.sparks) shown += widget(w).visible ? 1 : 0;
    EXPECT_EQ(shown, std::min<std::size_t>(sparks, 816));
    EXPECT_TRUE(widget(banner.sparks[0]).visible);
    EXPECT_FALSE(widget(banner.sparks[815]).visible);
    // The planet and the sparks draw through the HUD's two looks, the sparks
    // showing the streak.
    const auto* globe = widget(banner.slots[1].globe_image).as<kelvane_ui::widget_kind::Image>();
    ASSERT_NE(globe, nullptr);
    ASSERT_TRUE(globe->material);
    EXPECT_EQ(*globe->material, hud->globe);
    EXPECT_EQ(*globe->texture, art.textures[4]);
    const auto* spark = widget(banner.sparks[0]).as<kelvane_ui::widget_kind::Image>();
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(*spark->material, hud->spark.material);
    EXPECT_EQ(*spark->texture, hud->spark.streak);
    // A plain medal hides both.
    step("award", "GOLD MEDAL", 2, 4.0f);
    step("award", "GOLD MEDAL", 2, 5.0f);
    EXPECT_FALSE(widget(banner.slots[1].globe_image).visible);
    for (WidgetHandle w : banner.sparks) EXPECT_FALSE(widget(w).visible);
}

// The globe material's value of a property, of the kind asked.
template <class T>
std::optional<T> globe_property(const Hud& hud, std::string_view name) {
    auto material = hud.globe.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr || binding->as_property_group() == nullptr) return std::nullopt;
    const auto* property = binding->as_property_group()->property_ref(name);
    if (property == nullptr) return std::nullopt;
    if constexpr (std::is_same_v<T, float>) {
        const auto* v = std::get_if<kelvane_material::material_property::Float>(property);
        return v ? std::optional<T>(v->value) : std::nullopt;
    } else {
        const auto* v = std::get_if<kelvane_material::material_property::Vector2>(property);
        return v ? std::optional<T>(v->value) : std::nullopt;
    }
}

TEST_F(BannerOnUi, AWorldRecordTurnsThePlanetOnceEvery32Seconds) {
    EXPECT_EQ(globe_property<float>(*hud, "scroll"), 0.0f);
    EXPECT_FALSE(globe_property<glm::vec2>(*hud, "along"));
    // {now, the scroll it gives}: −(now / 32 reduced to [0, 1)).
    const std::array<std::pair<float, float>, 4> cases{
        {{40.0f, -0.25f}, {48.0f, -0.5f}, {64.0f, -0.0f}, {-8.0f, -0.75f}}};
    for (const auto& [now, scroll] : cases) {
        step("award", "WORLD RECORD", 5, now - 1.0f);
        step("award", "WORLD RECORD", 5, now);
        EXPECT_NEAR(*globe_property<float>(*hud, "scroll"), scroll, 1e-6f) << now;
        // The mapping of the map onto the letters is the painted art's own.
        const Painted& art = *hud->art_of("WORLD RECORD", 5);
        EXPECT_EQ(globe_property<glm::vec2>(*hud, "along"), glm::vec2(art.art.along[0], art.art.along[1]));
        EXPECT_EQ(globe_property<glm::vec2>(*hud, "down"), glm::vec2(art.art.down[0], art.art.down[1]));
        step("award", "", 5, now + 1.0f);
    }
    // The last record still turned the planet as it left, at −7 s; a medal
    // leaves it where it stood.
    EXPECT_NEAR(*globe_property<float>(*hud, "scroll"), -0.78125f, 1e-6f);
    step("award", "GOLD MEDAL", 2, 100.0f);
    step("award", "GOLD MEDAL", 2, 108.0f);
    EXPECT_NEAR(*globe_property<float>(*hud, "scroll"), -0.78125f, 1e-6f);
}

}  // namespace
}  // namespace client::hud
