// The views a track's first frame draws, drawn once when the renderer is
// made (`Renderer::draw_first_views`). A software rasteriser makes a
// program's code for each set of formats, samplers and states the first
// time a draw asks for it, and the first probe face of a track paid that for
// every pass of its chain; the sky box's convolutions, which every view of
// the built-in sky shares (deferred_light_renderer.hpp), were drawn there
// too. A small scene of the built-in sky, a ground, a see-through quad, a
// sun, a probe captured once and a camera is drawn here through the real
// scene frame, so that the first frame after a track's load finds them made.
#include <array>
#include <memory>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"
#include "kelvane-impl/scene/transform/transform.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::renderer {

namespace {

namespace ks = kelvane_impl::scene;

constexpr std::uint32_t first_view_side = 8;  // px, of the camera's target and each probe face

ks::base::BaseBuilder placed(glm::vec3 position, glm::quat rotation, glm::vec3 scale) {
    return ks::base::BaseBuilder().with_local_transform(ks::transform::TransformBuilder()
                                                            .with_local_position(position)
                                                            .with_local_rotation(rotation)
                                                            .with_local_scale(scale)
                                                            .build());
}

// A unit quad in the XY plane on the standard material.
void add_quad(ks::graph::Graph& graph, ks::base::BaseBuilder base, ks::mesh::RenderPath path) {
    ks::mesh::surface::SurfaceData quad = ks::mesh::surface::SurfaceData::make_unit_xy_quad();
    (void)quad.calculate_tangents();
    auto material =
        kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
            kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource)));
    (void)ks::mesh::MeshBuilder(std::move(base))
        .with_surfaces({ks::mesh::surface::SurfaceBuilder(
                            ks::mesh::surface::SurfaceResource::new_embedded(
                                std::make_unique<ks::mesh::surface::SurfaceData>(std::move(quad))))
                            .with_material(std::move(material))
                            .build()})
        .with_render_path(path)
        .build(graph);
}

ks::Scene first_views_scene() {
    ks::Scene scene = ks::Scene::create();
    ks::SceneRenderingOptions options = *scene.rendering_options;
    options.render_target =
        kelvane_texture::texture_resource::new_render_target(first_view_side, first_view_side);
    options.fog_density = 0.3f;
    options.fog_rate = 0.01f;
    scene.rendering_options.set_value_and_mark(std::move(options));
    ks::graph::Graph& graph = scene.graph;

    const glm::quat flat = glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0));
    add_quad(graph, placed({-20, 0, 20}, flat, glm::vec3(40.0f)), ks::mesh::RenderPath::Deferred);
    add_quad(graph, placed({-1, 0, 5}, glm::quat(1, 0, 0, 0), glm::vec3(2.0f)),
             ks::mesh::RenderPath::Forward);
    // Without shadows: cascades of the sun would be drawn at the defaults'
    // size for nothing.
    (void)ks::light::directional::DirectionalLightBuilder(
        ks::light::BaseLightBuilder(
            ks::base::BaseBuilder().with_cast_shadows(false).with_local_transform(
                ks::transform::TransformBuilder()
                    .with_local_rotation(glm::angleAxis(glm::radians(-50.0f), glm::vec3(1, 0, 0)))
                    .build()))
            .with_scatter_enabled(true))
        .build(graph);
    const ks::node::NodeHandle probe =
        ks::probe::ReflectionProbeBuilder(placed({0, 2, 0}, glm::quat(1, 0, 0, 0), glm::vec3(1.0f)))
            .with_resolution(first_view_side)
            .with_environment_lighting_source(ks::EnvironmentLightingSource::SkyBox)
            .with_update_mode(ks::probe::UpdateMode::Once)
            .build(graph);
    const auto& cube = graph[probe].cast<ks::probe::ReflectionProbe>()->render_target;
    scene.mirror = ks::SceneMirror{cube, cube, glm::vec3(0, 2, 0), glm::vec3(0, 2, 0), 0.5f};
    (void)graph.add_node(
        ks::camera::CameraBuilder(placed({0, 3, -8}, glm::quat(1, 0, 0, 0), glm::vec3(1.0f)))
            .with_projection(ks::camera::PerspectiveProjection{glm::radians(60.0f), 0.25f, 800.0f})
            .build_node());
    return scene;
}

}  // namespace

GpuResult<void> Renderer::draw_first_views(const kelvane_resource::ResourceManager& manager) {
    ks::Scene scene = first_views_scene();
    scene.graph.update(glm::vec2(float(first_view_side)), 0.0f, ks::graph::GraphUpdateSwitches{});
    begin_frame_caches();
    // No scene of the engine's has the none handle.
    const SceneHandle handle = SceneHandle::NONE;
    auto drawn = render_scene(handle, scene, 0.0f, 0.0f, manager);
    scene_data.erase(handle);
    visibility_cache.forget(handle);
    statistics.counters = {};
    begin_frame_caches();
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    return {};
}

}  // namespace kelvane_impl::renderer
