#include "client/testing/scene_stand_in.hpp"

#include <algorithm>

#include "kelvane-impl/scene/light/base_light.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::testing {

namespace ks = kelvane_impl::scene;
using kelvane_impl::resource::model::Model;
using kelvane_impl::resource::model::ModelResource;

WindowlessScene::WindowlessScene() : before_(session::scene_build()) {
    session::scene_build().begin = [this](const kelvane_resource::ResourceManager&,
                                          const std::filesystem::path& path) {
        if (model_fails) {
            auto failed = ModelResource::new_embedded(
                std::make_unique<Model>(kelvane_graph::NodeMapping::UseNames, ks::Scene::create()));
            failed.untyped.commit_error(path, "the stand-in's model does not load");
            return failed;
        }
        return ModelResource::new_embedded(
            std::make_unique<Model>(kelvane_graph::NodeMapping::UseNames, ks::Scene::create()));
    };
    session::scene_build().finish = [this](ks::Scene& scene, const ModelResource&, const game::track::Track&,
                                           const std::filesystem::path& path, std::string_view name,
                                           std::span<const std::uint8_t>, bool, bool, bool,
                                           bool) -> common::Result<session::LoadedMap> {
        built.push_back(path.string());
        scene::MapNodes nodes;
        nodes.root =
            ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name(std::string(name))).build(scene.graph);
        if (sun_is_light) {
            nodes.sun.node = ks::light::directional::DirectionalLightBuilder(
                                 ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("Sun"))
                                     .with_color(sun_color)
                                     .with_intensity(sun_intensity))
                                 .build(scene.graph);
        } else {
            nodes.sun.node =
                ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("Sun")).build(scene.graph);
        }
        scene.graph.link_nodes(nodes.sun.node, nodes.root);
        nodes.probes = std::make_shared<scene::env_probes::EnvProbes>();
        auto& options = scene.rendering_options.get_value_mut_silent();
        options.fog_density = 0.3f;
        options.dof_strength = 0.5f;
        options.clear_color = kelvane_core::color::Color::opaque(120, 160, 220);
        scene.rendering_options.mark_modified();
        return session::LoadedMap{std::move(nodes), {}};
    };
}

WindowlessScene::~WindowlessScene() {
    session::scene_build() = before_;
}

FakeTrackFiles::FakeTrackFiles() : before_(session::track_files()) {
    session::track_files().on_disk =
        [this,
         real = before_.on_disk](const std::filesystem::path& path) -> std::optional<std::filesystem::path> {
        if (std::find(missing.begin(), missing.end(), path.string()) != missing.end()) return std::nullopt;
        return real(path);
    };
    session::track_files().fetch = [this, real = before_.fetch](
                                       std::string_view site, std::optional<std::string_view> records,
                                       std::string_view id, const std::filesystem::path& path) {
        fetched.push_back({std::string(id), path.string()});
        if (!real_fetch) return std::optional<client::content::track_files::Fetch>();
        return real(site, records, id, path);
    };
}

FakeTrackFiles::~FakeTrackFiles() {
    session::track_files() = before_;
}

}  // namespace client::testing
