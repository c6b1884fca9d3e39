#include "kelvane-impl/renderer/shadow/cascade.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace kelvane_impl::renderer::shadow {

namespace {

constexpr float epsilon = 1.1920929e-7f;

glm::vec3 normalised_or(glm::vec3 v, glm::vec3 fallback) {
    const float length = glm::length(v);
    return length <= epsilon ? fallback : v / length;
}

}  // namespace

std::array<float, 4> split_distances(const scene::light::directional::FrustumSplitOptions& options,
                                     float z_near, float z_far) {
    namespace split = scene::light::directional::frustum_split;
    std::array<float, 4> s{z_near, 0.0f, 0.0f, 0.0f};
    if (const auto* absolute = std::get_if<split::Absolute>(&options)) {
        for (std::size_t i = 0; i < 3; ++i) s[i + 1] = absolute->far_planes[i];
    } else {
        const auto& relative = std::get<split::Relative>(options);
        for (std::size_t i = 0; i < 3; ++i) s[i + 1] = relative.fractions[i] * z_far;
    }
    return s;
}

float slice_far(float n, float f) {
    const bool finite = std::isfinite(n) && std::isfinite(f);
    const float apart = std::abs(f - n);
    const bool meet =
        f == n || (finite && (apart <= epsilon || apart <= epsilon * std::max(std::abs(n), std::abs(f))));
    // Twice the epsilon: enough to give the slice a depth at any distance.
    return meet ? f + n * 2.3841858e-7f : f;
}

bool cascade_due(std::size_t index, bool drawn_before, std::uint64_t counter, std::uint32_t far_every) {
    if (index == 0 || !drawn_before) return true;
    const std::uint64_t every = far_every == 0 ? 1 : far_every;
    return (counter + index) % every == 0;
}

glm::mat4 slice_projection(const scene::camera::Projection& projection, float n, float f,
                           glm::vec2 frame_size) {
    if (const auto* ortho = std::get_if<scene::camera::projection::Orthographic>(&projection)) {
        return scene::camera::OrthographicProjection{n, f, ortho->value.vertical_size}.matrix(frame_size);
    }
    const auto& perspective = std::get<scene::camera::projection::Perspective>(projection).value;
    const float aspect = std::max(frame_size.x / frame_size.y, 1.1920929e-6f);
    const float near = std::min(n, f);
    float far = std::max(n, f);
    if (far - near < 1.1920929e-6f) far += 1.1920929e-6f;
    return glm::perspectiveRH_NO(perspective.fov, aspect, near, far);
}

kelvane_math::Frustum slice_frustum(const glm::mat4& projection, const glm::mat4& view) {
    return kelvane_math::Frustum::from_view_projection_matrix(projection * view)
        .value_or(kelvane_math::Frustum());
}

std::pair<glm::vec3, glm::vec3> light_axes(glm::vec3 y_axis, glm::vec3 z_axis) {
    return {normalised_or(y_axis, {0.0f, 1.0f, 0.0f}), normalised_or(z_axis, {0.0f, 0.0f, 1.0f})};
}

std::pair<float, float> widened_depth_range(float z_min, float z_max) {
    const float near = z_min < 0.0f ? z_min * 10.0f : z_min / 10.0f;
    const float far = z_max < 0.0f ? z_max / 10.0f : z_max * 10.0f;
    return {near, far};
}

float cascade_texel_size(float width, float height, std::size_t size) {
    return std::max(width, height) / static_cast<float>(size);
}

std::optional<CascadeFit> fit_cascade(const kelvane_math::Frustum& slice, glm::vec3 light_y,
                                      glm::vec3 light_z, std::size_t size) {
    glm::vec3 centre(0.0f);
    for (const glm::vec3& corner : slice.corners) centre += corner;
    centre *= 0.125f;
    CascadeFit fit;
    fit.eye = centre - light_y;
    // Left-handed: view-space z grows from the eye towards the centre.
    fit.view = glm::lookAtLH(fit.eye, centre, light_z);

    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(std::numeric_limits<float>::lowest());
    for (const glm::vec3& corner : slice.corners) {
        glm::vec4 p = fit.view * glm::vec4(corner, 1.0f);
        if (p.w != 0.0f) p /= p.w;
        // A corner off at infinity, or not a number, leaves nothing to box.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return std::nullopt;
        low = glm::min(low, glm::vec3(p));
        high = glm::max(high, glm::vec3(p));
    }
    const auto [near, far] = widened_depth_range(low.z, high.z);
    // A box without width, height or depth has no orthographic projection.
    if (!std::isfinite(near) || !std::isfinite(far) || low.x == high.x || low.y == high.y || near == far)
        return std::nullopt;
    fit.projection = glm::orthoRH_NO(low.x, high.x, low.y, high.y, near, far);
    fit.texel_size = cascade_texel_size(high.x - low.x, high.y - low.y, size);
    return fit;
}

}  // namespace kelvane_impl::renderer::shadow
