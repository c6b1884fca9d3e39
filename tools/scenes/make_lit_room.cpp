// Writes kelvane-impl/player/examples/lit_room.vzs, the player's example
// scene, in the visitor's text form: make_lit_room <file>.
//
// A 20 m square floor whose top is y = 0, a red 1.5 m cube and a blue
// sphere of radius 1 on it, all with the engine's standard material (their
// surfaces and materials embedded, so the file needs nothing beside it); a
// low sun from the south-west, a spot light over the cube, a warm point
// light beside the sphere; a camera looking down on them from the south,
// for a 16:9 window.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/atomic_file.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/light/spot.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/builtin.hpp"

namespace {

using namespace kelvane_impl::scene;
using base::BaseBuilder;
using kelvane_core::color::Color;
using mesh::surface::SurfaceData;
using transform::TransformBuilder;

kelvane_material::MaterialResource standard_material(Color diffuse) {
    auto material = std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource));
    material->set_property("diffuseColor", diffuse);
    return kelvane_material::MaterialResource::new_embedded(std::move(material));
}

void add_mesh(graph::Graph& graph, const char* name, glm::vec3 position, SurfaceData data, Color diffuse) {
    auto surface =
        mesh::surface::SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(data)));
    mesh::MeshBuilder(BaseBuilder().with_name(name).with_local_transform(
                          TransformBuilder().with_local_position(position).build()))
        .with_surfaces({mesh::surface::SurfaceBuilder(std::move(surface))
                            .with_material(standard_material(diffuse))
                            .build()})
        .build(graph);
}

// A light shines along its node's −Y: the rotation that turns −Y onto `direction`.
glm::quat shining_along(glm::vec3 direction) {
    const glm::vec3 from(0.0f, -1.0f, 0.0f);
    const glm::vec3 to = glm::normalize(direction);
    const glm::vec3 axis = glm::cross(from, to);
    if (glm::length(axis) < 1e-6f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::angleAxis(std::acos(glm::clamp(glm::dot(from, to), -1.0f, 1.0f)), glm::normalize(axis));
}

Scene lit_room() {
    Scene scene = Scene::create();
    graph::Graph& graph = scene.graph;
    add_mesh(graph, "Floor", {0.0f, -0.1f, 0.0f},
             SurfaceData::make_cube(glm::scale(glm::mat4(1.0f), {20.0f, 0.2f, 20.0f})),
             Color{170, 165, 150, 255});
    add_mesh(graph, "Cube", {-2.0f, 0.75f, 0.0f},
             SurfaceData::make_cube(glm::scale(glm::mat4(1.0f), glm::vec3(1.5f))), Color{200, 60, 50, 255});
    add_mesh(graph, "Sphere", {2.0f, 1.0f, -1.0f}, SurfaceData::make_sphere(32, 24, 1.0f, glm::mat4(1.0f)),
             Color{60, 90, 210, 255});

    light::directional::DirectionalLightBuilder(
        light::BaseLightBuilder(
            BaseBuilder().with_name("Sun").with_local_transform(
                TransformBuilder().with_local_rotation(shining_along({0.5f, -1.0f, -0.7f})).build()))
            .with_color(Color{255, 244, 225, 255})
            .with_intensity(1.0f))
        .build(graph);
    light::spot::SpotLightBuilder(
        light::BaseLightBuilder(BaseBuilder().with_name("Spot").with_local_transform(
                                    TransformBuilder()
                                        .with_local_position({-2.0f, 5.0f, 1.0f})
                                        .with_local_rotation(shining_along({0.0f, -1.0f, -0.2f}))
                                        .build()))
            .with_color(Color{255, 255, 255, 255})
            .with_intensity(2.0f))
        .with_hotspot_cone_angle(0.7f)
        .with_falloff_angle_delta(0.2f)
        .with_distance(10.0f)
        .build(graph);
    light::point::PointLightBuilder(
        light::BaseLightBuilder(BaseBuilder().with_name("Lamp").with_local_transform(
                                    TransformBuilder().with_local_position({3.5f, 1.5f, 1.0f}).build()))
            .with_color(Color{255, 170, 90, 255})
            .with_intensity(2.0f))
        .with_radius(5.0f)
        .build(graph);

    const glm::vec3 eye(0.0f, 5.0f, 10.0f);
    const glm::quat facing =
        glm::quatLookAtLH(glm::normalize(glm::vec3(0.0f, 0.5f, 0.0f) - eye), glm::vec3(0.0f, 1.0f, 0.0f));
    graph.add_node(camera::CameraBuilder(
                       BaseBuilder().with_name("Camera").with_local_transform(
                           TransformBuilder().with_local_position(eye).with_local_rotation(facing).build()))
                       .with_projection(camera::PerspectiveProjection{1.0471976f, 0.1f, 60.0f})
                       .build_node());
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_lit_room <file.vzs>\n");
        return 2;
    }
    Scene scene = lit_room();
    kelvane_core::visitor::Visitor writer;
    if (auto visited = scene.visit(writer); !visited) {
        std::fprintf(stderr, "make_lit_room: %s\n", visited.error().to_string().c_str());
        return 1;
    }
    auto text = writer.save_ascii_to_string();
    if (!text) {
        std::fprintf(stderr, "make_lit_room: %s\n", text.error().to_string().c_str());
        return 1;
    }
    if (auto written = common::write_file_atomic(argv[1], *text); !written) {
        std::fprintf(stderr, "make_lit_room: %s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}
