#pragma once
// The lit test scene every lighting test draws, built in code: a 20 m
// square ground whose top is y = 0, a 1.5 m cube, a sphere of radius 1 and a
// thin pole 4 m high, all with the engine's standard material in colours of
// their own, and a fixed camera looking down on them from the south.
// Lights are the tests' own: each adds the ones it needs.
//
//   auto scene = make_lit_scene();
//   scene->graph.add_node(...a light...);
//   scene->update();
//   const scene::camera::Camera& camera = scene->camera();

#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::testing {

using SceneNodeHandle = kelvane_core::pool::Handle<scene::node::Node>;

struct LitScene {
    // Where things stand (m).
    static constexpr glm::vec3 cube_centre{-3.0f, 0.75f, 0.0f};
    static constexpr float cube_edge = 1.5f;
    static constexpr glm::vec3 sphere_centre{2.5f, 1.0f, -1.0f};
    static constexpr float sphere_radius = 1.0f;
    static constexpr glm::vec3 pole_foot{0.5f, 0.0f, 3.0f};
    static constexpr float pole_height = 4.0f;
    static constexpr float pole_radius = 0.05f;
    static constexpr float ground_edge = 20.0f;
    static constexpr float ground_thickness = 0.2f;
    static constexpr glm::vec3 camera_position{0.0f, 7.0f, 14.0f};
    static constexpr glm::vec3 camera_target{0.0f, 0.0f, 0.0f};
    static constexpr float camera_fov = 1.0471976f;  // rad, 60°
    static constexpr float camera_z_near = 0.1f;
    static constexpr float camera_z_far = 60.0f;
    static constexpr glm::vec2 frame_size{160.0f, 96.0f};  // px

    scene::graph::Graph graph;
    SceneNodeHandle ground;
    SceneNodeHandle cube;
    SceneNodeHandle sphere;
    SceneNodeHandle pole;
    SceneNodeHandle camera_node;

    // Brings every global transform and the camera's matrices up to date.
    void update();
    const scene::camera::Camera& camera() const;
    static glm::vec3 pole_tip() { return pole_foot + glm::vec3(0.0f, pole_height, 0.0f); }
};

// The scene, updated once for `LitScene::frame_size`.
std::unique_ptr<LitScene> make_lit_scene();

}  // namespace kelvane_impl::testing
