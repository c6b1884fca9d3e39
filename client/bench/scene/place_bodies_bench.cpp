// What drawing 1,000 loose bodies costs when all of them rested over the
// last tick and already show their pose, against all of them moving, in the
// same run: the goal is the resting pile at most 10 % of the moving one.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/scene/map_render.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace {

namespace ks = kelvane_impl::scene;

struct Pile {
    ks::Scene scene = ks::Scene::create();
    client::scene::MapNodes nodes;
    std::vector<game::sim::Shared<game::sim::bodies::PieceRun>> pieces;
    std::vector<game::sim::bodies::BodyPose> before;

    explicit Pile(std::size_t count) {
        game::sim::bodies::PieceRun piece;
        for (std::size_t i = 0; i < count; ++i) {
            nodes.bodies.push_back(
                ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("phys_body_" + std::to_string(i)))
                    .build(scene.graph));
            game::sim::bodies::BodyState body;
            body.position =
                game::sim::Vec3::from_f32(static_cast<float>(i % 40), 1.0f, static_cast<float>(i / 40));
            piece.bodies.push_back(body);
            before.emplace_back(body.position, body.orientation);
        }
        pieces.emplace_back(std::move(piece));
        nodes.rest_poses.assign(count, client::scene::RestPose{});
    }
};

void BM_PlaceBodies(benchmark::State& state) {
    const bool resting = state.range(0) == 1;
    Pile pile(1000);
    if (!resting) {
        // Every body a little further than before the tick.
        for (auto& body : pile.pieces[0].make_unique().bodies)
            body.position.y = body.position.y + game::sim::Fixed(0.01);
    }
    pile.nodes.place_bodies(pile.scene.graph, pile.pieces, pile.before, 1.0f);
    float alpha = 0.0f;
    for (auto _ : state) {
        alpha = alpha >= 1.0f ? 0.0f : alpha + 0.01f;
        pile.nodes.place_bodies(pile.scene.graph, pile.pieces, pile.before, alpha);
    }
    state.SetLabel(resting ? "1000 resting" : "1000 moving");
}
BENCHMARK(BM_PlaceBodies)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
