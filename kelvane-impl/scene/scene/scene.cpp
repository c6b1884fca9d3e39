#include "kelvane-impl/scene/scene/scene.hpp"

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/graph/copy.hpp"

namespace kelvane_impl::scene {

namespace kv = kelvane_core::visitor;

Scene::Scene() : sky_box(std::optional<skybox::SkyBox>(skybox::built_in_skybox())) {}

Scene::Scene(graph::Graph g)
    : graph(std::move(g)), sky_box(std::optional<skybox::SkyBox>(skybox::built_in_skybox())) {}

Scene Scene::create() {
    return Scene(graph::Graph::create());
}

void Scene::update(glm::vec2 frame_size, float dt, const graph::GraphUpdateSwitches& switches) {
    graph.update(frame_size, dt, switches);
    performance_statistics.graph = graph.performance_statistics;
}

kv::VisitResult Scene::visit(kv::Visitor& visitor) {
    auto region = visitor.enter_region("Scene");
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = graph.visit("Graph", visitor); !r) return r;
    if (auto r = enabled.visit("Enabled", visitor); !r) return r;
    if (auto r = rendering_options.visit("RenderingOptions", visitor); !r) return r;
    return sky_box.visit("SkyBox", visitor);
}

void Scene::resolve() {
    using kelvane_core::log::Log;
    using kelvane_core::log::MessageKind;
    Log::writeln(MessageKind::Information, "Starting resolve...");
    sky_box.mark_modified();
    if (sky_box->has_value()) {
        if (auto built = sky_box.get_value_mut_silent()->create_cubemap(); !built)
            Log::writeln(MessageKind::Error, "Operation failed! Reason: " + built.error().display());
    }
    graph.resolve();
    Log::writeln(MessageKind::Information, "Resolve succeeded!");
}

std::pair<Scene, graph::NodeHandleMap> Scene::clone_one_to_one() const {
    auto [copy_graph, map] = graph::clone_one_to_one(graph);
    Scene copy(std::move(copy_graph));
    // A render target belongs to the one scene drawn into it: two scenes
    // drawing into one texture would overwrite each other.
    copy.rendering_options =
        InheritableVariable<SceneRenderingOptions>(*rendering_options, rendering_options.flags());
    copy.rendering_options.get_value_mut_silent().render_target.reset();
    copy.drawing_context = drawing_context;
    // The faces and the cube are shared: a sky is never drawn into.
    copy.sky_box = InheritableVariable<std::optional<skybox::SkyBox>>(*sky_box, sky_box.flags());
    copy.hdri_probes = hdri_probes;
    copy.hdri_probe_geometries = hdri_probe_geometries;
    copy.active_hdri_probes = active_hdri_probes;
    copy.hdri_probe_blend = hdri_probe_blend;
    copy.mirror = mirror;
    copy.sky_cache = sky_cache;
    copy.enabled = InheritableVariable<bool>(*enabled, enabled.flags());
    return {std::move(copy), std::move(map)};
}

}  // namespace kelvane_impl::scene
