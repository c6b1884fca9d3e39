// The track's air: its sizing at load, its record and node, and the specks
// laid around the eye each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "client/session/air.hpp"
#include "client/session/frame/air_specks.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/tests/scenery/scenery_maps.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"

namespace client::session {
namespace {

namespace ks = kelvane_impl::scene;
using frame::AirView;

game::scenery::Air air_of(float density, float range) {
    game::scenery::Air air;
    air.density = density;
    air.size = 0.05f;
    air.color = {1.0f, 0.8f, 0.5f};
    air.opacity = 0.8f;
    air.glow = 0.5f;
    air.range = range;
    return air;
}

// The same air stirred: wandering, blown and falling.
game::scenery::Air moving_air(float density, float range, float swirl, float wind, float fall) {
    game::scenery::Air air = air_of(density, range);
    air.swirl = swirl;
    air.wind = wind;
    air.fall = fall;
    return air;
}

AirRecord record_of(const game::scenery::Air& air) {
    const auto sizing = size_air(air);
    if (!sizing) throw std::logic_error("the air is sized");
    return air_record(air, *sizing);
}

TEST(AirSizing, CountAndRadiusFollowDensityAndRange) {
    struct Case {
        float density, range;
        float radius;
        std::uint64_t count;
    };
    const Case cases[] = {
        {2.6f, 30.0f, 30.0f, 562},         // 60³ × 2.6 / 1000 = 561.6
        {2.6f, 1000.0f, 50.0f, 2600},      // 0.5 × ∛1,000,000 before any cap
        {1.0f, 1000.0f, 68.7534f, 2600},   // half the cube root of 2.6e6; 137.5³ / 1000 = 2599.6
        {0.0001f, 40.0f, 40.0f, 1},        // thin air: the range caps a vast cube, one speck left
        {0.000001f, 0.5f, 1.0f, 1},        // at least 1 m and at least one speck
        {400.0f, 1000.0f, 9.3313f, 2600},  // dense air: a small cube, the count capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "density " << c.density << ", range " << c.range);
        const auto sizing = size_air(air_of(c.density, c.range));
        ASSERT_TRUE(sizing);
        EXPECT_NEAR(sizing->radius, c.radius, 0.002f);
        EXPECT_EQ(sizing->count, c.count);
    }
}

TEST(AirSizing, ClearAirHasNone) {
    const auto cleared = [](auto change) {
        game::scenery::Air air = air_of(2.6f, 30.0f);
        change(air);
        return size_air(air);
    };
    EXPECT_TRUE(cleared([](auto&) {}));
    EXPECT_FALSE(cleared([](auto& a) { a.density = 0.0f; }));
    EXPECT_FALSE(cleared([](auto& a) { a.density = -1.0f; }));
    EXPECT_FALSE(cleared([](auto& a) { a.size = 0.0f; }));
    EXPECT_FALSE(cleared([](auto& a) { a.opacity = -0.1f; }));
    EXPECT_FALSE(cleared([](auto& a) { a.range = 0.0f; }));
    EXPECT_FALSE(size_air(game::scenery::Air::default_air()));
}

TEST(AirSizing, DriftIsTheWindAlongItsHeadingAndOnlyEverFalls) {
    struct Case {
        float wind, angle, fall;
        glm::vec3 drift;
    };
    const Case cases[] = {
        {2.0f, 0.0f, 0.0f, {0.0f, 0.0f, 2.0f}},
        {2.0f, 90.0f, 1.5f, {2.0f, -1.5f, 0.0f}},
        {1.0f, 180.0f, -3.0f, {0.0f, 0.0f, -1.0f}},  // a negative fall lifts nothing
        {0.0f, 0.0f, -0.5f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "wind " << c.wind << " at " << c.angle << ", fall " << c.fall);
        game::scenery::Air air = air_of(2.6f, 30.0f);
        air.wind = c.wind;
        air.wind_angle = c.angle;
        air.fall = c.fall;
        const glm::vec3 d = size_air(air)->drift;
        EXPECT_NEAR(d.x, c.drift.x, 1e-5f);
        EXPECT_EQ(d.y, c.drift.y);
        EXPECT_LE(d.y, 0.0f);
        EXPECT_NEAR(d.z, c.drift.z, 1e-5f);
    }
}

TEST(AirSizing, TheLoadLineNamesThePresetCountSizeAndRadius) {
    game::scenery::Air air = air_of(2.6f, 30.0f);
    const std::string unnamed = air_line(air, *size_air(air));
    EXPECT_EQ(unnamed.rfind("air: unnamed (density 2.6, ", 0), 0u) << unnamed;
    EXPECT_NE(unnamed.find("range 30), 562 specks of 50 mm out to 30 m"), std::string::npos) << unnamed;
    air.preset = "pollen";
    air.range = 1000.0f;
    air.density = 1.0f;
    const std::string named = air_line(air, *size_air(air));
    EXPECT_EQ(named.rfind("air: pollen (", 0), 0u) << named;
    EXPECT_NE(named.find("2600 specks of 50 mm out to 69 m"), std::string::npos) << named;
}

// The lines the air's load logs under its own target.
struct AirLoadLines {
    std::vector<std::string> lines;
    AirLoadLines() {
        common::log::set_test_sink(
            [](std::string_view target, common::log::Level level, std::string_view message, void* user) {
                if (target == air_log && level == common::log::Level::info)
                    static_cast<AirLoadLines*>(user)->lines.emplace_back(message);
            },
            this);
    }
    ~AirLoadLines() { common::log::set_test_sink(nullptr, nullptr); }
};

TEST(AirRecordMade, HoldsTheSizingAndBuildsAnUncapturedParticleNode) {
    AirLoadLines logged;
    ks::Scene scene;
    game::scenery::Air air = air_of(2.6f, 30.0f);
    air.preset = "dust";
    air.fall = 0.4f;
    car::car_mesh::CarLook look;
    look.sun_direction = {0.0f, 0.6f, 0.8f};
    const std::size_t nodes_before = scene.graph.node_count();
    const auto made =
        make_air(scene, air, look, ks::particle_system::ParticleSystem::new_particle_material());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->preset, "dust");
    EXPECT_TRUE(made->settings.preset.empty());
    EXPECT_EQ(made->settings.density, 2.6f);
    EXPECT_EQ(made->count, 562u);
    EXPECT_EQ(made->radius, 30.0f);
    EXPECT_EQ(made->drift.y, -0.4f);
    EXPECT_TRUE(made->specks.empty());
    EXPECT_FALSE(made->last_eye);
    EXPECT_EQ(made->eye_motion, glm::vec3(0.0f));
    EXPECT_EQ(scene.graph.node_count(), nodes_before + 1);
    ASSERT_EQ(logged.lines.size(), 1u);
    EXPECT_EQ(logged.lines[0], air_line(air, *size_air(air)));
    EXPECT_TRUE(logged.lines[0].starts_with("air: dust (density 2.6, size 0.05, ")) << logged.lines[0];
    const auto* node = scene.graph.try_get(made->node);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->base().name().text(), "air");
    EXPECT_NE(node->cast<ks::particle_system::ParticleSystem>(), nullptr);
    EXPECT_EQ(node->base().render_mask.get().bits, 4u);
    {
        auto material = made->material.data_ref();
        const auto* group = material->binding_ref("properties")->as_property_group();
        ASSERT_NE(group, nullptr);
        const auto* sun =
            std::get_if<kelvane_material::material_property::Vector3>(group->property_ref("sunDirection"));
        ASSERT_NE(sun, nullptr);
        EXPECT_EQ(sun->value, glm::vec3(0.0f, 0.6f, 0.8f));
        const auto* glow =
            std::get_if<kelvane_material::material_property::Float>(group->property_ref("glow"));
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(glow->value, 0.5f);
    }
    remove_air(scene, *made);
    EXPECT_EQ(scene.graph.node_count(), nodes_before);

    air.opacity = 0.0f;
    EXPECT_FALSE(make_air(scene, air, look, ks::particle_system::ParticleSystem::new_particle_material()));
    EXPECT_EQ(scene.graph.node_count(), nodes_before);
    EXPECT_EQ(logged.lines.size(), 1u);  // clear air says nothing
}

TEST(AirRecordMade, TheGamesAirShaderReadsAndTakesTheAirsValues) {
    // The shader is read from data/shaders/ under the working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(common::testing::source_dir());
    ks::Scene scene;
    const auto made = make_air(scene, air_of(2.6f, 30.0f), car::car_mesh::CarLook{});
    std::filesystem::current_path(before);
    ASSERT_TRUE(made);
    auto material = made->material.data_ref();
    const auto* group = material->binding_ref("properties")->as_property_group();
    ASSERT_NE(group, nullptr);
    const auto* glow = std::get_if<kelvane_material::material_property::Float>(group->property_ref("glow"));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->value, 0.5f);
}

TEST(AirRecordMade, EachLoadReplacesTheSessionsAir) {
    const nlohmann::json snow = {{"air_preset", "snow"},   {"air_density", 2.6}, {"air_size", 0.05},
                                 {"air_color", {1, 1, 1}}, {"air_opacity", 0.8}, {"air_glow", 0.0},
                                 {"air_fall", 1.0},        {"air_wind", 0.0},    {"air_wind_angle", 0.0},
                                 {"air_swirl", 0.5},       {"air_streak", 0.5},  {"air_range", 30.0}};
    nlohmann::json clear = snow;
    clear["air_density"] = 0.0;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> map;
        bool has_air;
    };
    const Case cases[] = {
        {"a map with air", game::tests::map_with_extras(snow), true},
        {"a map with clear air", game::tests::map_with_extras(clear), false},
        {"a map without scene settings", game::tests::map_with_extras(nlohmann::json::object()), false},
        {"a map whose air lacks settings", game::tests::map_with_extras({{"air_density", 5}}), false},
    };
    // The shader is read from data/shaders/ under the working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(common::testing::source_dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks::Scene scene;
        std::optional<AirRecord> air = make_air(scene, air_of(1.0f, 1000.0f), car::car_mesh::CarLook{},
                                                ks::particle_system::ParticleSystem::new_particle_material());
        ASSERT_TRUE(air);
        const auto earlier = air->node;
        load_air(scene, air, c.map, "m.glb", car::car_mesh::CarLook{});
        EXPECT_FALSE(scene.graph.is_valid_handle(earlier));
        EXPECT_EQ(air.has_value(), c.has_air);
        if (air) {
            EXPECT_EQ(air->preset, "snow");
            EXPECT_EQ(air->count, 562u);
            EXPECT_TRUE(scene.graph.is_valid_handle(air->node));
        }
    }
    std::filesystem::current_path(before);
}

TEST(AirEyeMotion, FollowsTheEyeAndACutResetsIt) {
    struct Step {
        glm::vec3 eye;
        float t;
        glm::vec3 motion;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the first frame only notes the eye", {{{5, 0, 0}, 1.0f, {0, 0, 0}}}},
        {"a full step takes the eye's speed", {{{0, 0, 0}, 1.0f, {0, 0, 0}}, {{1, 0, 0}, 1.05f, {20, 0, 0}}}},
        {"half a step goes half the way", {{{0, 0, 0}, 1.0f, {0, 0, 0}}, {{0, 0.5f, 0}, 1.025f, {0, 10, 0}}}},
        {"a 50 m jump aims back at rest",
         {{{0, 0, 0}, 1.0f, {0, 0, 0}}, {{1, 0, 0}, 1.05f, {20, 0, 0}}, {{51, 0, 0}, 1.1f, {0, 0, 0}}}},
        {"a stalled clock changes nothing but the eye",
         {{{0, 0, 0}, 1.0f, {0, 0, 0}},
          {{1, 0, 0}, 1.05f, {20, 0, 0}},
          {{3, 0, 0}, 1.05f, {20, 0, 0}},
          {{4, 0, 0}, 1.1f, {20, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AirRecord air = record_of(air_of(2.6f, 30.0f));
        for (const Step& step : c.steps) {
            frame::follow_eye(air, step.eye, step.t);
            EXPECT_NEAR(air.eye_motion.x, step.motion.x, 1e-2f);
            EXPECT_NEAR(air.eye_motion.y, step.motion.y, 1e-2f);
            EXPECT_NEAR(air.eye_motion.z, step.motion.z, 1e-2f);
            ASSERT_TRUE(air.last_eye);
            EXPECT_EQ(*air.last_eye, step.eye);
            EXPECT_EQ(air.last_time, step.t);
        }
    }
}

TEST(AirEyeMotion, TheSmearIsTheDriftSeenFromTheMovingEye) {
    game::scenery::Air settings = air_of(2.6f, 30.0f);
    settings.streak = 3.0f;
    settings.wind = 2.0f;
    AirRecord air = record_of(settings);
    air.eye_motion = {0.0f, 0.0f, 5.0f};
    const glm::vec3 smear = frame::air_smear(air);
    EXPECT_NEAR(smear.z, 3.0f * (2.0f - 5.0f) / 30.0f, 1e-5f);
    EXPECT_NEAR(smear.x, 0.0f, 1e-6f);
}

// Speck 0 at its home when the clock reads 0 and nothing moves it.
glm::vec3 home_of_first(const AirRecord& air) {
    const float side = 2.0f * air.radius;
    return {frame::speck_random(0, 1) * side, frame::speck_random(0, 2) * side,
            frame::speck_random(0, 3) * side};
}

bool has_speck_at(const std::vector<Speck>& specks, glm::vec3 at) {
    for (const Speck& s : specks)
        if (glm::length(s.position - at) < 1e-3f) return true;
    return false;
}

TEST(AirSpecks, TheRandomValuesAreFixedAndSpread) {
    // The hash mixes the speck's number with the use, so every value lies in
    // [0, 1) and neighbouring specks and uses differ.
    double sum = 0.0;
    for (std::uint64_t k = 0; k < 1000; ++k) {
        const float u = frame::speck_random(k, 1);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        sum += u;
        EXPECT_NE(u, frame::speck_random(k, 2));
        EXPECT_EQ(u, frame::speck_random(k, 1));
    }
    EXPECT_NEAR(sum / 1000.0, 0.5, 0.05);
    // Speck 0's z is 0, so its value is the use's own mix.
    const std::uint64_t c = 1 * 0xD1B54A32D192ED03ull;
    const std::uint64_t m = (c ^ (c >> 33)) * 0xFF51AFD7ED558CCDull;
    EXPECT_EQ(frame::speck_random(0, 1), static_cast<float>(m >> 40) / 16777216.0f);
}

TEST(AirSpecks, NoSpeckWithinTheNearFadeOfTheEye) {
    // Still air at clock 0: speck 0 rests at its home, and an eye at or
    // just off it hides it; from 2 m it shows, at the same place.
    const AirRecord air = record_of(air_of(2.6f, 30.0f));
    const glm::vec3 home = home_of_first(air);
    struct Case {
        float off;
        bool shown;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.2f, false}, Case{0.3f, false}, Case{2.0f, true}}) {
        SCOPED_TRACE(::testing::Message() << "eye " << c.off << " m off the speck");
        const glm::vec3 eye = home + glm::vec3(0.0f, c.off, 0.0f);
        std::vector<Speck> specks;
        frame::lay_specks(air, eye, 0.0f, specks);
        EXPECT_EQ(has_speck_at(specks, home), c.shown);
        for (const Speck& s : specks) EXPECT_GT(glm::length(s.position - eye), 0.3f);
    }
}

TEST(AirSpecks, KeptSpecksLieInTheCubeAroundTheEyeWithTheirLooks) {
    const AirRecord air = record_of(moving_air(2.6f, 30.0f, 0.7f, 3.0f, 1.0f));
    const glm::vec3 eye{1234.5f, -80.0f, 9876.0f};
    std::vector<Speck> specks;
    frame::lay_specks(air, eye, 37.25f, specks);
    ASSERT_GT(specks.size(), 100u);
    EXPECT_LT(specks.size(), 562u);  // the faded edge and the eye's own space hide some
    for (const Speck& s : specks) {
        const glm::vec3 o = s.position - eye;
        EXPECT_LE(std::max({std::abs(o.x), std::abs(o.y), std::abs(o.z)}), air.radius);
        EXPECT_GT(s.alpha, 0.004f);
        EXPECT_LE(s.alpha, 0.8f * 1.1f);
        EXPECT_GE(s.size, 0.05f * 0.55f - 1e-6f);
        EXPECT_LE(s.size, 0.05f * 1.45f + 1e-6f);
        // Red 1.0 × (0.88..1.12) saturates at 224..255; blue 0.5 × the same.
        EXPECT_GE(s.color[0], 224);
        EXPECT_GE(s.color[2], 112);
        EXPECT_LE(s.color[2], 143);
        EXPECT_EQ(s.color[3], 0);
    }
}

// A speck as its rules give it, worked out in double from the same random
// shares: the place, wrapped offset, fades, twinkle and looks.
struct ExactSpeck {
    glm::dvec3 position;
    double alpha;
    float size;
    std::array<std::uint8_t, 3> color;
};

ExactSpeck exact_speck(const AirRecord& air, std::uint64_t k, glm::dvec3 eye, double t) {
    const auto u = [k](std::uint64_t use) { return static_cast<double>(frame::speck_random(k, use)); };
    const double pi = 3.14159265358979323846;
    const double h = air.radius, side = 2.0 * h, wander = air.settings.swirl / 1.1;
    const glm::dvec3 d = air.drift;
    const double x = u(1) * side + d.x * t + wander * std::sin(2 * pi * u(6) + 1.1 * (0.7 + 0.6 * u(5)) * t);
    const double y = u(2) * side + (0.7 + 0.6 * u(4)) * d.y * t;
    const double z = u(3) * side + d.z * t + wander * std::cos(2 * pi * u(10) + 1.1 * (0.7 + 0.6 * u(9)) * t);
    const auto wrap = [side](double c) { return c - side * std::floor(c / side + 0.5); };
    const glm::dvec3 o{wrap(x - eye.x), wrap(y - eye.y), wrap(z - eye.z)};
    const auto s = [](double v) { return v * v * (3.0 - 2.0 * v); };
    const double edge =
        s(std::clamp((h - std::max({std::abs(o.x), std::abs(o.y), std::abs(o.z)})) / (0.18 * h), 0.0, 1.0));
    const double near = s(std::clamp((glm::length(o) - 0.3) / 0.8, 0.0, 1.0));
    const double twinkle = 0.5 + 0.5 * std::sin(2 * pi * u(14) + 1.3 * (0.6 + 0.8 * u(13)) * t);
    const double alpha = air.settings.opacity * edge * near * (0.65 + 0.35 * twinkle) * (0.75 + 0.35 * u(15));
    // The looks are made in float, as the air keeps them.
    const auto channel = [&](int c) {
        const float shade =
            std::clamp((0.88f + 0.24f * frame::speck_random(k, 11)) * air.settings.color[c], 0.0f, 1.0f);
        return static_cast<std::uint8_t>(std::lround(shade * 255.0f));
    };
    return {eye + o,
            alpha,
            air.settings.size * (0.55f + 0.9f * frame::speck_random(k, 12)),
            {channel(0), channel(1), channel(2)}};
}

TEST(AirSpecks, KeptSpecksAreTheirRulesWithinFloatRounding) {
    // The specks are laid in float with a quick sine: every one kept must
    // be its rules' speck within a few roundings of the largest length
    // that goes into it, and every speck clearly visible by its rules kept.
    struct Case {
        const char* name;
        game::scenery::Air air;
        glm::vec3 eye;
        float t;
    };
    const Case cases[] = {
        {"still air at clock 0", air_of(2.6f, 30.0f), {0.0f, 0.0f, 0.0f}, 0.0f},
        {"stirred air far out",
         moving_air(2.6f, 30.0f, 0.7f, 3.0f, 1.0f),
         {1234.5f, -80.0f, 9876.0f},
         37.25f},
        {"the thickest air", moving_air(1.0f, 1000.0f, 0.6f, 1.5f, 0.3f), {3.0f, 2.0f, -7.0f}, 100.0f},
        {"a late clock", moving_air(1.0f, 1000.0f, 2.0f, 4.0f, 0.5f), {-20000.0f, 15.0f, 300.0f}, 3599.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AirRecord air = record_of(c.air);
        std::vector<Speck> specks;
        frame::lay_specks(air, c.eye, c.t, specks);
        // Float roundings of the eye, the drift and the cube, and of the
        // swirl's phase, which grows with the clock.
        const double reach = std::max({std::abs(c.eye.x), std::abs(c.eye.y), std::abs(c.eye.z)}) +
                             2.0 * air.radius + 1.3 * glm::length(air.drift) * c.t;
        const double wander = c.air.swirl / 1.1;
        const double within = 4e-7 * reach + wander * (1e-6 + 1e-6 * c.t);  // m
        const double alpha_within = 1e-5 + 1e-6 * c.t + 10.0 * within / air.radius;
        std::size_t next = 0, clear = 0;
        for (std::uint64_t k = 0; k < air.count; ++k) {
            const ExactSpeck e = exact_speck(air, k, c.eye, c.t);
            const bool matches = next < specks.size() &&
                                 glm::length(glm::dvec3(specks[next].position) - e.position) <= within &&
                                 std::abs(specks[next].alpha - e.alpha) <= alpha_within;
            if (e.alpha > 0.004 + alpha_within) {
                ++clear;
                ASSERT_TRUE(matches) << "speck " << k << " at alpha " << e.alpha;
            } else if (e.alpha < 0.004 - alpha_within) {
                ASSERT_FALSE(matches) << "speck " << k << " at alpha " << e.alpha;
            }
            if (!matches) continue;
            EXPECT_EQ(specks[next].size, e.size) << "speck " << k;
            EXPECT_EQ(specks[next].color,
                      (std::array<std::uint8_t, 4>{e.color[0], e.color[1], e.color[2], 0}))
                << "speck " << k;
            ++next;
        }
        EXPECT_EQ(next, specks.size()) << "every kept speck is one of the rules'";
        EXPECT_GT(clear, air.count / 2);
    }
}

TEST(AirSpecks, TheSameClockAndEyeGiveTheSameSpecks) {
    const AirRecord air = record_of(moving_air(1.0f, 1000.0f, 1.0f, 2.0f, 0.5f));
    std::vector<Speck> first, second, later;
    frame::lay_specks(air, {10.0f, 2.0f, -4.0f}, 12.5f, first);
    frame::lay_specks(air, {10.0f, 2.0f, -4.0f}, 12.5f, second);
    frame::lay_specks(air, {10.0f, 2.0f, -4.0f}, 13.0f, later);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_NE(first, later);
}

TEST(AirSpecks, ANegativeFallDriftsLikeNoFall) {
    const auto laid = [](float fall) {
        game::scenery::Air settings = air_of(2.6f, 30.0f);
        settings.fall = fall;
        std::vector<Speck> specks;
        frame::lay_specks(record_of(settings), {0.0f, 0.0f, 0.0f}, 20.0f, specks);
        return specks;
    };
    const std::vector<Speck> still = laid(0.0f);
    EXPECT_EQ(laid(-2.0f), still);
    EXPECT_NE(laid(2.0f), still);
}

TEST(AirParticles, OneParticlePerSpeckAroundTheNode) {
    std::vector<Speck> specks(2);
    specks[0] = {{1.0f, 2.0f, 3.0f}, 0.04f, 0.5f, {10, 20, 30, 0}};
    specks[1] = {{-1.0f, 0.0f, 0.5f}, 0.1f, 0.002f, {255, 0, 7, 0}};
    const auto particles = frame::air_particles(specks, {1.0f, 1.0f, 1.0f});
    ASSERT_EQ(particles.size(), 2u);
    EXPECT_EQ(particles[0].position, glm::vec3(0.0f, 1.0f, 2.0f));
    EXPECT_EQ(particles[0].size, 0.02f);
    EXPECT_EQ(particles[0].color, kelvane_core::color::Color(10, 20, 30, 128));  // 127.5 rounds up
    EXPECT_EQ(particles[1].color, kelvane_core::color::Color(255, 0, 7, 1));
    EXPECT_EQ(particles[1].velocity, glm::vec3(0.0f));
    ks::particle_system::Particle expected;
    expected.position = particles[1].position;
    expected.size = particles[1].size;
    expected.color = particles[1].color;
    expected.velocity = glm::vec3(0.0f);
    EXPECT_EQ(particles[1], expected);  // every other field the default
}

TEST(AirParticles, TheOpacityByteIsTheNearestWholeNumberHalvesUp) {
    // The byte is worked out by a quicker sum than rounding: checked against
    // std::round on the 129 floats around every half, where the two could
    // part, and at the ends.
    std::vector<float> alphas = {0.0f,
                                 -0.0f,
                                 -1.0f,
                                 1.0f,
                                 2.0f,
                                 1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 1e-30f};
    for (int k = 0; k < 256; ++k) {
        float unit = (static_cast<float>(k) + 0.5f) / 255.0f;
        for (int step = 0; step < 64; ++step) unit = std::nextafter(unit, 0.0f);
        for (int step = 0; step < 129; ++step, unit = std::nextafter(unit, 2.0f)) alphas.push_back(unit);
    }
    std::vector<Speck> specks(alphas.size());
    for (std::size_t i = 0; i < alphas.size(); ++i) specks[i].alpha = alphas[i];
    const auto particles = frame::air_particles(specks, glm::vec3(0.0f));
    for (std::size_t i = 0; i < alphas.size(); ++i) {
        const float x = alphas[i] * 255.0f;
        const float expected = std::isnan(x) ? 0.0f : std::round(std::min(std::max(x, 0.0f), 255.0f));
        ASSERT_EQ(particles[i].color.a, static_cast<int>(expected)) << "alpha " << alphas[i];
    }
}

TEST(AirPlaced, TheNodeStandsAheadOfTheEyeAndDrawsTheKeptSpecks) {
    ks::Scene scene;
    game::scenery::Air map_air = air_of(2.6f, 30.0f);
    map_air.streak = 2.0f;
    car::car_mesh::CarLook look;
    auto made = make_air(scene, map_air, look, ks::particle_system::ParticleSystem::new_particle_material());
    ASSERT_TRUE(made);
    AirRecord& air = *made;
    settings::look_tune::LookTune knobs;
    knobs.particle_trail_most = 9.0f;
    const AirView view{{0.0f, 5.0f, 0.0f}, {0.0f, 5.0f, 10.0f}, 90.0f, 720.0f};
    frame::place_air(scene, air, view, 3.0f, knobs);
    const auto& node = scene.graph[air.node];
    EXPECT_EQ(node.base().local_transform().local_position().get(), glm::vec3(0.0f, 5.0f, 0.5f));
    const auto* system = node.cast<ks::particle_system::ParticleSystem>();
    ASSERT_NE(system, nullptr);
    ASSERT_FALSE(air.specks.empty());
    const auto expected = frame::air_particles(air.specks, {0.0f, 5.0f, 0.5f});
    EXPECT_EQ(system->particles, expected);
    ASSERT_TRUE(air.last_eye);
    EXPECT_EQ(*air.last_eye, view.eye);

    auto material = air.material.data_ref();
    const auto* group = material->binding_ref("properties")->as_property_group();
    ASSERT_NE(group, nullptr);
    const auto* most =
        std::get_if<kelvane_material::material_property::Float>(group->property_ref("trailMost"));
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(most->value, 9.0f);
    const auto* angle =
        std::get_if<kelvane_material::material_property::Float>(group->property_ref("pixelAngle"));
    ASSERT_NE(angle, nullptr);
    EXPECT_NEAR(angle->value, 1.5707964f / 720.0f, 1e-9f);
}

TEST(AirPlaced, TheSameClockAndEyeGiveTheSameParticlesOnEveryRun) {
    // Two loads of the same air, one of them flown elsewhere first: at the
    // same clock and eye both nodes draw the same list.
    const game::scenery::Air map_air = moving_air(1.0f, 1000.0f, 0.8f, 1.0f, 0.3f);
    const settings::look_tune::LookTune knobs;
    const AirView view{{40.0f, 3.0f, -12.0f}, {40.0f, 3.0f, 0.0f}, 70.0f, 720.0f};
    const auto placed = [&](bool flown_first) {
        ks::Scene scene;
        auto air = make_air(scene, map_air, car::car_mesh::CarLook{},
                            ks::particle_system::ParticleSystem::new_particle_material());
        if (!air) throw std::logic_error("the air is made");
        if (flown_first)
            frame::place_air(scene, *air, {{-300.0f, 50.0f, 9.0f}, {0.0f, 0.0f, 0.0f}, 50.0f, 480.0f}, 4.0f,
                             knobs);
        frame::place_air(scene, *air, view, 6.5f, knobs);
        return scene.graph[air->node].cast<ks::particle_system::ParticleSystem>()->particles;
    };
    const auto first = placed(false);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(placed(false), first);
    EXPECT_EQ(placed(true), first);
}

}  // namespace
}  // namespace client::session
