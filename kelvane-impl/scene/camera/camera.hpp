#pragma once
// The camera: the node kind through which a scene is seen. Every enabled
// camera is one observer of its scene for the renderer. It draws nothing
// itself; it owns the description of the view (projection, its rectangle on
// the target, an optional texture to render into) and the inputs of the
// post passes (environment, exposure, colour grading, eye adaptation), and
// keeps its view and projection matrices up to date once a frame.
//
//   Camera camera = CameraBuilder(BaseBuilder().with_name("Chase"))
//                       .with_projection(PerspectiveProjection{1.3089969f, 0.25f, 4000.0f})
//                       .build_camera();
//   camera.update_matrices({1920, 1080});             // the graph's update does this each frame
//   std::optional<glm::vec2> at = camera.project(world_point, {1920, 1080});
//
// What callers may rely on:
// - The projections follow the OpenGL forms (clip depth −1 to 1). Inputs
//   that would make no matrix are pushed apart by 1.1920929e-6 (reversed
//   planes are swapped, equal ones separated, a zero size or aspect raised);
//   planes still equal after that (too large for the push to tell them
//   apart) keep the previous projection matrix.
// - `project` uses the matrices of the last update; y grows downward from
//   the top of the screen, for a viewport anywhere on it.
// - Setting `viewport` through its setter or reflection clamps each of its
//   four numbers into [0, 1].
// - Saved: "Base", then "Projection", "Viewport", "Enabled", "Environment",
//   "Exposure", "ColorGradingLut", "ColorGradingEnabled",
//   "HdrAdaptationSpeed" as inheritable values. A missing entry keeps the
//   value (MODIFIED cleared); an entry that is there but cannot be read fails
//   the load with its reader's error. The render target and the matrices are
//   never saved; a loaded camera's lookup table `lut` is empty.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/math/rect.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::camera {

using kelvane_core::math::Rect;
using kelvane_core::variable::InheritableVariable;
using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using kelvane_texture::texture_resource::TextureResource;

// Ten times the single-precision epsilon: how far degenerate projection
// inputs are pushed apart.
inline constexpr float projection_epsilon = 1.1920929e-6f;

struct PerspectiveProjection {
    float fov = 1.3089969f;  // rad, vertical, 75°
    float z_near = 0.025f;
    float z_far = 2048.0f;

    // The OpenGL perspective matrix for a frame of this size (px).
    glm::mat4 matrix(glm::vec2 frame_size) const;
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const PerspectiveProjection&, const PerspectiveProjection&) = default;
};

struct OrthographicProjection {
    float z_near = 0.0f;
    float z_far = 2048.0f;
    float vertical_size = 5.0f;  // half the height of the view box

    // The OpenGL orthographic matrix of the box 2 · vertical_size high and
    // as wide as the frame's aspect ratio makes it. The cascaded shadows use
    // it for their own projections.
    glm::mat4 matrix(glm::vec2 frame_size) const;
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const OrthographicProjection&, const OrthographicProjection&) = default;
};

namespace projection {
struct Perspective {
    PerspectiveProjection value;
    VisitResult visit_members(Visitor& visitor) { return value.visit("0", visitor); }
    friend bool operator==(const Perspective&, const Perspective&) = default;
};
struct Orthographic {
    OrthographicProjection value;
    VisitResult visit_members(Visitor& visitor) { return value.visit("0", visitor); }
    friend bool operator==(const Orthographic&, const Orthographic&) = default;
};
}  // namespace projection

// Saved ids: Perspective 0, Orthographic 1.
struct Projection : std::variant<projection::Perspective, projection::Orthographic> {
    using variant::variant;
    Projection(PerspectiveProjection p) : variant(projection::Perspective{p}) {}  // NOLINT: one of its forms
    Projection(OrthographicProjection o)
        : variant(projection::Orthographic{o}) {}  // NOLINT: one of its forms

    float z_near() const;
    float z_far() const;
    // The current form's matrix; none when its planes are still equal after
    // they were pushed apart.
    std::optional<glm::mat4> matrix(glm::vec2 frame_size) const;
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const Projection& a, const Projection& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

namespace exposure {
struct Auto {
    float min_luminance = 0.035f;
    float max_luminance = 10.0f;
    VisitResult visit_members(Visitor& visitor);
    friend bool operator==(const Auto&, const Auto&) = default;
};
struct Manual {
    float value = 1.0f;
    VisitResult visit_members(Visitor& visitor);
    friend bool operator==(const Manual&, const Manual&) = default;
};
}  // namespace exposure

// How much light a frame collects. Saved ids: Auto 0, Manual 1.
struct Exposure : std::variant<exposure::Auto, exposure::Manual> {
    using variant::variant;
    Exposure() : variant(exposure::Manual{}) {}
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const Exposure& a, const Exposure& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

struct ColorGradingLut {
    // The table as a plain picture, the form an artist edits.
    std::optional<TextureResource> unwrapped_lut;
    // The lookup texture handed to the renderer; nothing here makes it.
    std::optional<TextureResource> lut;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const ColorGradingLut&, const ColorGradingLut&) = default;
};

// The pixel rectangle of a viewport on a target of the given size.
struct PixelViewport {
    int x = 0;
    int y = 0;
    int width = 1;
    int height = 1;
    friend bool operator==(const PixelViewport&, const PixelViewport&) = default;
};

class Camera : public node::NodeKind<Camera> {
public:
    // What CameraBuilder gives from a default base with all its defaults:
    // every inheritable field MODIFIED, both matrices the identity.
    Camera() = default;

    base::Base base;
    InheritableVariable<Projection> projection;
    InheritableVariable<Rect<float>> viewport{Rect<float>{{0.0f, 0.0f}, {1.0f, 1.0f}}};
    InheritableVariable<bool> enabled{true};
    InheritableVariable<std::optional<TextureResource>> environment;
    InheritableVariable<Exposure> exposure;
    InheritableVariable<std::optional<ColorGradingLut>> color_grading_lut;
    InheritableVariable<bool> color_grading_enabled{false};
    InheritableVariable<float> hdr_adaptation_speed{0.5f};
    // When set, the camera renders into this texture instead of the frame.
    std::optional<TextureResource> render_target;

    // 198d3aca-433c-4ce1-bb25-3190699b757f
    static kelvane_core::uuid::Uuid type_uuid();
    // No group; one variant, "Camera".
    static node::GraphNodeConstructor constructor();

    // Each stores the value marked (MODIFIED, NEED_SYNC) and hands the old
    // one back; the viewport's four numbers are clamped into [0, 1].
    Rect<float> set_viewport(Rect<float> value);
    Projection set_projection(Projection value) { return projection.set_value_and_mark(std::move(value)); }
    bool set_enabled(bool value) { return enabled.set_value_and_mark(value); }
    Exposure set_exposure(Exposure value) { return exposure.set_value_and_mark(std::move(value)); }

    const glm::mat4& view_matrix() const { return view_matrix_; }
    const glm::mat4& projection_matrix() const { return projection_matrix_; }
    glm::mat4 view_projection_matrix() const { return projection_matrix_ * view_matrix_; }

    // The frame the camera draws into: its render target's size when that
    // is a loaded picture, else the given frame size.
    glm::vec2 frame_size(glm::vec2 context_frame_size) const;
    // Recomputes both matrices from the global transform and the projection
    // for the frame size above: the camera's per-frame update.
    void update_matrices(glm::vec2 context_frame_size);

    PixelViewport pixel_viewport(glm::vec2 target_size) const;
    // Where a world point appears on a screen of that size (px, y down), or
    // none for a point behind the camera or too near it.
    std::optional<glm::vec2> project(glm::vec3 world_position, glm::vec2 screen_size) const;

    std::string_view type_label() const override { return "camera::Camera"; }
    // The matrices for the frame the graph's update names.
    void update(graph::NodeUpdateContext& context) override;
    void debug_draw(debug::SceneDrawingContext& context) override;
    VisitResult visit(std::string_view name, Visitor& visitor) override;

private:
    glm::mat4 view_matrix_{1.0f};
    glm::mat4 projection_matrix_{1.0f};
};

class CameraBuilder {
public:
    explicit CameraBuilder(base::BaseBuilder base_builder) : base_builder_(std::move(base_builder)) {}

    CameraBuilder&& with_projection(Projection value) &&;
    CameraBuilder&& with_viewport(Rect<float> value) &&;
    CameraBuilder&& with_enabled(bool value) &&;
    CameraBuilder&& with_environment(std::optional<TextureResource> value) &&;
    CameraBuilder&& with_exposure(Exposure value) &&;
    CameraBuilder&& with_color_grading_lut(std::optional<ColorGradingLut> value) &&;
    CameraBuilder&& with_color_grading_enabled(bool value) &&;
    CameraBuilder&& with_hdr_adaptation_speed(float value) &&;
    CameraBuilder&& with_render_target(std::optional<TextureResource> value) &&;

    // Every inheritable field MODIFIED, both matrices the identity.
    Camera build_camera() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_camera()); }

private:
    base::BaseBuilder base_builder_;
    Projection projection_;
    Rect<float> viewport_{{0.0f, 0.0f}, {1.0f, 1.0f}};
    bool enabled_ = true;
    std::optional<TextureResource> environment_;
    Exposure exposure_;
    std::optional<ColorGradingLut> color_grading_lut_;
    bool color_grading_enabled_ = false;
    float hdr_adaptation_speed_ = 0.5f;
    std::optional<TextureResource> render_target_;
};

KELVANE_REFLECT(
    PerspectiveProjection, "kelvane_impl::scene::camera::PerspectiveProjection", "kelvane-impl",
    type_doc(
        " Perspective projection make parallel lines to converge at some point. Objects will be smaller "
        "with increasing distance. This the projection type \"used\" by human eyes, photographic lens and "
        "it looks most realistic."),
    KELVANE_FIELD(
        fov,
        doc(" Vertical angle at the top of viewing frustum, in radians. Larger values will increase "
            "field of view and create fish-eye effect, smaller values could be used to create "
            "\"binocular\" effect or scope effect."),
        min(0.0), max(6.28), step(0.1)),
    KELVANE_FIELD(
        z_near,
        doc(" Location of the near clipping plane. If it is larger than [`Self::z_far`] then it will "
            "be treated like far clipping plane."),
        min(0.0), step(0.1)),
    KELVANE_FIELD(z_far,
                  doc(" Location of the far clipping plane. If it is less than [`Self::z_near`] then it will "
                      "be treated like near clipping plane."),
                  min(0.0), step(0.1)))

KELVANE_REFLECT(
    OrthographicProjection, "kelvane_impl::scene::camera::OrthographicProjection", "kelvane-impl",
    type_doc(" Parallel projection. Object's size won't be affected by distance from the viewer, it can be "
             "used for 2D games."),
    KELVANE_FIELD(
        z_near,
        doc(" Location of the near clipping plane. If it is larger than [`Self::z_far`] then it will "
            "be treated like far clipping plane."),
        min(0.0), step(0.1)),
    KELVANE_FIELD(z_far,
                  doc(" Location of the far clipping plane. If it is less than [`Self::z_near`] then it will "
                      "be treated like near clipping plane."),
                  min(0.0), step(0.1)),
    KELVANE_FIELD(
        vertical_size,
        doc(" Vertical size of the \"view box\". Horizontal size is derived value and depends on the "
            "aspect ratio of the viewport. Any values very close to zero (from both sides) will be "
            "clamped to some minimal value to prevent singularities from occuring."),
        step(0.1)))

KELVANE_REFLECT_ENUM(
    Projection, "kelvane_impl::scene::camera::Projection", "kelvane-impl",
    type_doc(" A method of projection. Different projection types suitable for different "
             "purposes:\n\n 1) Perspective projection most useful for 3D games, it makes a "
             "scene to look most natural, objects will look smaller with increasing distance.\n "
             "2) Orthographic projection most useful for 2D games, objects won't look smaller "
             "with increasing distance."),
    KELVANE_CASE(Perspective, projection::Perspective, KELVANE_FIELD_AS(value, "0")),
    KELVANE_CASE(Orthographic, projection::Orthographic, KELVANE_FIELD_AS(value, "0")))

KELVANE_REFLECT_ENUM(
    Exposure, "kelvane_impl::scene::camera::Exposure", "kelvane-impl",
    type_doc(" Exposure is a parameter that describes how many light should be collected for one frame. The "
             "higher the value, the more brighter the final frame will be and vice versa."),
    KELVANE_CASE(Auto, exposure::Auto,
                 KELVANE_FIELD(min_luminance,
                               doc(" A min luminance value. The lower the value, the higher exposure values "
                                   "will be used for dark images. The default value is 0.035."),
                               min(0.0), step(0.1)),
                 KELVANE_FIELD(max_luminance,
                               doc(" A max luminance value. The higher the value, the lower exposure values "
                                   "will be used for bright images. The default value is 10.0."),
                               min(0.0), step(0.1))),
    KELVANE_CASE(Manual, exposure::Manual, KELVANE_FIELD_AS(value, "0")))

KELVANE_REFLECT(
    ColorGradingLut, "kelvane_impl::scene::camera::ColorGradingLut", "kelvane-impl",
    type_doc(" Color grading look up table (LUT). Color grading is used to modify color space of the "
             "rendered frame; it maps one color space to another. It is widely used effect in games, "
             "you've probably noticed either \"warmness\" or \"coldness\" in games - this is "
             "the work of color grading."),
    KELVANE_FIELD(unwrapped_lut))

KELVANE_REFLECT(
    Camera, "kelvane_impl::scene::camera::Camera", "kelvane-impl",
    type_doc(" Camera allows you to see world from specific point in world. You must have at least one "
             "camera in your scene to see anything.\n\n ## Projection\n\n A camera projects the scene "
             "either in perspective, for 3D, or orthographically, for 2D.\n\n ## Skybox\n\n The "
             "scene's sky box is drawn behind everything the camera sees.\n\n ## Multiple cameras\n\n "
             "Several cameras with viewports side by side make split-screen play.\n\n ## Performance\n\n "
             "Each camera renders the scene once more, so every extra camera costs a whole frame."),
    KELVANE_FIELD(base), KELVANE_FIELD(projection), KELVANE_FIELD(viewport, setter<&Camera::set_viewport>),
    KELVANE_FIELD(enabled), KELVANE_FIELD(environment), KELVANE_FIELD(exposure),
    KELVANE_FIELD(color_grading_lut), KELVANE_FIELD(color_grading_enabled),
    KELVANE_FIELD(hdr_adaptation_speed), KELVANE_FIELD(render_target))

}  // namespace kelvane_impl::scene::camera

// The kind's node members are compiled once, in camera.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::camera::Camera>;
