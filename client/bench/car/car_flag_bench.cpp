// What a car's two flags cost per second of 144 Hz frames (the car's pose
// brought into the graph, the substeps, the meshes rewritten) against the
// 240 bare cloth substeps that second holds. The goal is the first at most
// 1.5 times the second, both measured in the same run.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <optional>

#include "client/car/car_flag/car_flag.hpp"
#include "client/car/car_mesh/car_look.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/builtin.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace cf = client::car::car_flag;

constexpr glm::vec3 car_velocity(4.0f, 0.0f, 30.0f);

struct TwoFlags {
    ks::Scene scene = ks::Scene::create();
    cf::NodeHandle root, body;
    std::array<std::optional<cf::CarFlag>, 2> flags;
    glm::vec3 at{0.0f};

    TwoFlags() {
        root = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("car")).build(scene.graph);
        body = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("body")).build(scene.graph);
        scene.graph.link_nodes(body, root);
        const auto material = [] {
            return client::car::car_mesh::embed(
                kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource));
        };
        const float top = client::car::car_mesh::body_box().max.y + 0.05f;
        flags[0] = cf::CarFlag::build(scene.graph, body, {-0.5f, 0.775f, -1.3f}, true, 0.0f, top, "DE",
                                      material(), material());
        flags[1] = cf::CarFlag::build(scene.graph, body, {0.5f, 0.775f, -1.3f}, true, 0.0f, top, "checkered",
                                      material(), material());
        frame(0.0f);  // the first frame lays both out and settles them
    }

    void frame(float seconds) {
        at += car_velocity * seconds;
        scene.graph.try_get_mut(root)->base_mut().local_transform_mut().set_local_position(at);
        scene.graph.update_hierarchical_data_for(root);
        for (auto& flag : flags) flag->advance(scene.graph, seconds, car_velocity);
    }
};

void BM_TwoFlagsOneSecondAt144Hz(benchmark::State& state) {
    TwoFlags car;
    for (auto _ : state) {
        for (int i = 0; i < 144; ++i) car.frame(1.0f / 144.0f);
        benchmark::DoNotOptimize(car.flags[0]->cloth.positions[100]);
    }
}
BENCHMARK(BM_TwoFlagsOneSecondAt144Hz)->Unit(benchmark::kMillisecond);

void BM_TwoHundredFortyClothSubsteps(benchmark::State& state) {
    TwoFlags car;
    std::array<cf::Cloth, 2> cloths{car.flags[0]->cloth, car.flags[1]->cloth};
    // The body where the flags' car stands, as the flags' own frames find it.
    const cf::ClothBody body{&client::car::car_mesh::body_top(), car.at, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (auto _ : state) {
        for (auto& cloth : cloths)
            for (int i = 0; i < 120; ++i)
                cloth.substep(cloth.last_frame->frame, car_velocity, glm::vec3(0.0f), body);
        benchmark::DoNotOptimize(cloths[0].positions[100]);
    }
}
BENCHMARK(BM_TwoHundredFortyClothSubsteps)->Unit(benchmark::kMillisecond);

}  // namespace
