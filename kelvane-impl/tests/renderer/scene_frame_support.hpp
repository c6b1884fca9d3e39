#pragma once
// Scenes for the scene frame's tests and benchmark, built in code: a ground
// quad and coloured cubes on standard materials, cameras that look at a
// point, and the engine's frame around `render_scene` (uniform memory
// cleared, the back buffer cleared over the scaled size, each scene drawn),
// with the window's back buffer replaced by an off-screen frame of the
// frame's size so that what is read back never depends on the window.

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/scene/transform/transform.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::renderer::testing {

namespace kg = kelvane_graphics;
using kelvane_core::color::Color;
using scene::base::BaseBuilder;
using scene::mesh::RenderPath;
using scene::mesh::surface::SurfaceData;
using scene::mesh::surface::SurfaceResource;
using scene::transform::TransformBuilder;

inline kelvane_material::MaterialResource standard_material(Color diffuse) {
    kelvane_material::Material material =
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource);
    material.set_property("diffuseColor", diffuse);
    return kelvane_material::MaterialResource::new_embedded(
        std::make_unique<kelvane_material::Material>(std::move(material)));
}

// The unit quad with tangents, which the standard shader's relief mapping
// needs to find its texture coordinates.
inline SurfaceData unit_quad() {
    SurfaceData quad = SurfaceData::make_unit_xy_quad();
    (void)quad.calculate_tangents();
    return quad;
}

inline SurfaceResource surface_of(SurfaceData data) {
    return SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(data)));
}

// A rotation whose third axis (where cameras look) points along `direction`.
inline glm::quat looking_along(glm::vec3 direction) {
    const glm::vec3 z = glm::normalize(direction);
    const glm::vec3 x = glm::normalize(glm::cross(glm::vec3(0, 1, 0), z));
    const glm::vec3 y = glm::cross(z, x);
    return glm::quat_cast(glm::mat3(x, y, z));
}

inline BaseBuilder placed(glm::vec3 position, glm::quat rotation = glm::quat(1, 0, 0, 0),
                          glm::vec3 scale = glm::vec3(1.0f)) {
    TransformBuilder transform;
    transform.with_local_position(position).with_local_rotation(rotation).with_local_scale(scale);
    return std::move(BaseBuilder()).with_local_transform(transform.build());
}

inline scene::node::NodeHandle add_mesh(scene::Scene& scene, SurfaceResource surface,
                                        kelvane_material::MaterialResource material, BaseBuilder base,
                                        RenderPath path = RenderPath::Deferred) {
    return scene::mesh::MeshBuilder(std::move(base))
        .with_surfaces({scene::mesh::surface::SurfaceBuilder(std::move(surface))
                            .with_material(std::move(material))
                            .build()})
        .with_render_path(path)
        .build(scene.graph);
}

inline scene::node::NodeHandle add_cube(scene::Scene& scene, glm::vec3 at, Color color, float size = 1.5f) {
    return add_mesh(scene, surface_of(SurfaceData::make_cube(glm::mat4(1.0f))), standard_material(color),
                    placed(at, glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)), glm::vec3(size)));
}

// A square in the XZ plane centred on `centre`, facing up.
inline scene::node::NodeHandle add_ground(scene::Scene& scene, glm::vec3 centre, float side, Color color) {
    return add_mesh(scene, surface_of(unit_quad()), standard_material(color),
                    placed(centre + glm::vec3(-side / 2, 0, side / 2),
                           glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)), glm::vec3(side)));
}

// A quad facing the camera at `eye`, standing at `at`, on the forward path.
inline scene::node::NodeHandle add_forward_quad(scene::Scene& scene, glm::vec3 at, float side, Color color) {
    return add_mesh(scene, surface_of(unit_quad()), standard_material(color),
                    placed(at - glm::vec3(side / 2, side / 2, 0), glm::quat(1, 0, 0, 0), glm::vec3(side)),
                    RenderPath::Forward);
}

inline scene::node::NodeHandle add_camera(
    scene::Scene& scene, glm::vec3 eye, glm::vec3 target,
    kelvane_core::math::Rect<float> viewport = {{0, 0}, {1, 1}},
    std::optional<cache::TextureResource> render_target = std::nullopt) {
    return scene.graph.add_node(
        scene::camera::CameraBuilder(placed(eye, looking_along(target - eye)))
            .with_viewport(viewport)
            .with_projection(scene::camera::PerspectiveProjection{glm::radians(60.0f), 0.1f, 100.0f})
            .with_render_target(std::move(render_target))
            .build_node());
}

inline void set_options(scene::Scene& scene,
                        const std::function<void(scene::SceneRenderingOptions&)>& change) {
    scene::SceneRenderingOptions options = *scene.rendering_options;
    change(options);
    scene.rendering_options.set_value_and_mark(std::move(options));
}

// The ground and three cubes (red, green, blue from left to right) seen by
// one camera from above and in front.
inline scene::Scene three_cubes() {
    scene::Scene scene = scene::Scene::create();
    set_options(scene, [](scene::SceneRenderingOptions& o) { o.clear_color = Color{90, 130, 190, 255}; });
    (void)add_ground(scene, {0, 0, 0}, 16.0f, Color{150, 140, 110, 255});
    (void)add_cube(scene, {-2.5f, 0.75f, 0}, Color{220, 40, 40, 255});
    (void)add_cube(scene, {0, 0.75f, -1.0f}, Color{40, 200, 60, 255});
    (void)add_cube(scene, {2.5f, 0.75f, 0}, Color{50, 80, 230, 255});
    return scene;
}

// An off-screen RGBA8 frame with depth and stencil, where the window's back
// buffer would be.
inline kg::GpuFrameBuffer screen(kg::GraphicsServer& server, glm::uvec2 size) {
    auto color = server.create_2d_render_target("TestScreen", kg::PixelKind::RGBA8, size.x, size.y);
    auto depth = server.create_2d_render_target("TestScreenDepth", kg::PixelKind::D24S8, size.x, size.y);
    if (!color || !depth) return nullptr;
    auto frame =
        server.create_frame_buffer(kg::Attachment{kg::AttachmentKind::DepthStencil, *depth, 0, std::nullopt},
                                   {kg::Attachment{kg::AttachmentKind::Color, *color, 0, std::nullopt}});
    return frame ? *frame : nullptr;
}

// What the engine's frame does around the scenes.
inline kg::GpuResult<RenderDataContainer*> draw_frame(Renderer& renderer, SceneHandle handle,
                                                      scene::Scene& scene,
                                                      const kelvane_resource::ResourceManager& manager,
                                                      float dt = 0.0f, glm::vec2 update_size = {0, 0}) {
    const glm::uvec2 scaled = renderer.scaled_frame_size();
    scene.graph.update(update_size.x > 0 ? update_size : glm::vec2(scaled), dt,
                       scene::graph::GraphUpdateSwitches{});
    renderer.server->invalidate_resource_bindings_cache();
    renderer.statistics.counters = {};
    renderer.uniform_buffer_cache.reset();
    renderer.uniform_memory_allocator.clear();
    renderer.dynamic_surface_cache.clear();
    renderer.back_buffer->clear(kg::Viewport{{0, 0}, {std::int32_t(scaled.x), std::int32_t(scaled.y)}},
                                renderer.clear_color, 1.0f, 0);
    return renderer.render_scene(handle, scene, 0.0f, dt, manager);
}

}  // namespace kelvane_impl::renderer::testing
