#include "kelvane-impl/scene/camera/camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "common/numeric.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-math/frustum.hpp"

namespace kelvane_impl::scene::camera {

namespace kv = kelvane_core::visitor;

namespace {

// The near and far planes in order, far pushed off near when they meet; a
// NaN plane takes the other's value.
std::pair<float, float> ordered_planes(float z_near, float z_far) {
    const float near = std::fmin(z_near, z_far);
    float far = std::fmax(z_near, z_far);
    if (far - near < projection_epsilon) far = far + projection_epsilon;
    return {near, far};
}

// Width over height, at least the epsilon (an infinite ratio stays).
float aspect_ratio(glm::vec2 frame_size) {
    const float aspect = frame_size.x / frame_size.y;
    return aspect >= projection_epsilon ? aspect : projection_epsilon;
}

// A size too near zero to divide by is pushed off it, keeping its sign.
float away_from_zero(float value) {
    if (value > -projection_epsilon && value < 0.0f) return -projection_epsilon;
    if (value >= 0.0f && value < projection_epsilon) return projection_epsilon;
    return value;
}

}  // namespace

glm::mat4 PerspectiveProjection::matrix(glm::vec2 frame_size) const {
    const auto [near, far] = ordered_planes(z_near, z_far);
    const float aspect = aspect_ratio(frame_size);
    const float t = std::tan(fov / 2.0f);
    glm::mat4 m(0.0f);  // m[column][row]
    m[0][0] = (1.0f / t) / aspect;
    m[1][1] = 1.0f / t;
    m[2][2] = (near + far) / (near - far);
    m[3][2] = 2.0f * near * far / (near - far);
    m[2][3] = -1.0f;
    return m;
}

glm::mat4 OrthographicProjection::matrix(glm::vec2 frame_size) const {
    const float aspect = aspect_ratio(frame_size);
    const float v = away_from_zero(vertical_size);
    const float hz = away_from_zero(aspect * v);
    const auto [near, far] = ordered_planes(z_near, z_far);
    glm::mat4 m(0.0f);  // m[column][row]
    m[0][0] = 2.0f / (2.0f * hz);
    m[1][1] = 2.0f / (2.0f * v);
    m[2][2] = -2.0f / (far - near);
    m[3][2] = -(far + near) / (far - near);
    m[3][3] = 1.0f;
    return m;
}

VisitResult PerspectiveProjection::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(fov, "Fov", visitor); !r) return r;
    if (auto r = kv::visit(z_near, "ZNear", visitor); !r) return r;
    return kv::visit(z_far, "ZFar", visitor);
}

VisitResult OrthographicProjection::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(z_near, "ZNear", visitor); !r) return r;
    if (auto r = kv::visit(z_far, "ZFar", visitor); !r) return r;
    return kv::visit(vertical_size, "VerticalSize", visitor);
}

float Projection::z_near() const {
    return std::visit([](const auto& form) { return form.value.z_near; }, static_cast<const variant&>(*this));
}

float Projection::z_far() const {
    return std::visit([](const auto& form) { return form.value.z_far; }, static_cast<const variant&>(*this));
}

std::optional<glm::mat4> Projection::matrix(glm::vec2 frame_size) const {
    const auto [near, far] = ordered_planes(z_near(), z_far());
    // Planes so large that the push left them equal (or NaN on both sides)
    // make no projection.
    if (!(far > near)) return std::nullopt;
    return std::visit([frame_size](const auto& form) { return form.value.matrix(frame_size); },
                      static_cast<const variant&>(*this));
}

VisitResult Projection::visit(std::string_view name, Visitor& visitor) {
    return kv::visit_variant(static_cast<variant&>(*this), "Projection", name, visitor);
}

VisitResult exposure::Auto::visit_members(Visitor& visitor) {
    if (auto r = kv::visit(min_luminance, "MinLuminance", visitor); !r) return r;
    return kv::visit(max_luminance, "MaxLuminance", visitor);
}

VisitResult exposure::Manual::visit_members(Visitor& visitor) {
    return kv::visit(value, "0", visitor);
}

VisitResult Exposure::visit(std::string_view name, Visitor& visitor) {
    return kv::visit_variant(static_cast<variant&>(*this), "Exposure", name, visitor);
}

VisitResult ColorGradingLut::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return kv::visit(unwrapped_lut, "UnwrappedLut", visitor);
}

kelvane_core::uuid::Uuid Camera::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("198d3aca-433c-4ce1-bb25-3190699b757f");
    return uuid;
}

node::GraphNodeConstructor Camera::constructor() {
    return node::GraphNodeConstructor::of<Camera>("kelvane-impl").with_variant("Camera", [] {
        return CameraBuilder(base::BaseBuilder().with_name("Camera")).build_node();
    });
}

Rect<float> Camera::set_viewport(Rect<float> value) {
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    value.position = {unit(value.position.x), unit(value.position.y)};
    value.size = {unit(value.size.x), unit(value.size.y)};
    return viewport.set_value_and_mark(value);
}

glm::vec2 Camera::frame_size(glm::vec2 context_frame_size) const {
    if (!render_target) return context_frame_size;
    auto header = render_target->untyped.lock();
    const auto* texture = dynamic_cast<const kelvane_texture::Texture*>(header->state.data());
    if (!header->state.is_ok() || texture == nullptr) return context_frame_size;
    const auto* rectangle = std::get_if<kelvane_texture::texture_kind::Rectangle>(&texture->kind());
    if (rectangle == nullptr) return context_frame_size;
    return {static_cast<float>(rectangle->width), static_cast<float>(rectangle->height)};
}

namespace {

// The right-handed look-at matrix of the node's global transform: the eye
// at its position, looking along its third axis, its second axis up.
glm::mat4 look_at(const glm::mat4& global) {
    const glm::vec3 eye(global[3]);
    const glm::vec3 look(global[2]);
    const glm::vec3 up(global[1]);
    const glm::vec3 target = eye + look;
    const glm::vec3 direction = target - eye;
    const glm::vec3 z_axis = -direction / glm::length(direction);
    const glm::vec3 x_axis = glm::normalize(glm::cross(up, z_axis));
    const glm::vec3 y_axis = glm::cross(z_axis, x_axis);
    glm::mat4 m(1.0f);  // m[column][row]
    for (int column = 0; column < 3; ++column) {
        m[column][0] = x_axis[column];
        m[column][1] = y_axis[column];
        m[column][2] = z_axis[column];
    }
    m[3][0] = -glm::dot(x_axis, eye);
    m[3][1] = -glm::dot(y_axis, eye);
    m[3][2] = -glm::dot(z_axis, eye);
    return m;
}

}  // namespace

void Camera::update_matrices(glm::vec2 context_frame_size) {
    view_matrix_ = look_at(base.global_transform);
    if (auto m = projection->matrix(frame_size(context_frame_size))) projection_matrix_ = *m;
}

void Camera::update(graph::NodeUpdateContext& context) {
    update_matrices(context.frame_size);
}

PixelViewport Camera::pixel_viewport(glm::vec2 target_size) const {
    const Rect<float>& v = *viewport;
    return PixelViewport{
        common::saturating_cast<int>(v.position.x * target_size.x),
        common::saturating_cast<int>(v.position.y * target_size.y),
        std::max(1, common::saturating_cast<int>(v.size.x * target_size.x)),
        std::max(1, common::saturating_cast<int>(v.size.y * target_size.y)),
    };
}

std::optional<glm::vec2> Camera::project(glm::vec3 world_position, glm::vec2 screen_size) const {
    const PixelViewport v = pixel_viewport(screen_size);
    const glm::vec4 clip = projection_matrix_ * view_matrix_ * glm::vec4(world_position, 1.0f);
    if (!(clip.z >= 0.0f)) return std::nullopt;
    if (clip.w == 0.0f) return std::nullopt;
    const float k = (1.0f / clip.w) * 0.5f;
    const auto x = static_cast<float>(v.x);
    const auto y = static_cast<float>(v.y);
    const auto width = static_cast<float>(v.width);
    const auto height = static_cast<float>(v.height);
    // Measured from the screen's top edge, whatever row the viewport starts on.
    return glm::vec2(x + width * (clip.x * k + 0.5f), screen_size.y - (y + height * (clip.y * k + 0.5f)));
}

void Camera::debug_draw(debug::SceneDrawingContext& context) {
    const auto frustum = kelvane_math::Frustum::from_view_projection_matrix(view_projection_matrix())
                             .value_or(kelvane_math::Frustum());
    glm::vec3 apex(0.0f);
    for (const glm::vec3& corner : frustum.corners) apex += corner;
    apex /= 8.0f;
    // Far corners: right-top, left-top, left-bottom, right-bottom.
    const std::array<glm::vec3, 4> base_points = {frustum.corners[3], frustum.corners[0], frustum.corners[1],
                                                  frustum.corners[2]};
    const kelvane_core::color::Color green{0, 255, 0, 255};
    for (std::size_t i = 0; i < base_points.size(); ++i) {
        const glm::vec3& a = base_points[i];
        const glm::vec3& b = base_points[(i + 1) % base_points.size()];
        context.add_line({apex, a, green});
        context.add_line({a, b, green});
        context.add_line({b, apex, green});
    }
}

namespace {

// The camera's rule for a stored inheritable value: missing is fine (the
// variable's own rule), but one that is there and cannot be read fails the
// load with its reader's error, where the variable alone would shrug it off.
template <class T>
VisitResult visit_present_or_absent(InheritableVariable<T>& variable, std::string_view name,
                                    Visitor& visitor) {
    if (visitor.is_reading()) {
        T probe = *variable;
        bool wrapped = false;
        {
            auto region = visitor.enter_region(name);
            if (!region) return variable.visit(name, visitor);
            wrapped = kv::find_field_of<std::uint8_t>("Flags", visitor).has_value();
            if (wrapped) {
                if (auto r = kv::visit(probe, "Value", visitor); !r) return r;
            }
        }
        if (!wrapped) {
            if (auto r = kv::visit(probe, name, visitor); !r) return r;
        }
    }
    return variable.visit(name, visitor);
}

}  // namespace

VisitResult Camera::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = visit_present_or_absent(projection, "Projection", visitor); !r) return r;
    if (auto r = visit_present_or_absent(viewport, "Viewport", visitor); !r) return r;
    if (auto r = visit_present_or_absent(enabled, "Enabled", visitor); !r) return r;
    if (auto r = visit_present_or_absent(environment, "Environment", visitor); !r) return r;
    if (auto r = visit_present_or_absent(exposure, "Exposure", visitor); !r) return r;
    if (auto r = visit_present_or_absent(color_grading_lut, "ColorGradingLut", visitor); !r) return r;
    if (auto r = visit_present_or_absent(color_grading_enabled, "ColorGradingEnabled", visitor); !r) return r;
    return visit_present_or_absent(hdr_adaptation_speed, "HdrAdaptationSpeed", visitor);
}

CameraBuilder&& CameraBuilder::with_projection(Projection value) && {
    projection_ = std::move(value);
    return std::move(*this);
}
CameraBuilder&& CameraBuilder::with_viewport(Rect<float> value) && {
    viewport_ = value;
    return std::move(*this);
}
CameraBuilder&& CameraBuilder::with_enabled(bool value) && {
    enabled_ = value;
    return std::move(*this);
}
CameraBuilder&& CameraBuilder::with_environment(std::optional<TextureResource> value) && {
    environment_ = std::move(value);
    return std::move(*this);
}
CameraBuilder&& CameraBuilder::with_exposure(Exposure value) && {
    exposure_ = std::move(value);
    return std::move(*this);
}
CameraBuilder&& CameraBuilder::with_color_grading_lut(std::optional<ColorGradingLut> value) && {
    color_grading_lut_ = std::move(value);
    return std::move(*this);
}
CameraBuilder&& CameraBuilder::with_color_grading_enabled(bool value) && {
    color_grading_enabled_ = value;
    return std::move(*this);
}
CameraBuilder&& CameraBuilder::with_hdr_adaptation_speed(float value) && {
    hdr_adaptation_speed_ = value;
    return std::move(*this);
}
CameraBuilder&& CameraBuilder::with_render_target(std::optional<TextureResource> value) && {
    render_target_ = std::move(value);
    return std::move(*this);
}

Camera CameraBuilder::build_camera() && {
    Camera camera;
    camera.base = std::move(base_builder_).build_base();
    // Values of a new node belong to it: every one MODIFIED.
    camera.projection = InheritableVariable<Projection>(std::move(projection_));
    camera.viewport = InheritableVariable<Rect<float>>(viewport_);
    camera.enabled = InheritableVariable<bool>(enabled_);
    camera.environment = InheritableVariable<std::optional<TextureResource>>(std::move(environment_));
    camera.exposure = InheritableVariable<Exposure>(std::move(exposure_));
    camera.color_grading_lut =
        InheritableVariable<std::optional<ColorGradingLut>>(std::move(color_grading_lut_));
    camera.color_grading_enabled = InheritableVariable<bool>(color_grading_enabled_);
    camera.hdr_adaptation_speed = InheritableVariable<float>(hdr_adaptation_speed_);
    camera.render_target = std::move(render_target_);
    return camera;
}

}  // namespace kelvane_impl::scene::camera

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::camera::Camera>;
