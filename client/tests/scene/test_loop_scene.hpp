#pragma once
// test_loop's track scene built without a window: its model imported as
// the resource loader imports it (no images), then the track scene load on
// it. For tests and benchmarks run from the checkout.

#include <filesystem>
#include <memory>
#include <vector>

#include "client/scene/assets.hpp"
#include "client/scene/map_render.hpp"
#include "client/session/map_load.hpp"
#include "common/panic.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-graph/mapping.hpp"
#include "kelvane-impl/resource/gltf/import.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-resource/io.hpp"

namespace client::testing {

struct ShownTrack {
    kelvane_impl::scene::Scene scene = kelvane_impl::scene::Scene::create();
    std::vector<std::uint8_t> bytes;
    scene::MapNodes nodes;
    session::MapExtras extras;
};

inline std::unique_ptr<ShownTrack> test_loop_scene(bool pretty) {
    namespace ks = kelvane_impl::scene;
    using kelvane_impl::resource::model::Model;
    using kelvane_impl::resource::model::ModelResource;
    const std::filesystem::path path = "data/maps/test_loop/map.glb";
    auto shown = std::make_unique<ShownTrack>();
    shown->bytes = scene::assets::read(path);
    auto io = std::make_shared<kelvane_resource::FsResourceIo>();
    const kelvane_impl::resource::gltf::ImportContext context{
        path,
        {},
        io,
        kelvane_resource::ResourceManager(std::make_shared<kelvane_core::task::TaskPool>(1), io),
        true};
    ks::Scene source = ks::Scene::create();
    const auto imported = kelvane_core::task::block_on(
        kelvane_impl::resource::gltf::import_from_slice(shown->bytes, source.graph, context, std::nullopt));
    if (!imported) common::panic("test_loop imports");
    const ModelResource model = ModelResource::new_embedded(
        std::make_unique<Model>(kelvane_graph::NodeMapping::UseNames, std::move(source)));
    auto track = game::track::Track::from_glb(shown->bytes, "test_loop", path.string());
    if (!track) common::panic(track.error().message);
    auto loaded = session::finish_map_load(shown->scene, model, *track, path, "test_loop", shown->bytes,
                                           pretty, true, false, false);
    if (!loaded) common::panic(loaded.error().message);
    shown->nodes = std::move(loaded->nodes);
    shown->extras = std::move(loaded->extras);
    return shown;
}

}  // namespace client::testing
