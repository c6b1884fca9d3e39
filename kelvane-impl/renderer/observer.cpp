#include "kelvane-impl/renderer/observer.hpp"

#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "common/numeric.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"

namespace kelvane_impl::renderer {

using scene::camera::Camera;
using scene::probe::ReflectionProbe;

const std::array<CubeFaceView, 6> cube_face_views{{
    {CubeMapFace::PositiveX, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    {CubeMapFace::NegativeX, {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    {CubeMapFace::PositiveY, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {CubeMapFace::NegativeY, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    {CubeMapFace::PositiveZ, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
    {CubeMapFace::NegativeZ, {0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}},
}};

namespace {

constexpr float quarter_turn = std::numbers::pi_v<float> / 2.0f;

Observer camera_observer(NodeHandle handle, const Camera& camera, glm::vec2 frame_size) {
    Observer o;
    o.handle = handle;
    o.render_target = camera.render_target;
    o.environment = *camera.environment;
    // A render target that is a loaded rectangle sets the target's size,
    // else the frame does.
    o.viewport = camera_viewport(*camera.viewport, camera.frame_size(frame_size));
    o.projection = *camera.projection;
    o.observer_info.view_matrix = camera.view_matrix();
    o.observer_info.projection_matrix = camera.projection_matrix();
    o.observer_info.view_projection_matrix = camera.projection_matrix() * camera.view_matrix();
    o.observer_info.observer_position = glm::vec3(camera.base.global_transform[3]);
    o.observer_info.z_near = o.projection.z_near();
    o.observer_info.z_far = o.projection.z_far();
    o.frustum = frustum_or_fallback(o.observer_info.view_projection_matrix);
    o.render_mask = *camera.base.render_mask;
    o.exposure = *camera.exposure;
    o.color_grading_lut = *camera.color_grading_lut;
    o.color_grading_enabled = *camera.color_grading_enabled;
    o.hdr_adaptation_speed = *camera.hdr_adaptation_speed;
    return o;
}

void add_probe_faces(NodeHandle handle, const ReflectionProbe& probe, float dt, std::vector<Observer>& out) {
    const scene::probe::FacesDue due = scene::probe::schedule_capture(probe, dt);
    if (due.count == 0) return;
    const glm::vec3 eye = probe.capture_position();
    const glm::mat4 projection = probe_projection_matrix(*probe.z_near, *probe.z_far);
    const std::int32_t side = common::saturating_cast<std::int32_t>(static_cast<double>(*probe.resolution));
    for (std::size_t i = due.first; i < due.first + due.count && i < cube_face_views.size(); ++i) {
        const CubeFaceView& face = cube_face_views[i];
        Observer o;
        o.handle = handle;
        o.render_target = probe.render_target;
        o.viewport = Viewport{{0, 0}, {side, side}};
        o.projection = scene::camera::PerspectiveProjection{quarter_turn, *probe.z_near, *probe.z_far};
        o.observer_info.view_matrix = glm::lookAtRH(eye, eye + face.look, face.up);
        o.observer_info.projection_matrix = projection;
        o.observer_info.view_projection_matrix = projection * o.observer_info.view_matrix;
        o.observer_info.observer_position = eye;
        o.observer_info.z_near = *probe.z_near;
        o.observer_info.z_far = *probe.z_far;
        o.frustum = frustum_or_fallback(o.observer_info.view_projection_matrix);
        o.render_mask = *probe.base.render_mask;
        o.exposure = scene::camera::exposure::Manual{1.0f};
        o.hdr_adaptation_speed = 1.0f;
        o.reflection_probe_data =
            ProbeFaceData{*probe.environment_lighting_source, face.face, *probe.ambient_lighting_color};
        out.push_back(std::move(o));
    }
}

}  // namespace

Viewport camera_viewport(const kelvane_core::math::Rect<float>& fractions, glm::vec2 target_size) {
    const auto to_int = [](float v) { return common::saturating_cast<std::int32_t>(v); };
    return Viewport{
        {to_int(fractions.position.x * target_size.x), to_int(fractions.position.y * target_size.y)},
        {std::max(1, to_int(fractions.size.x * target_size.x)),
         std::max(1, to_int(fractions.size.y * target_size.y))}};
}

glm::mat4 probe_projection_matrix(float z_near, float z_far) {
    // Any non-zero resolution gives a square face, so the aspect is 1.
    return scene::camera::PerspectiveProjection{quarter_turn, z_near, z_far}.matrix(glm::vec2(1.0f, 1.0f));
}

kelvane_math::Frustum frustum_or_fallback(const glm::mat4& view_projection) {
    // The default frustum is the square fallback.
    return kelvane_math::Frustum::from_view_projection_matrix(view_projection)
        .value_or(kelvane_math::Frustum());
}

ObserversCollection collect_observers(const scene::graph::Graph& graph, glm::vec2 frame_size, float dt) {
    ObserversCollection out;
    for (const auto& [handle, node] : graph.pool().pairs()) {
        if (!node.base().global_enabled) continue;
        if (const auto* camera = node.cast<Camera>()) {
            if (*camera->enabled) out.cameras.push_back(camera_observer(handle, *camera, frame_size));
        } else if (const auto* probe = node.cast<ReflectionProbe>()) {
            add_probe_faces(handle, *probe, dt, out.reflection_probes);
        }
    }
    return out;
}

}  // namespace kelvane_impl::renderer
