#pragma once
// What the shadow-map tests share: the lit scene's camera as the cascades
// read it, a sun's light entry, and the renderer's caches on a server.

#include <memory>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/renderer/shadow/csm.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/support/lit_scene.hpp"

namespace kelvane_impl::renderer::shadow::testing {

using kelvane_impl::testing::LitScene;
namespace split = scene::light::directional::frustum_split;

inline CascadeCamera camera_of(const LitScene& scene) {
    const scene::camera::Camera& camera = scene.camera();
    CascadeCamera out{*camera.projection, {}, BitMask::all()};
    out.observer_info.view_matrix = camera.view_matrix();
    out.observer_info.projection_matrix = camera.projection_matrix();
    out.observer_info.view_projection_matrix = camera.view_projection_matrix();
    out.observer_info.observer_position = LitScene::camera_position;
    out.observer_info.z_near = camera.projection->z_near();
    out.observer_info.z_far = camera.projection->z_far();
    return out;
}

// A sun whose light travels along −Y of a node turned `degrees` about X.
inline bundle::LightSource sun(float degrees, scene::light::directional::CsmOptions options = {}) {
    bundle::LightSource light;
    light.kind = bundle::light_source_kind::Directional{options};
    light.global_transform = glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(1, 0, 0));
    light.side_vector = glm::vec3(light.global_transform[0]);
    light.up_vector = glm::vec3(light.global_transform[1]);
    light.look_vector = glm::vec3(light.global_transform[2]);
    light.cast_shadows = true;
    return light;
}

inline scene::light::directional::CsmOptions far_planes(std::array<float, 3> planes,
                                                        std::uint32_t far_every = 1) {
    scene::light::directional::CsmOptions options;
    options.split_options = split::Absolute{planes};
    options.far_every = far_every;
    return options;
}

// The renderer's caches on one server, made once per test.
struct Caches {
    explicit Caches(kelvane_graphics::GraphicsServer& server)
        : allocator(cache::UniformMemoryAllocator::for_capabilities(server.capabilities())) {
        auto made = RendererResources::create(server);
        EXPECT_TRUE(made.has_value());
        if (made) resources.emplace(std::move(*made));
    }

    ShadowDrawCaches get() { return {geometry, shaders, textures, allocator, surfaces, *resources, manager}; }

    cache::UniformMemoryAllocator allocator;
    std::optional<RendererResources> resources;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::GeometryCache geometry;
    cache::ShaderCache shaders;
    cache::DynamicSurfaceCache surfaces;
};

}  // namespace kelvane_impl::renderer::shadow::testing
