#pragma once
// The track scene's two halves as the session calls them: the map model's
// load and the scene built from it. The game uses the track scene's own
// (`scene::map_render::begin_load`, then `finish_map_load` over `map_render`'s);
// tests that run without a window put client/testing's windowless scene here.

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "client/scene/map_render.hpp"
#include "client/session/map_load.hpp"

namespace client::session {

struct SceneBuild {
    std::function<kelvane_impl::resource::model::ModelResource(const kelvane_resource::ResourceManager&,
                                                               const std::filesystem::path&)>
        begin = scene::map_render::begin_load;
    std::function<common::Result<LoadedMap>(
        kelvane_impl::scene::Scene&, const kelvane_impl::resource::model::ModelResource&,
        const game::track::Track&, const std::filesystem::path&, std::string_view,
        std::span<const std::uint8_t>, bool, bool, bool, bool)>
        finish = finish_map_load;
};

SceneBuild& scene_build();

}  // namespace client::session
