// What a car's lights and head cost per drawn frame: the underglow's update
// (eight lights and the tubes' material, the rainbow changing every frame),
// the driver's head stepped through the most ticks one frame may hold (100),
// and the shift strip worked out for an engine state, set against one
// frame's head sway of a single tick in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "client/car/car_mesh/appearance.hpp"
#include "client/car/car_mesh/head_sway.hpp"
#include "client/car/shift_lights/shift_lights.hpp"
#include "client/car/underglow/underglow.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace cm = client::car::car_mesh;
using game::sim::Fixed;

void BM_UnderglowFrame(benchmark::State& state) {
    ks::Scene scene = ks::Scene::create();
    const auto root = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("car")).build(scene.graph);
    cm::CarAppearance appearance;
    appearance.underglow_color = cm::Color::opaque(230, 30, 255);
    appearance.underglow_style = "rainbow";
    appearance.underglow_tubes = true;
    const auto glow = client::car::underglow::Underglow::build(scene.graph, root, appearance,
                                                               game::sim::car::CarParams::gt_v10());
    float time = 0.0f;
    for (auto _ : state) {
        time += 1.0f / 144.0f;
        glow->update(scene.graph, time, 30.0f, 0.0f);
        benchmark::DoNotOptimize(time);
    }
}
BENCHMARK(BM_UnderglowFrame)->Unit(benchmark::kMicrosecond);

// A car braking hard while it turns, `ticks` simulated ticks a frame.
void head_sway_frames(benchmark::State& state, std::uint64_t ticks) {
    cm::HeadSway sway;
    game::sim::car::CarState car;
    const glm::vec3 neck{0.0f, 0.75f, -0.3f};
    const glm::vec3 axis{0.0f, 0.98837f, 0.15206f};
    double speed = 60.0;
    for (auto _ : state) {
        car.tick += ticks;
        speed = speed > 1.0 ? speed - 0.2 : 60.0;
        car.velocity.z = Fixed(speed);
        car.position.z = car.position.z + Fixed(speed * 0.005 * static_cast<double>(ticks));
        car.angular_velocity.y = Fixed(0.3);
        car.wheels[0].steer_angle = Fixed(0.1);
        car.wheels[1].steer_angle = Fixed(0.1);
        sway.advance(car, neck, axis);
        const cm::HeadPose pose = sway.drawn(0.5f, neck, axis);
        benchmark::DoNotOptimize(pose);
    }
}
void BM_HeadSwayOneTick(benchmark::State& state) {
    head_sway_frames(state, 1);
}
void BM_HeadSwayHundredTicks(benchmark::State& state) {
    head_sway_frames(state, 100);
}
BENCHMARK(BM_HeadSwayOneTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadSwayHundredTicks)->Unit(benchmark::kMicrosecond);

void BM_ShiftStrip(benchmark::State& state) {
    const auto guide = client::car::shift_lights::shift_guide(game::sim::car::CarParams::gt_v10());
    float rpm = 1000.0f;
    for (auto _ : state) {
        rpm = rpm > 8000.0f ? 1000.0f : rpm + 7.0f;
        const auto shown = client::car::shift_lights::strip_state(guide, 3, false, rpm, rpm * 0.001f);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_ShiftStrip)->Unit(benchmark::kNanosecond);

}  // namespace
