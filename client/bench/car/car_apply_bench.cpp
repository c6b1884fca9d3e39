// What one drawn frame of a moving car costs: `CarNodes::apply` of the stock
// car between two driving states that differ in everything a frame reads
// (position, heading, spin, steering, travel and speed), against writing the
// position, rotation and scale of its 85 bone pivots alone. The goal is the
// first at most 4 times the second, both measured in the same run.

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/car_nodes.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/wire/style/car_style.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace cm = client::car::car_mesh;
using game::sim::Fixed;

// The stock car on an empty scene lit by one sun; the car shader is read
// from data/shaders/ under the source tree.
struct BenchCar {
    ks::Scene scene = ks::Scene::create();
    cm::CarNodes car;

    BenchCar() : car(build(scene)) {}

    static cm::CarNodes build(ks::Scene& scene) {
        std::filesystem::current_path(VELARKIN_SOURCE_DIR);
        const auto sun = ks::light::directional::DirectionalLightBuilder(
                             ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("Sun")))
                             .build(scene.graph);
        const cm::CarLook look =
            cm::CarLook::make(scene, sun, std::make_shared<client::scene::env_probes::EnvProbes>());
        const auto appearance = cm::CarAppearance::of(
            game::wire::style::CarStyle{}, kelvane_core::color::Color::opaque(200, 30, 40), "Ana", "PT");
        return cm::CarNodes::build(scene, game::sim::car::CarParams::gt_v10(), appearance, "local_car", look);
    }

    // The bones of the car's skinned parts, in their order.
    std::vector<cm::NodeHandle> bones() const {
        const auto handle = scene.graph.find(
            car.root, [](const ks::node::Node& n) { return n.base().name().text() == "parts"; });
        if (!handle) return {};
        const auto* mesh = scene.graph.try_get(*handle)->cast<ks::mesh::Mesh>();
        return *mesh->surfaces().front().bones;
    }
};

// A frame's node messages are taken once a frame by the scene's update,
// which neither benchmark times: they are drained between batches of
// iterations, so that the queue does not grow through the run.
void drain_messages(benchmark::State& state, ks::Scene& scene, std::size_t iteration) {
    if (iteration % 256 != 255) return;
    state.PauseTiming();
    scene.graph.process_node_messages();
    state.ResumeTiming();
}

// A car at speed on frame `k`: every value a frame reads moves between the
// two frames.
game::sim::car::CarState driving(int k) {
    game::sim::car::CarState state;
    const double t = k;
    state.position = {Fixed(3.0 + t), Fixed(0.5), Fixed(40.0 + 0.3 * t)};
    state.orientation = {Fixed(0.0), Fixed(0.05 * t), Fixed(0.0), Fixed(1.0)};
    state.velocity = {Fixed(0.0), Fixed(0.0), Fixed(30.0 + t)};
    for (std::size_t w = 0; w < state.wheels.size(); ++w) {
        auto& wheel = state.wheels[w];
        wheel.omega = Fixed(90.0 + t);
        wheel.spin_angle = Fixed(0.7 * t + 0.1 * static_cast<double>(w));
        wheel.steer_angle = Fixed(w < 2 ? 0.1 - 0.2 * t : 0.0);
        wheel.travel = Fixed(0.04 + 0.01 * t);
        wheel.in_contact = true;
    }
    return state;
}

void BM_CarApplyMoving(benchmark::State& state) {
    BenchCar bench;
    const auto params = game::sim::car::CarParams::gt_v10();
    const std::array<game::sim::car::CarState, 2> states{driving(0), driving(1)};
    const std::array<cm::CarPose, 2> poses{cm::car_pose(states[0], params), cm::car_pose(states[1], params)};
    const std::array<cm::FrameView, 2> views{cm::FrameView{0.0f, {0.0f, 2.0f, 30.0f}, 500.0f},
                                             cm::FrameView{0.01f, {1.0f, 2.0f, 31.0f}, 500.0f}};
    std::size_t k = 0, iteration = 0;
    for (auto _ : state) {
        bench.car.apply(bench.scene.graph, poses[k], states[k], 1.0f, views[k]);
        k ^= 1u;
        drain_messages(state, bench.scene, iteration++);
    }
}
BENCHMARK(BM_CarApplyMoving)->Unit(benchmark::kMicrosecond);

void BM_CarBonePivotsWritten(benchmark::State& state) {
    BenchCar bench;
    const std::vector<cm::NodeHandle> bones = bench.bones();
    if (bones.size() != 85) {
        state.SkipWithError("the stock car has 85 bones");
        return;
    }
    const std::array<glm::vec3, 2> positions{glm::vec3(0.1f, 0.2f, 0.3f), glm::vec3(0.2f, 0.1f, 0.3f)};
    const std::array<glm::quat, 2> rotations{glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                             glm::quat(0.9950042f, 0.0998334f, 0.0f, 0.0f)};
    const std::array<glm::vec3, 2> scales{glm::vec3(1.0f), glm::vec3(0.9f, 1.1f, 0.9f)};
    std::size_t k = 0, iteration = 0;
    for (auto _ : state) {
        for (const cm::NodeHandle bone : bones) {
            auto& transform = bench.scene.graph.try_get_mut(bone)->base_mut().local_transform_mut();
            transform.set_local_position(positions[k]);
            transform.set_local_rotation(rotations[k]);
            transform.set_local_scale(scales[k]);
        }
        k ^= 1u;
        drain_messages(state, bench.scene, iteration++);
    }
}
BENCHMARK(BM_CarBonePivotsWritten)->Unit(benchmark::kMicrosecond);

}  // namespace
