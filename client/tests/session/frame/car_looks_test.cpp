// What the drawn cars show besides their poses, by table: the dash's speed
// in the player's unit, the tyres' coats, the remote cars' fade, share of a
// tick and correction easing, the engines heard, and the ghost's look by who
// drove it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "client/session/frame/car_gauges.hpp"
#include "client/session/frame/ghost_car.hpp"
#include "client/session/frame/remote_cars.hpp"
#include "game/race/run_state.hpp"
#include "game/tests/race/golden_race.hpp"
#include "game/wire/style/car_style.hpp"

namespace client::session::frame {
namespace car_looks_test {

using game::sim::Fixed;
using game::sim::Vec3;
using game::track::SurfaceKind;

TEST(CarGauges, TheDashShowsTheSpeedAlongTheNoseOverTheGroundInThePlayersUnit) {
    struct Case {
        const char* what;
        std::string unit;
        Vec3 velocity;
        Vec3 belt;  // under every wheel
        float shown;
    };
    const std::vector<Case> cases{
        {"km/h", "kmh", Vec3::from_f32(0.0f, 0.0f, 10.0f), {}, 36.0f},
        {"mph", "mph", Vec3::from_f32(0.0f, 0.0f, 10.0f), {}, 22.369363f},
        {"only the exact word is mph", "MPH", Vec3::from_f32(0.0f, 0.0f, 10.0f), {}, 36.0f},
        {"backwards shows the same", "kmh", Vec3::from_f32(0.0f, 0.0f, -10.0f), {}, 36.0f},
        {"sliding sideways is not speed", "kmh", Vec3::from_f32(5.0f, 0.0f, 10.0f), {}, 36.0f},
        {"a belt's speed is taken off", "kmh", Vec3::from_f32(0.0f, 0.0f, 10.0f),
         Vec3::from_f32(0.0f, 0.0f, 4.0f), 21.6f},
    };
    for (const Case& c : cases) {
        game::sim::car::CarState car;
        car.velocity = c.velocity;
        for (auto& wheel : car.wheels) wheel.ground_velocity = c.belt;
        EXPECT_NEAR(shown_speed(car, c.unit), c.shown, 1e-3f) << c.what;
    }
}

TEST(CarGauges, EachTyrePairCarriesTheGroundOfItsMoreCoatedWheel) {
    struct Wheels {
        SurfaceKind ground;
        double amount;
    };
    struct Case {
        const char* what;
        std::array<Wheels, 4> wheels;
        glm::vec4 front, rear;
    };
    const glm::vec3 grass{0.052f, 0.043f, 0.019f}, snow{0.82f, 0.85f, 0.9f}, mud{0.075f, 0.045f, 0.025f};
    const std::vector<Case> cases{
        {"clean tyres",
         {{{SurfaceKind::Asphalt, 0.0},
           {SurfaceKind::Asphalt, 0.0},
           {SurfaceKind::Asphalt, 0.0},
           {SurfaceKind::Asphalt, 0.0}}},
         glm::vec4(0.0f),
         glm::vec4(0.0f)},
        {"grass in front, snow behind",
         {{{SurfaceKind::Grass, 0.4},
           {SurfaceKind::Grass, 0.2},
           {SurfaceKind::Snow, 0.1},
           {SurfaceKind::Snow, 0.1}}},
         glm::vec4(grass, 0.6f * 0.125f),
         glm::vec4(snow, 0.2f * 0.3125f)},
        {"the wheel with more coat gives the pair its ground",
         {{{SurfaceKind::Grass, 0.1},
           {SurfaceKind::Mud, 0.3},
           {SurfaceKind::Mud, 0.2},
           {SurfaceKind::Grass, 0.2}}},
         glm::vec4(mud, 0.4f * 0.5f),
         glm::vec4(mud, 0.4f * 0.5f)},
        {"dirt shows nothing",
         {{{SurfaceKind::Dirt, 0.5},
           {SurfaceKind::Dirt, 0.5},
           {SurfaceKind::Sand, 0.5},
           {SurfaceKind::Gravel, 0.5}}},
         glm::vec4(0.0f),
         glm::vec4(0.0f)},
    };
    for (const Case& c : cases) {
        game::sim::car::CarState car;
        for (std::size_t w = 0; w < 4; ++w)
            car.wheels[w].coat = {c.wheels[w].ground, Fixed(c.wheels[w].amount)};
        const std::array<glm::vec4, 2> coats = tyre_coats(car);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(coats[0][i], c.front[i], 1e-6f) << c.what << " front " << i;
            EXPECT_NEAR(coats[1][i], c.rear[i], 1e-6f) << c.what << " rear " << i;
        }
    }
}

TEST(RemoteCars, FadeCloseToThePlayersCar) {
    struct Case {
        float metres, fade;
    };
    for (const Case& c : std::vector<Case>{{0.0f, 0.0f},
                                           {1.0f, 0.0f},
                                           {1.25f, 0.0f},
                                           {2.25f, 0.175f},
                                           {3.25f, 0.35f},
                                           {11.625f, 0.675f},
                                           {20.0f, 1.0f},
                                           {90.0f, 1.0f}})
        EXPECT_NEAR(remote_fade(c.metres), c.fade, 1e-6f) << c.metres << " m";

    struct Write {
        std::optional<float> last;
        float next;
        bool due;
    };
    for (const Write& w : std::vector<Write>{{std::nullopt, 0.5f, true},
                                             {0.5f, 0.505f, false},
                                             {0.5f, 0.52f, true},
                                             {0.995f, 1.0f, true},
                                             {1.0f, 0.995f, true},
                                             {1.0f, 1.0f, false}})
        EXPECT_EQ(fade_due(w.last, w.next), w.due) << w.last.value_or(-1.0f) << " to " << w.next;
}

TEST(RemoteCars, DrawnBetweenTheShownRunsTicksByNetworkTime) {
    struct Case {
        const char* what;
        double recorded;
        double seconds;
        std::uint32_t rate;
        float share;
    };
    const std::uint64_t ticks = 100;
    const std::vector<Case> cases{
        {"on its last tick", 100.0, 0.0, 1, 0.0f},
        {"a quarter past it", 100.25, 0.0, 1, 0.25f},
        {"2.5 ticks ahead is drawn on the state", 102.5, 0.0, 1, 1.0f},
        {"recorded behind the run is drawn at its tick start", 99.0, 0.0, 1, 0.0f},
        {"half a tick of time since", 100.0, 0.0025, 1, 0.5f},
        {"at twice the rate", 100.0, 0.0025, 2, 1.0f},
        {"a moment still to come", 100.5, -0.00125, 1, 0.25f},
        {"a recorded position before the start counts as the start", -5.0, 0.0, 1, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(remote_share(c.recorded, c.seconds, c.rate, ticks), c.share, 1e-6f) << c.what;

    // The correction after a rebuild eases in smoothly over 0.12 s.
    struct Ease {
        double seconds;
        std::optional<float> share;
    };
    for (const Ease& e : std::vector<Ease>{{0.0, 0.0f},
                                           {0.03, 0.15625f},
                                           {0.06, 0.5f},
                                           {0.09, 0.84375f},
                                           {0.12, std::nullopt},
                                           {1.0, std::nullopt}}) {
        const std::optional<float> share = correction_share(e.seconds);
        EXPECT_EQ(share.has_value(), e.share.has_value()) << e.seconds;
        if (share && e.share) {
            EXPECT_NEAR(*share, *e.share, 1e-6f) << e.seconds;
        }
    }
}

TEST(RemoteCars, TheThreeLoudestEnginesAreHeard) {
    const auto params = game::sim::car::CarParams::gt_v10();
    const game::track::Track& track = game::race::golden::test_loop();
    const remote::Instant t0{};
    struct Car {
        float metres;  // from the listener, along x
        double omega;  // rad/s
        bool drawn = true;
    };
    const auto voices_of = [&](const std::vector<Car>& cars) {
        Session s;
        for (std::size_t i = 0; i < cars.size(); ++i) {
            RemotePlayer& player = s.room.remotes[i + 1];
            player.run = remote::RemoteRun::fresh(params, track, 1, 0, t0);
            player.run->run.car.engine.omega = Fixed(cars[i].omega);
            if (cars[i].drawn) player.drawn = camera::Focus{{cars[i].metres, 0.0f, 0.0f}, {}, {}};
        }
        return engine_voices(s, glm::vec3(0.0f));
    };
    const float rpm = static_cast<float>(100.0 * 9.5492965855137211);

    // Four within 8 m: three voices, whole.
    const EngineVoices four = voices_of({{2.0f, 100.0}, {4.0f, 100.0}, {6.0f, 100.0}, {7.9f, 100.0}});
    for (const EngineVoice& v : four) {
        EXPECT_FLOAT_EQ(v.gain, 1.0f);
        EXPECT_NEAR(v.rpm, rpm, 0.01f);
    }
    // From 90 m on a car is silent; a car never drawn is not heard.
    EXPECT_EQ(voices_of({{90.0f, 100.0}}), EngineVoices{});
    EXPECT_EQ(voices_of({{120.0f, 100.0}, {3.0f, 100.0, false}}), EngineVoices{});
    // Loudest first, the quietest of four left out: 49 m is (1 − 41/82)^1.5.
    const EngineVoices sorted = voices_of({{60.0f, 10.0}, {49.0f, 20.0}, {8.0f, 30.0}, {70.0f, 40.0}});
    EXPECT_FLOAT_EQ(sorted[0].gain, 1.0f);
    EXPECT_NEAR(sorted[1].gain, std::pow(0.5f, 1.5f), 1e-6f);
    EXPECT_NEAR(sorted[2].gain, std::pow(1.0f - 52.0f / 82.0f, 1.5f), 1e-6f);
    EXPECT_NEAR(sorted[0].rpm, static_cast<float>(30.0 * 9.5492965855137211), 0.01f);
    EXPECT_NEAR(sorted[1].rpm, static_cast<float>(20.0 * 9.5492965855137211), 0.01f);
    EXPECT_NEAR(sorted[2].rpm, static_cast<float>(10.0 * 9.5492965855137211), 0.01f);
}

TEST(GhostLook, WornByWhoDroveTheRecording) {
    const CarAppearance own{0xFF102030u, "Me", {}, "pt", game::wire::style::CarStyle{}};
    const KeptDriver holder{"Rec Holder", "de", std::nullopt};
    const KeptDriver nameless{"", "de", std::nullopt};
    const std::string me = "Me", holders_account = "Rec Holder";
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::optional<KeptDriver> driver;
        const std::string* account;
        std::optional<CarAppearance> look;
    };
    const std::vector<Case> cases{
        {"the player's own best wears the own look", GHOST_OWN_BEST, std::nullopt, nullptr, own},
        {"a record holder's run wears the holder's look", GHOST_RECORD, holder, &me, kept_appearance(holder)},
        {"the player's own record wears the own look", GHOST_RECORD, holder, &holders_account, own},
        {"a record without its driver is the stock ghost", GHOST_RECORD, std::nullopt, nullptr, std::nullopt},
        {"a shipped recording is the stock ghost, whoever drove it", GHOST_SHIPPED, holder, nullptr,
         std::nullopt},
        {"no source is the stock ghost", GHOST_NONE, holder, nullptr, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ghost_look(c.kind, c.driver, c.account, own), c.look) << c.what;

    // An empty name is coloured with hue 0: red 0.9, green and blue 0.225.
    const std::optional<CarAppearance> red = ghost_look(GHOST_RECORD, nameless, nullptr, own);
    ASSERT_TRUE(red);
    const std::uint32_t word = red->color;
    EXPECT_EQ(
        std::vector<std::uint32_t>({word & 0xFFu, (word >> 8) & 0xFFu, (word >> 16) & 0xFFu, word >> 24}),
        std::vector<std::uint32_t>({229, 57, 57, 255}));
}

TEST(GhostLook, BuiltAgainOnlyWhenItsKindOrDriverChanged) {
    game::wire::style::CarStyle blue;
    blue.body_color = game::wire::style::Rgb{0, 0, 255};
    const KeptDriver plain{"Ana", "pt", std::nullopt};
    KeptDriver styled = plain;
    styled.style = blue;
    KeptDriver reflagged = plain;
    reflagged.flag = "es";
    const GhostWorn worn{GHOST_RECORD, plain};
    struct Case {
        const char* what;
        std::optional<GhostWorn> worn;
        std::uint8_t kind;
        std::optional<KeptDriver> driver;
        bool due;
    };
    const std::vector<Case> cases{
        {"never built", std::nullopt, GHOST_SHIPPED, std::nullopt, true},
        {"unchanged", worn, GHOST_RECORD, plain, false},
        {"another kind", worn, GHOST_OWN_BEST, plain, true},
        {"the driver is gone", worn, GHOST_RECORD, std::nullopt, true},
        {"a driver where there was none", GhostWorn{GHOST_RECORD, std::nullopt}, GHOST_RECORD, plain, true},
        {"a style where there was none", worn, GHOST_RECORD, styled, true},
        {"another flag", worn, GHOST_RECORD, reflagged, true},
        {"no driver either time", GhostWorn{GHOST_SHIPPED, std::nullopt}, GHOST_SHIPPED, std::nullopt, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ghost_rebuild_due(c.worn, c.kind, c.driver), c.due) << c.what;
}

}  // namespace car_looks_test
}  // namespace client::session::frame
