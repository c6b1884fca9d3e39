// The views a scene frame gathers: which cameras and probe faces become
// observers and in what order, a camera's viewport on its target, a probe
// face's matrices, and the capture schedule as frames go by.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/observer.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"

namespace kelvane_impl::renderer {
namespace {

using kelvane_core::math::Rect;
using scene::base::BaseBuilder;
using scene::camera::CameraBuilder;
using scene::probe::ReflectionProbeBuilder;
using scene::probe::UpdateMode;
using scene::transform::TransformBuilder;

BaseBuilder at(glm::vec3 position, const char* name = "Node") {
    TransformBuilder transform;
    transform.with_local_position(position);
    return std::move(BaseBuilder().with_name(name)).with_local_transform(transform.build());
}

kelvane_math::AxisAlignedBoundingBox point_box(glm::vec3 at) {
    return kelvane_math::AxisAlignedBoundingBox::from_min_max(at - glm::vec3(0.01f), at + glm::vec3(0.01f));
}

void update(scene::graph::Graph& graph) {
    graph.update({320.0f, 180.0f}, 1.0f / 60.0f, scene::graph::GraphUpdateSwitches{});
}

TEST(CameraViewport, FractionsOfTheTargetByTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        Rect<float> fractions;
        glm::vec2 target;
        Viewport expected;
    } cases[] = {
        {"the whole frame", {{0, 0}, {1, 1}}, {320, 180}, {{0, 0}, {320, 180}}},
        {"the right half", {{0.5f, 0}, {0.5f, 1}}, {320, 180}, {{160, 0}, {160, 180}}},
        {"truncated, not rounded", {{0.33f, 0.33f}, {0.33f, 0.33f}}, {100, 10}, {{33, 3}, {33, 3}}},
        {"a width of 0 is one pixel", {{0, 0}, {0, 1}}, {320, 180}, {{0, 0}, {1, 180}}},
        {"not a number is 0, raised to 1", {{nan, 0}, {nan, 1}}, {320, 180}, {{0, 0}, {1, 180}}},
        {"past the integers saturates", {{0, 0}, {1, 1}}, {3e9f, 180}, {{0, 0}, {2147483647, 180}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(camera_viewport(c.fractions, c.target), c.expected);
    }
}

TEST(CollectObservers, EnabledCamerasInPoolOrderWithTheirFields) {
    scene::graph::Graph graph = scene::graph::Graph::create();
    const auto first = graph.add_node(CameraBuilder(at({0, 1, 5}, "First"))
                                          .with_viewport({{0.0f, 0.0f}, {0.5f, 1.0f}})
                                          .with_exposure(scene::camera::exposure::Manual{2.0f})
                                          .with_hdr_adaptation_speed(0.75f)
                                          .build_node());
    (void)graph.add_node(CameraBuilder(at({0, 0, 0}, "Off")).with_enabled(false).build_node());
    const auto parent_off =
        scene::pivot::PivotBuilder(std::move(at({0, 0, 0}, "Parent")).with_enabled(false)).build(graph);
    const auto hidden = graph.add_node(CameraBuilder(at({0, 0, 0}, "Under a disabled parent")).build_node());
    graph.link_nodes(hidden, parent_off);
    const auto second = graph.add_node(CameraBuilder(at({3, 0, 0}, "Second")).build_node());
    update(graph);

    const ObserversCollection views = collect_observers(graph, {320.0f, 180.0f}, 1.0f / 60.0f);
    ASSERT_EQ(views.cameras.size(), 2u);
    EXPECT_TRUE(views.reflection_probes.empty());
    const Observer& a = views.cameras[0];
    EXPECT_EQ(a.handle, first);
    EXPECT_EQ(views.cameras[1].handle, second);
    EXPECT_EQ(a.viewport, (Viewport{{0, 0}, {160, 180}}));
    EXPECT_EQ(a.observer_info.observer_position, glm::vec3(0, 1, 5));
    const auto& camera = *graph[first].cast<scene::camera::Camera>();
    EXPECT_EQ(a.observer_info.view_matrix, camera.view_matrix());
    EXPECT_EQ(a.observer_info.view_projection_matrix, camera.projection_matrix() * camera.view_matrix());
    EXPECT_EQ(a.observer_info.z_near, camera.projection->z_near());
    EXPECT_EQ(a.observer_info.z_far, camera.projection->z_far());
    EXPECT_EQ(a.exposure, scene::camera::Exposure(scene::camera::exposure::Manual{2.0f}));
    EXPECT_EQ(a.hdr_adaptation_speed, 0.75f);
    EXPECT_FALSE(a.reflection_probe_data.has_value());
    EXPECT_FALSE(a.render_target.has_value());
}

TEST(CollectObservers, AOnceProbeGivesSixFacesInCubeOrderOnlyInItsFirstFrame) {
    scene::graph::Graph graph = scene::graph::Graph::create();
    const auto probe = ReflectionProbeBuilder(at({1, 2, 3}))
                           .with_rendering_local_position({0, 1, 0})
                           .with_resolution(64)
                           .with_z_near(0.5f)
                           .with_z_far(50.0f)
                           .with_ambient_lighting_color({10, 20, 30, 255})
                           .build(graph);
    update(graph);
    const ObserversCollection first = collect_observers(graph, {320.0f, 180.0f}, 0.0f);
    ASSERT_EQ(first.reflection_probes.size(), 6u);
    const glm::vec3 eye(1, 3, 3);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Observer& face = first.reflection_probes[i];
        EXPECT_EQ(face.handle, probe);
        ASSERT_TRUE(face.reflection_probe_data.has_value());
        EXPECT_EQ(face.reflection_probe_data->cube_face, cube_face_views[i].face);
        EXPECT_EQ(face.reflection_probe_data->ambient_lighting_color,
                  (kelvane_core::color::Color{10, 20, 30, 255}));
        EXPECT_EQ(face.viewport, (Viewport{{0, 0}, {64, 64}}));
        EXPECT_EQ(face.observer_info.observer_position, eye);
        EXPECT_EQ(face.observer_info.z_near, 0.5f);
        EXPECT_EQ(face.observer_info.z_far, 50.0f);
        // The face looks along its direction: a point ahead lands in the
        // middle of the picture, in front of the near plane.
        const glm::vec4 ahead = face.observer_info.view_projection_matrix *
                                glm::vec4(eye + 10.0f * cube_face_views[i].look, 1.0f);
        EXPECT_NEAR(ahead.x / ahead.w, 0.0f, 1e-5f);
        EXPECT_NEAR(ahead.y / ahead.w, 0.0f, 1e-5f);
        EXPECT_GT(ahead.w, 0.0f);
        EXPECT_TRUE(face.frustum.is_intersects_aabb(point_box(eye + 10.0f * cube_face_views[i].look)));
        EXPECT_FALSE(face.frustum.is_intersects_aabb(point_box(eye - 10.0f * cube_face_views[i].look)));
    }
    EXPECT_EQ(first.reflection_probes[0].observer_info.projection_matrix,
              glm::perspectiveRH_NO(std::numbers::pi_v<float> / 2.0f, 1.0f, 0.5f, 50.0f));
    // Captured: nothing more until the probe asks again.
    update(graph);
    EXPECT_TRUE(collect_observers(graph, {320.0f, 180.0f}, 0.0f).reflection_probes.empty());
}

TEST(CollectObservers, AFaceEachFrameProbeAtOneFaceASecondDrawsEveryFourthFrameAtAQuarterSecond) {
    scene::graph::Graph graph = scene::graph::Graph::create();
    (void)ReflectionProbeBuilder(at({0, 0, 0}))
        .with_update_mode(UpdateMode::FaceEachFrame)
        .with_faces_per_second(1.0f)
        .build(graph);
    std::vector<int> faces;
    for (int frame = 0; frame < 12; ++frame) {
        update(graph);
        const ObserversCollection views = collect_observers(graph, {320.0f, 180.0f}, 0.25f);
        ASSERT_LE(views.reflection_probes.size(), 1u);
        faces.push_back(views.reflection_probes.empty()
                            ? -1
                            : static_cast<int>(views.reflection_probes[0].reflection_probe_data->cube_face));
    }
    EXPECT_EQ(faces, (std::vector<int>{0, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3}));
}

TEST(ProbeProjection, PlanesInOrderAndPushedApart) {
    const struct {
        const char* name;
        float z_near, z_far;
        float expected_near, expected_far;
    } cases[] = {
        {"in order", 0.5f, 50.0f, 0.5f, 50.0f},
        {"swapped", 50.0f, 0.5f, 0.5f, 50.0f},
        {"equal: the far plane moves out", 2.0f, 2.0f, 2.0f, 2.0f + 1.1920929e-6f},
        {"a NaN far plane takes the near one", 2.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f,
         2.0f + 1.1920929e-6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::mat4 m = probe_projection_matrix(c.z_near, c.z_far);
        const float n = c.expected_near;
        const float f = c.expected_far;
        EXPECT_FLOAT_EQ(m[0][0], 1.0f);
        EXPECT_FLOAT_EQ(m[1][1], 1.0f);
        EXPECT_FLOAT_EQ(m[2][2], (n + f) / (n - f));
        EXPECT_FLOAT_EQ(m[3][2], 2.0f * n * f / (n - f));
        EXPECT_EQ(m[2][3], -1.0f);
    }
}

TEST(ObserverFrustum, ADegenerateMatrixCullsWithTheSquareFallback) {
    const kelvane_math::Frustum fallback = frustum_or_fallback(glm::mat4(0.0f));
    // Ahead within 1024 is inside; beside the 90° cone, behind, or beyond
    // the far plane it is not.
    const struct {
        glm::vec3 at;
        bool seen;
    } cases[] = {{{0, 0, -10}, true},
                 {{9, 0, -10}, true},
                 {{11, 0, -10}, false},
                 {{0, 0, 10}, false},
                 {{0, 0, -1100}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(fallback.is_intersects_aabb(point_box(c.at)), c.seen) << c.at.x << " " << c.at.z;
}

}  // namespace
}  // namespace kelvane_impl::renderer
