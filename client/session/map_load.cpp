#include "client/session/map_load.hpp"

#include <utility>

#include "client/effects/bumpers/posts.hpp"
#include "client/effects/piece_tells/piece_tells.hpp"

namespace client::session {

namespace ks = kelvane_impl::scene;
using ks::graph::NodeHandle;

common::Result<LoadedMap> finish_map_load(ks::Scene& scene,
                                          const kelvane_impl::resource::model::ModelResource& model,
                                          const game::track::Track& track, const std::filesystem::path& path,
                                          std::string_view name, std::span<const std::uint8_t> bytes,
                                          bool pretty, bool follow_capture, bool clouds, bool miles) {
    MapExtras extras;
    scene::map_render::StepsFromAbove above;
    above.posts = effects::bumpers::posts(track.collision.surface_zones);
    above.batched = [&](ks::graph::Graph& graph, NodeHandle root,
                        std::span<const scene::map_batch::PostCut> cuts) {
        extras.bumpers = effects::bumpers::BumperNodes::build(graph, root, above.posts, cuts, name);
        extras.tells = std::make_shared<effects::piece_tells::PieceTells>(
            effects::piece_tells::PieceTells::build(graph, root, track.pieces));
    };
    above.lit = [&](const scene::map_render::ScreenLight& light) {
        effects::bumpers::light_bumpers(extras.bumpers, light);
    };
    above.life = [&](ks::graph::Graph& graph, NodeHandle root, const game::scenery::Sky& sky,
                     const game::scenery::Air& air,
                     const scene::map_render::LifeLight& light) -> common::Result<void> {
        auto life = life::life_nodes::build(graph, root, bytes, name, track, sky, air, light);
        if (!life) return std::unexpected(life.error());
        extras.life_nodes = std::move(life->nodes);
        extras.swarms = std::move(life->swarms);
        return {};
    };
    auto nodes = scene::map_render::finish_load(scene, model, track, path, name, bytes, pretty,
                                                follow_capture, clouds, miles, above);
    if (!nodes) return std::unexpected(nodes.error());
    return LoadedMap{std::move(*nodes), std::move(extras)};
}

}  // namespace client::session
