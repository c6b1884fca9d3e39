#pragma once
// The views of a scene drawn in one frame: every enabled camera, and the
// cube faces of every reflection probe whose capture is due. The scene
// frame gathers them afresh each frame with `collect_observers`, draws each
// through the observer passes and drops them at the end of the frame.
//
//   ObserversCollection views = collect_observers(scene.graph, frame_size, dt);
//   for (const Observer& face : views.reflection_probes) ...   // drawn first
//   for (const Observer& camera : views.cameras) ...
//
// What callers may rely on:
// - Both lists follow the graph's pool order; a probe gives its faces in the
//   cube's face order (+X, −X, +Y, −Y, +Z, −Z). Nodes that are not globally
//   enabled give nothing, and neither does a camera whose `enabled` is clear.
// - Collecting moves the probes' capture schedule on (`schedule_capture`):
//   a probe whose faces were handed out is not handed out again until its
//   own update asks for a new capture.
// - A camera's viewport is its fractions of its target (its render target
//   when that is a loaded rectangle texture, else the frame), each side at
//   least one pixel; a probe face's viewport is the whole face.
// - A view whose projection makes no frustum culls against a sane square
//   one (90° field of view, planes 0.01 and 1024) rather than against none.

#include <array>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-graphics/frame_buffer.hpp"
#include "kelvane-impl/renderer/bundle.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/environment_lighting_source.hpp"
#include "kelvane-math/frustum.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::graph {
class Graph;
}  // namespace kelvane_impl::scene::graph

namespace kelvane_impl::renderer {

using kelvane_graphics::CubeMapFace;
using kelvane_graphics::Viewport;
using kelvane_texture::texture_resource::TextureResource;
using NodeHandle = kelvane_core::pool::Handle<scene::node::Node>;

// What a probe face lights its capture with instead of the scene's options.
struct ProbeFaceData {
    scene::EnvironmentLightingSource environment_lighting_source = scene::EnvironmentLightingSource::SkyBox;
    CubeMapFace cube_face = CubeMapFace::PositiveX;
    kelvane_core::color::Color ambient_lighting_color;
};

struct Observer {
    NodeHandle handle;
    // Where the view is drawn instead of the scene's frame: a camera's
    // texture, or a probe's cube (always present for a probe face).
    std::optional<TextureResource> render_target;
    std::optional<TextureResource> environment;
    Viewport viewport;
    kelvane_math::Frustum frustum;
    scene::camera::Projection projection;
    ObserverInfo observer_info;
    scene::graph::physics::BitMask render_mask = scene::graph::physics::BitMask::all();
    scene::camera::Exposure exposure;
    std::optional<scene::camera::ColorGradingLut> color_grading_lut;
    bool color_grading_enabled = false;
    float hdr_adaptation_speed = 1.0f;
    // Present exactly for a probe face.
    std::optional<ProbeFaceData> reflection_probe_data;
};

struct ObserversCollection {
    std::vector<Observer> cameras;
    std::vector<Observer> reflection_probes;
};

// One face of a capture cube: where it looks and which way is up.
struct CubeFaceView {
    CubeMapFace face;
    glm::vec3 look;
    glm::vec3 up;
};
extern const std::array<CubeFaceView, 6> cube_face_views;

// The views of the frame; `frame_size` is the size of the scene's frame
// (each side at least 1), `dt` the seconds since the previous frame.
ObserversCollection collect_observers(const scene::graph::Graph& graph, glm::vec2 frame_size, float dt);

// The pixel rectangle of viewport fractions on a target of size (W, H):
// (int(x W), int(y H), max(1, int(w W)), max(1, int(h H))), each int
// truncating and saturating (not-a-number gives 0).
Viewport camera_viewport(const kelvane_core::math::Rect<float>& fractions, glm::vec2 target_size);

// A probe's right-handed square projection: 90° field of view, the planes
// in order (a NaN far plane takes the near one), pushed apart when equal.
glm::mat4 probe_projection_matrix(float z_near, float z_far);

// The frustum of a view-projection matrix, or the square fallback frustum
// when the matrix makes none.
kelvane_math::Frustum frustum_or_fallback(const glm::mat4& view_projection);

}  // namespace kelvane_impl::renderer
