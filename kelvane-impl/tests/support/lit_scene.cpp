#include "kelvane-impl/tests/support/lit_scene.hpp"

#include <memory>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::testing {

namespace {

using kelvane_core::color::Color;
using scene::base::BaseBuilder;
using scene::mesh::surface::SurfaceData;
using scene::transform::TransformBuilder;

kelvane_material::MaterialResource standard_material(Color diffuse) {
    auto material = std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource));
    material->set_property("diffuseColor", diffuse);
    return kelvane_material::MaterialResource::new_embedded(std::move(material));
}

SceneNodeHandle add_mesh(scene::graph::Graph& graph, const char* name, glm::vec3 position, SurfaceData data,
                         Color diffuse) {
    auto surface =
        scene::mesh::surface::SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(data)));
    return scene::mesh::MeshBuilder(BaseBuilder().with_name(name).with_local_transform(
                                        TransformBuilder().with_local_position(position).build()))
        .with_surfaces({scene::mesh::surface::SurfaceBuilder(std::move(surface))
                            .with_material(standard_material(diffuse))
                            .build()})
        .build(graph);
}

}  // namespace

void LitScene::update() {
    graph.update(frame_size, 1.0f / 60.0f, scene::graph::GraphUpdateSwitches{});
}

const scene::camera::Camera& LitScene::camera() const {
    return *graph[camera_node].cast<scene::camera::Camera>();
}

std::unique_ptr<LitScene> make_lit_scene() {
    auto lit = std::make_unique<LitScene>();
    lit->graph = scene::graph::Graph::create();
    scene::graph::Graph& graph = lit->graph;
    lit->ground = add_mesh(
        graph, "Ground", {0.0f, -0.5f * LitScene::ground_thickness, 0.0f},
        SurfaceData::make_cube(glm::scale(
            glm::mat4(1.0f), {LitScene::ground_edge, LitScene::ground_thickness, LitScene::ground_edge})),
        Color{150, 150, 140, 255});
    lit->cube = add_mesh(graph, "Cube", LitScene::cube_centre,
                         SurfaceData::make_cube(glm::scale(glm::mat4(1.0f), glm::vec3(LitScene::cube_edge))),
                         Color{200, 60, 50, 255});
    lit->sphere = add_mesh(graph, "Sphere", LitScene::sphere_centre,
                           SurfaceData::make_sphere(24, 16, LitScene::sphere_radius, glm::mat4(1.0f)),
                           Color{60, 90, 210, 255});
    lit->pole =
        add_mesh(graph, "Pole", LitScene::pole_foot,
                 SurfaceData::make_cylinder(12, LitScene::pole_radius,
                                            glm::scale(glm::mat4(1.0f), {1.0f, LitScene::pole_height, 1.0f})),
                 Color{230, 210, 80, 255});
    // The camera looks along its third axis.
    const glm::quat facing = glm::quatLookAtLH(
        glm::normalize(LitScene::camera_target - LitScene::camera_position), glm::vec3(0.0f, 1.0f, 0.0f));
    lit->camera_node =
        graph.add_node(scene::camera::CameraBuilder(BaseBuilder().with_name("Camera").with_local_transform(
                                                        TransformBuilder()
                                                            .with_local_position(LitScene::camera_position)
                                                            .with_local_rotation(facing)
                                                            .build()))
                           .with_projection(scene::camera::PerspectiveProjection{
                               LitScene::camera_fov, LitScene::camera_z_near, LitScene::camera_z_far})
                           .build_node());
    lit->update();
    return lit;
}

}  // namespace kelvane_impl::testing
