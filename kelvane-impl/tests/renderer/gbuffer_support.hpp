#pragma once
// Scenes for the geometry-buffer tests, built in code: boxes as pivot nodes
// (a pivot's world box is the unit cube under its transform) drawn as the
// unit cube surface with the standard material, pushed by hand into a
// storage with their node handles, and observers with a perspective or a
// pixel-exact orthographic projection.

#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-material/material.hpp"

namespace kelvane_impl::renderer::gbuffer_testing {

using bundle::NodeHandle;
using bundle::RenderDataBundleStorage;
using kelvane_core::color::Color;

inline MaterialResource standard_material(Color diffuse, std::uint32_t layer = 3) {
    kelvane_material::Material material =
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource);
    material.set_property("diffuseColor", diffuse);
    material.set_property("layerIndex", layer);
    return MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(std::move(material)));
}

inline SurfaceResource unit_cube() {
    return SurfaceResource::new_embedded(std::make_unique<scene::mesh::surface::SurfaceData>(
        scene::mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f))));
}

// A box the size of `scale` centred on `at`, drawn with the material.
struct Box {
    glm::vec3 at;
    glm::vec3 scale;
    Color color{200, 200, 200, 255};
    RenderPath path = RenderPath::Deferred;
    float yaw_degrees = 0.0f;  // about +Y
};

// The boxes as nodes of a graph and instances of one storage; `nodes` in
// the boxes' order.
struct BoxScene {
    // With a root of its own: in an empty graph the first box would become
    // the root and every later box its child, placed and scaled under it.
    scene::graph::Graph graph = scene::graph::Graph::create();
    std::vector<NodeHandle> nodes;
    SurfaceResource cube = unit_cube();

    NodeHandle add(const Box& box) {
        const NodeHandle node =
            scene::pivot::PivotBuilder(
                std::move(scene::base::BaseBuilder().with_name("Box"))
                    .with_local_transform(scene::transform::TransformBuilder()
                                              .with_local_position(box.at)
                                              .with_local_rotation(glm::angleAxis(
                                                  glm::radians(box.yaw_degrees), glm::vec3(0, 1, 0)))
                                              .with_local_scale(box.scale)
                                              .build()))
                .build(graph);
        nodes.push_back(node);
        boxes.push_back(box);
        return node;
    }
    // Updates the graph (global transforms) and collects every box for the
    // observer, one material per box.
    RenderDataBundleStorage storage(const ObserverInfo& observer) {
        graph.update({128.0f, 96.0f}, 1.0f / 60.0f, scene::graph::GraphUpdateSwitches{});
        RenderDataBundleStorage out(observer);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (materials.size() <= i) materials.push_back(standard_material(boxes[i].color));
            SurfaceInstanceData instance;
            instance.world_transform = graph.try_get(nodes[i])->base().global_transform;
            instance.node_handle = nodes[i];
            out.push(cube, materials[i], boxes[i].path, i, instance);
        }
        return out;
    }

    std::vector<Box> boxes;
    std::vector<MaterialResource> materials;
};

inline ObserverInfo perspective_observer(glm::vec3 eye, glm::vec3 target, float aspect) {
    ObserverInfo observer;
    observer.view_matrix = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
    observer.projection_matrix = glm::perspective(glm::radians(60.0f), aspect, 0.1f, 50.0f);
    observer.view_projection_matrix = observer.projection_matrix * observer.view_matrix;
    observer.observer_position = eye;
    observer.z_near = 0.1f;
    observer.z_far = 50.0f;
    return observer;
}

// Looks down −Z from (x, y, 10) over a w × h window where one world unit is
// one pixel: world (x, y) is `x` pixels from the left and `y` from the
// bottom.
inline ObserverInfo pixel_observer(float w, float h, glm::vec3 eye = {0.0f, 0.0f, 10.0f}) {
    ObserverInfo observer;
    observer.view_matrix = glm::translate(glm::mat4(1.0f), -eye);
    observer.projection_matrix = glm::ortho(0.0f, w, 0.0f, h, 0.1f, 100.0f);
    observer.view_projection_matrix = observer.projection_matrix * observer.view_matrix;
    observer.observer_position = eye;
    observer.z_near = 0.1f;
    observer.z_far = 100.0f;
    return observer;
}

}  // namespace kelvane_impl::renderer::gbuffer_testing
