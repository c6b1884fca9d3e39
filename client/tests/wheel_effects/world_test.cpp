// The wheel-effect world: surface profiles, the generator, particle motion,
// caps, teleports, reset, and the same effects from the same inputs on any
// thread.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include "client/effects/wheel_effects/world.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"
#include "game/track/sha256.hpp"

namespace {

namespace we = client::effects::wheel_effects;
using K = game::track::SurfaceKind;

TEST(WheelEffectProfiles, SurfacesGiveWhatTheirTablesSay) {
    const client::audio::SoundTune tune;
    const we::SurfaceFx asphalt = we::profile(K::Asphalt, tune);
    EXPECT_FALSE(asphalt.dust || asphalt.bits || asphalt.clods || asphalt.splatter);
    EXPECT_EQ(asphalt.ski.index(), 0u);  // sparks
    EXPECT_EQ(asphalt.smoke, 1.0f);
    EXPECT_TRUE(asphalt.hard);

    client::audio::SoundTune snowy;
    snowy.snow_puff_size = 0.5f;
    const we::SurfaceFx snow = we::profile(K::Snow, snowy);
    ASSERT_TRUE(snow.dust);
    EXPECT_FLOAT_EQ(snow.dust->size_min, 0.15f);
    EXPECT_FLOAT_EQ(snow.dust->size_max, 0.275f);
    EXPECT_FLOAT_EQ(snow.dust->grow, 0.85f);

    struct MarkCase {
        K kind;
        we::Rgb colour;
    };
    for (const MarkCase& c : {MarkCase{K::Ice, {159, 163, 166}}, MarkCase{K::Sand, {128, 128, 128}},
                              MarkCase{K::Asphalt, {38, 38, 39}}}) {
        const we::SurfaceFx fx = we::profile(c.kind, tune);
        EXPECT_EQ(we::mark_colour(fx.mark_tint), c.colour) << static_cast<int>(c.kind);
    }
    const we::SurfaceFx ice = we::profile(K::Ice, tune);
    EXPECT_FALSE(ice.dust || ice.bits);
    EXPECT_EQ(ice.smoke, 0.0f);
    // The ski classes the car sound reads.
    EXPECT_EQ(we::profile(K::Dirt, tune).ski.index(), 1u);
    EXPECT_EQ(we::profile(K::Wood, tune).ski.index(), 2u);
    EXPECT_EQ(we::profile(K::Ice, tune).ski.index(), 3u);
    EXPECT_EQ(we::profile(K::Grass, tune).ski.index(), 4u);
    EXPECT_EQ(we::water_fx().skid_mark, 0.0f);
    EXPECT_EQ(we::water_fx().roll_mark, 0.0f);
    EXPECT_TRUE(we::water_fx().water);
}

TEST(WheelEffectWorld, AFreshWorldDrawsItsSeededSequence) {
    we::FxWorld world;
    EXPECT_FLOAT_EQ(world.unit(), 0.052790821f);
    EXPECT_FLOAT_EQ(world.unit(), 0.33112025f);
    EXPECT_FLOAT_EQ(world.unit(), 0.65731734f);

    we::FxWorld fresh;
    const auto dirt = *we::profile(K::Dirt, client::audio::SoundTune{}).dust;
    fresh.puff(dirt, {1, 2, 3}, {0, 1, 0}, {}, 0.0f);
    ASSERT_EQ(fresh.puffs.size(), 1u);
    const we::Puff& p = fresh.puffs.front();
    EXPECT_EQ(p.color, (we::Rgb{123, 77, 54}));
    EXPECT_NEAR(p.life, 2.9967f, 1e-4f);
    EXPECT_NEAR(p.radius, 0.21573f, 1e-5f);
    EXPECT_EQ(p.pos, glm::vec3(1, 2, 3));
}

TEST(WheelEffectWorld, AFallingBitLandsBelowOneMetreASecondAndBouncesAbove) {
    struct Case {
        float kept;  // −vn × bounce
        bool lands;
    };
    for (const Case c : {Case{0.999f, true}, Case{1.001f, false}}) {
        we::FxWorld world;
        we::Bit b;
        b.radius = 0.01f;
        b.bounce = 0.5f;
        b.skid = 1.0f;
        b.opacity = 1.0f;
        b.pos = {0.0f, 0.6f * b.radius, 0.0f};
        // The speed after this tick's gravity hits the ground at −kept / bounce.
        b.vel = {0.0f, -c.kept / b.bounce + 0.04905f, 0.0f};
        world.bits.push_back(b);
        world.advance();
        ASSERT_EQ(world.bits.size(), 1u);
        EXPECT_EQ(world.bits[0].landed == 1, c.lands) << c.kept;
        if (!c.lands) {
            EXPECT_NEAR(world.bits[0].vel.y, c.kept, 1e-4f);
        }
    }
}

TEST(WheelEffectWorld, ParticlesAgeOutAndTheCapsKeepTheNewest) {
    we::FxWorld world;
    world.tune.landed_fade = 2.0f;
    we::Bit landed;
    landed.landed = 1;
    landed.age = 1.0f;
    landed.landed_at = 1.0f - 2.0f + 0.005f;  // reaches the fade with this tick
    we::Bit flying;
    flying.age = 6.0f - 0.005f;
    flying.pos = {0, 10, 0};
    we::Bit young = flying;
    young.age = 1.0f;
    world.bits = {landed, flying, young};
    world.advance();
    ASSERT_EQ(world.bits.size(), 1u);
    EXPECT_NEAR(world.bits[0].age, 1.005f, 1e-6f);

    world.puffs.clear();
    for (std::size_t i = 0; i < we::max_puffs + 1; ++i) {
        we::Puff p;
        p.life = static_cast<float>(i);
        world.puffs.push_back(p);
    }
    world.cap();
    ASSERT_EQ(world.puffs.size(), we::max_puffs);
    EXPECT_EQ(world.puffs.front().life, 1.0f);
    EXPECT_EQ(world.puffs.back().life, static_cast<float>(we::max_puffs));
}

TEST(WheelEffectWorld, ABurstSplitsASparkIntoCooledChildren) {
    we::FxWorld world;
    we::Spark s;
    s.forks = 1;
    s.fork_at = 0.01f;
    s.age = 0.006f;
    s.life = 1.0f;
    s.pos = {0, 5, 0};
    world.sparks.push_back(s);
    const auto splitting = world.advance();
    ASSERT_EQ(splitting.size(), 1u);
    EXPECT_TRUE(world.sparks.empty());
    world.burst(splitting);
    ASSERT_FALSE(world.sparks.empty());
    EXPECT_LE(world.sparks.size(), 5u);
    for (const we::Spark& child : world.sparks) {
        EXPECT_EQ(child.cooled, 0.2f);
        EXPECT_EQ(child.forks, 0);
        EXPECT_GE(child.life, 0.05f);
        EXPECT_LE(child.life, 0.14f);
    }
}

TEST(WheelEffectWorld, CountsCarryTheirFractionAndCapAtEight) {
    struct Case {
        float carry, amount;
        std::uint32_t made;
        float left;
    };
    for (const Case c : {Case{0.5f, 20.0f, 8, 0.0f}, Case{0.25f, 0.5f, 0, 0.75f}, Case{0.75f, 0.5f, 1, 0.25f},
                         Case{0.5f, -3.0f, 0, 0.5f}}) {
        float carry = c.carry;
        EXPECT_EQ(we::count(carry, c.amount), c.made) << c.amount;
        EXPECT_FLOAT_EQ(carry, c.left) << c.amount;
    }
}

class WorldOnTestLoop : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = game::track::Track::load(std::filesystem::path(common::testing::source_dir()) /
                                               "data/maps/test_loop/map.glb");
        ASSERT_TRUE(loaded) << loaded.error().message;
        track = std::make_unique<game::track::Track>(std::move(*loaded));
        run = game::race::RunState::at_start(params, *track);
    }
    game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    std::unique_ptr<game::track::Track> track;
    game::race::RunState run;
};

TEST_F(WorldOnTestLoop, AJumpOfMoreThanFiveMetresStartsTheWheelsAfresh) {
    struct Case {
        float moved;
        bool kept;
    };
    for (const Case c : {Case{5.0f, true}, Case{5.01f, false}}) {
        we::FxWorld world;
        const glm::vec3 at{static_cast<float>(run.car.position.x.to_f64()),
                           static_cast<float>(run.car.position.y.to_f64()),
                           static_cast<float>(run.car.position.z.to_f64())};
        world.last_car_pos = at - glm::vec3(c.moved, 0.0f, 0.0f);
        // A slot a wheel on asphalt leaves alone shows the reset.
        world.wheels[1].carries[we::ClodsSlot] = 0.5f;
        world.step_run(run, *track, params, client::audio::SoundTune{});
        EXPECT_EQ(world.wheels[1].carries[we::ClodsSlot] == 0.5f, c.kept) << c.moved;
        ASSERT_TRUE(world.last_car_pos);
        EXPECT_EQ(*world.last_car_pos, at);
    }
}

TEST_F(WorldOnTestLoop, ResetEmptiesTheWorldButKeepsItsGeneratorAndCounts) {
    we::FxWorld world;
    world.step_run(run, *track, params, client::audio::SoundTune{});
    world.puff(we::booster_spec(), {0, 1, 0}, {}, {}, 0.0f);
    world.bit(we::ice_spray_spec(), {0, 1, 0}, {}, {}, 0.0f);
    we::MarkPoint p;
    world.marks.lay(0, K::Asphalt, 0x202020, 0, 0, p);
    p.position.x = 1.0f;
    world.marks.lay(0, K::Asphalt, 0x202020, 0, 0, p);
    world.stats.mark_metres[0] = 12.0f;
    world.show_booster = true;
    const std::uint64_t rng = world.rng;
    const we::FxStats stats = world.stats;
    world.reset();
    EXPECT_TRUE(world.puffs.empty() && world.bits.empty() && world.sparks.empty());
    EXPECT_TRUE(world.marks.chunks.empty());
    EXPECT_FALSE(world.marks.lanes[0].surface);
    EXPECT_FALSE(world.last_car_pos);
    EXPECT_EQ(world.rng, rng);
    EXPECT_EQ(world.stats, stats);
    EXPECT_TRUE(world.show_booster);
}

// Four wheels rolling at 20 m/s on mud cake the body whole in ten seconds;
// other ground leaves it as it is, water washes it off and a restart clears it.
TEST_F(WorldOnTestLoop, MudCakesTheBodyAndWaterWashesItOff) {
    const auto rolling_on = [&](K ground, double water) {
        game::race::RunState r = run;
        r.car.velocity.x = game::sim::Fixed::from_f64(20.0);
        for (std::size_t w = 0; w < 4; ++w) {
            auto& wheel = r.car.wheels[w];
            wheel.in_contact = true;
            wheel.surface = ground;
            wheel.water_depth = game::sim::Fixed::from_f64(water);
            wheel.omega = game::sim::Fixed::from_f64(20.0 / params.wheels[w].radius.to_f64());
        }
        return r;
    };
    const auto ticks = [](we::FxWorld& world, const game::race::RunState& r,
                          const game::sim::car::CarParams& p, int count) {
        for (int i = 0; i < count; ++i) world.cake_body(r, p);
    };
    we::FxWorld world;
    ticks(world, rolling_on(K::Mud, 0.0), params, 1000);  // five seconds
    EXPECT_NEAR(world.body_mud, 0.5f, 0.001f);
    ticks(world, rolling_on(K::Asphalt, 0.0), params, 1000);
    EXPECT_NEAR(world.body_mud, 0.5f, 0.001f);
    ticks(world, rolling_on(K::Mud, 0.0), params, 2000);
    EXPECT_EQ(world.body_mud, 1.0f);
    // Mud under water throws none: at speed the water washes the body in a second.
    ticks(world, rolling_on(K::Mud, 0.3), params, 100);
    EXPECT_NEAR(world.body_mud, 0.5f, 0.001f);
    world.reset();
    EXPECT_EQ(world.body_mud, 0.0f);
}

TEST_F(WorldOnTestLoop, ACarThrownIntoASlideSmokesAndLaysMarks) {
    we::FxWorld world;
    game::sim::CarInput input;
    input.throttle = game::sim::Fixed::from_f64(1.0);
    std::uint64_t racing = 0;
    for (int tick = 0; tick < 4000 && racing < 900; ++tick) {
        if (run.phase == game::race::Phase::Racing) ++racing;
        // Up to speed, then full lock with the handbrake pulled.
        if (racing == 500) {
            input.steer = game::sim::Fixed::from_f64(1.0);
            input.handbrake = game::sim::Fixed::from_f64(1.0);
        }
        // Into first gear once the race is on; the box shifts no further by itself.
        input.shift_up = racing > 0 && run.car.drivetrain.gear < 1;
        ASSERT_FALSE(game::race::tick(params, *track, run, input));
        world.step_run(run, *track, params, client::audio::SoundTune{});
        EXPECT_LE(world.puffs.size(), we::max_puffs);
    }
    ASSERT_EQ(racing, 900u);
    const auto asphalt = static_cast<std::size_t>(K::Asphalt);
    EXPECT_GT(world.stats.particles[asphalt][static_cast<std::size_t>(we::Stream::Smoke)], 20u);
    EXPECT_GT(world.stats.mark_metres[asphalt], 5.0f);
    EXPECT_FALSE(world.marks.chunks.empty());
    EXPECT_TRUE(world.ruts.chunks.empty());
    EXPECT_NE(world.stats.summary().find("asphalt: smoke "), std::string::npos) << world.stats.summary();
}

// Every value of a world that shows, in a fixed order.
struct Digest {
    std::vector<std::uint8_t> bytes;
    void put(float v) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void put(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void put(glm::vec3 v) {
        put(v.x);
        put(v.y);
        put(v.z);
    }
};

game::track::Sha256Digest digest_of(const we::FxWorld& w) {
    Digest d;
    for (const we::Puff& p : w.puffs) {
        d.put(p.pos);
        d.put(p.vel);
        d.put(p.age);
        d.put(p.life);
        d.put(p.radius);
        d.put(std::uint64_t{p.color[0]} | (std::uint64_t{p.color[1]} << 8) |
              (std::uint64_t{p.color[2]} << 16));
    }
    for (const we::Bit& b : w.bits) {
        d.put(b.pos);
        d.put(b.vel);
        d.put(b.age);
        d.put(std::uint64_t{b.landed});
    }
    for (const we::Spark& s : w.sparks) {
        d.put(s.pos);
        d.put(s.vel);
        d.put(s.life);
    }
    for (const we::Marks* layer : {&w.marks, &w.ruts})
        for (const we::MarkChunk& c : layer->chunks) {
            d.put(c.id);
            d.put(c.carrier_kind);
            d.put(c.carrier_index);
            for (const we::MarkVertex& v : c.vertices) {
                d.put(v.position);
                d.put(v.edge);
                d.put(std::uint64_t{v.color[3]});
            }
        }
    for (const float m : w.stats.mark_metres) d.put(m);
    d.put(w.rng);
    return game::track::sha256(d.bytes);
}

// One tick of the script for world k: a few spawns, marks along a bending
// path on the track and on a carrier that moves, then the world's motion.
void scripted_tick(we::FxWorld& w, std::size_t k, int tick) {
    const float t = static_cast<float>(tick) * we::tick_s;
    const we::GroundPlane ground{};
    const glm::vec3 at{std::sin(t) * 20.0f, 0.0f, std::cos(t * 0.7f) * 20.0f + static_cast<float>(k)};
    const glm::vec3 vel{std::cos(t) * 3.0f, 2.0f + 0.1f * static_cast<float>(k), -std::sin(t) * 3.0f};
    if (tick % 3 == 0) w.puff(*we::profile(K::Dirt, w.tune).dust, at, vel, ground, we::tick_s * w.unit());
    if (tick % 2 == 0) w.bit(*we::profile(K::Gravel, w.tune).bits, at, vel, ground, we::tick_s * w.unit());
    if (tick % 5 == 0) {
        we::Spark s;
        s.pos = at + glm::vec3(0, 0.2f, 0);
        s.vel = vel * 2.0f;
        s.life = 0.3f + 0.1f * w.unit();
        s.forks = w.unit() < 0.3f ? 1 : 0;
        s.fork_at = 0.5f * s.life;
        w.sparks.push_back(s);
    }
    we::MarkPoint p;
    p.position = at;
    p.half_width = 0.12f;
    p.opacity = 0.5f + 0.3f * std::sin(t);
    p.lift = 0.02f;
    w.stats.mark_metres[0] += w.marks.lay(0, K::Asphalt, 0x262628, 0, 0, p);
    p.position = glm::vec3(std::sin(t * 2.0f), 0.0f, t);  // on the carrier, in its frame
    w.stats.mark_metres[3] += w.marks.lay(1, K::Dirt, 0x4a3c30, 1, k % 3, p);
    w.burst(w.advance());
    w.cap();
}

TEST(WheelEffectWorld, TheSameScriptGivesTheSameWorldsOnAnyNumberOfThreads) {
    constexpr std::size_t worlds = 12;
    constexpr int ticks = 2000;
    const auto run_all = [&](int threads) {
        std::vector<we::FxWorld> list(worlds);
        const auto step = [&](std::size_t k) {
            for (int tick = 0; tick < ticks; ++tick) scripted_tick(list[k], k, tick);
        };
        if (threads == 0) {
            for (std::size_t k = 0; k < worlds; ++k) step(k);
        } else {
            oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism,
                                              static_cast<std::size_t>(threads));
            oneapi::tbb::parallel_for(std::size_t{0}, worlds, step);
        }
        std::vector<game::track::Sha256Digest> digests;
        for (const we::FxWorld& w : list) digests.push_back(digest_of(w));
        EXPECT_FALSE(list[0].puffs.empty());
        EXPECT_FALSE(list[0].marks.chunks.empty());
        return digests;
    };
    const auto serial = run_all(0);
    EXPECT_EQ(run_all(1), serial);
    EXPECT_EQ(run_all(4), serial);
    // Each world follows its own script: they are not all the same.
    EXPECT_NE(serial[0], serial[1]);
}

// The golden lap of test_loop, driven once; every run state after its ticks.
const std::vector<game::race::RunState>& golden_lap() {
    static const std::vector<game::race::RunState> runs = [] {
        const auto root = std::filesystem::path(common::testing::source_dir());
        const auto replay =
            game::race::Replay::load((root / "game/tests/golden/race_test_loop.replay").string());
        auto track = game::track::Track::load(root / "data/maps/test_loop/map.glb");
        std::vector<game::race::RunState> out;
        if (!track) return out;
        const auto params = game::sim::car::CarParams::gt_v10();
        game::race::RunState run = game::race::RunState::at_start(params, *track);
        out.reserve(replay.inputs.size());
        for (const auto& input : replay.inputs) {
            if (game::race::tick(params, *track, run, input.decode())) break;
            out.push_back(run);
        }
        return out;
    }();
    return runs;
}

TEST_F(WorldOnTestLoop, TheGoldenLapThrowsTheSameEffectsOnEveryWorldAndThread) {
    const std::vector<game::race::RunState>& lap = golden_lap();
    ASSERT_GT(lap.size(), 1000u);
    const client::audio::SoundTune tune;
    const auto drive = [&](we::FxWorld& w) {
        for (const game::race::RunState& r : lap) w.step_run(r, *track, params, tune);
    };
    we::FxWorld player;
    drive(player);
    const game::track::Sha256Digest expected = digest_of(player);

    constexpr std::size_t worlds = 12;
    for (const int threads : {1, 4}) {
        std::vector<we::FxWorld> list(worlds);
        oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism,
                                          static_cast<std::size_t>(threads));
        oneapi::tbb::parallel_for(std::size_t{0}, worlds, [&](std::size_t k) { drive(list[k]); });
        for (std::size_t k = 0; k < worlds; ++k) {
            EXPECT_EQ(digest_of(list[k]), expected) << threads << " threads, world " << k;
            EXPECT_EQ(list[k].stats, player.stats) << threads << " threads, world " << k;
        }
    }

    // What the lap threw, as the committed line says it.
    const auto golden =
        std::filesystem::path(common::testing::source_dir()) / "client/tests/golden/fx_test_loop_summary.txt";
    std::ifstream in(golden);
    std::stringstream text;
    text << in.rdbuf();
    std::string line = text.str();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    EXPECT_EQ(player.stats.summary(), line) << "committed in " << golden;
}

}  // namespace
