#pragma once
// What the light passes decide about one light before they draw it, as
// plain functions of the light, the observer and the quality settings: how
// far it reaches, the volume it is marked with, whether it can be seen at
// all, which pixels it can touch (its scissor rectangle), and the level and
// strength of its shadow.
//
//   const auto shape = light_shape(light, quality);             // none: not lit
//   if (!sphere_in_frustum(frustum, light.position, shape->bounding_radius)) continue;
//   const auto reach = light_reach(*shape, light.position, view_projection, eye, width, height);
//   if (!reach) continue;                                       // off screen or behind
//   auto parameters = reach->clip(pass.draw_parameters);        // none: the pass's own
//
// What callers may rely on:
// - The bounding radius R is the light's reach times the largest component
//   of its node's scale (a component that is not a number is passed over),
//   and the marker volume is scaled by that same component: a point light
//   of radius 10 at scale (1, 2, 1) reaches 20 m and is marked out to 21 m,
//   so that occlusion culling never drops a light that still lights what it
//   reaches.
// - A reach rectangle is widened by a pixel on every side and clamped to
//   (0, 0, width, height), origin at the frame's lower-left corner.
// - A light whose bounding cube lies wholly behind the observer, or whose
//   projection misses the view, has no reach; one whose cube is partly
//   behind, or whose sphere holds the observer, reaches the whole view.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-graphics/draw_state.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/quality.hpp"
#include "kelvane-math/frustum.hpp"

namespace kelvane_impl::renderer {

enum class LightKind { Spot, Point, Directional };

// Where on screen a light can shine: the whole view, or a rectangle of
// pixels.
struct LightReach {
    std::optional<kelvane_graphics::ScissorBox> rectangle;  // none: the whole view

    static LightReach whole_view() { return {}; }
    // The draw parameters with the scissor box set to the rectangle; none for
    // the whole view, where the pass draws with its own parameters.
    std::optional<kelvane_graphics::DrawParameters> clip(
        const kelvane_graphics::DrawParameters& parameters) const;

    friend bool operator==(const LightReach&, const LightReach&) = default;
};

// The derived sizes of a light that the passes work with.
struct LightShape {
    LightKind kind = LightKind::Point;
    float extent = 0.0f;           // m: a spot's distance, a point's radius, the sun's largest float
    float bounding_radius = 0.0f;  // m: R, the extent times the largest scale component
    glm::vec3 volume_scale{1.0f};  // of the unit cone or sphere the light is marked with
    float shadow_distance = 0.0f;  // m: the kind's shadow distance, 0 for the sun
    float fade_range = 0.0f;       // m
};

// None for a light of another kind (lit by no pass).
std::optional<LightShape> light_shape(const bundle::LightSource& light, const QualitySettings& quality);

// The largest of the three components, passing over those that are not a
// number (all three not a number: 0).
float largest_scale_component(glm::vec3 scale);

// The sphere against the frustum's planes in order: outside as soon as one
// plane has it wholly behind, inside as soon as one plane cuts it.
bool sphere_in_frustum(const kelvane_math::Frustum& frustum, glm::vec3 centre, float radius);

// The light's reach on a `width` × `height` view (header comment); none
// when it cannot touch a pixel.
std::optional<LightReach> light_reach(const LightShape& shape, glm::vec3 position,
                                      const glm::mat4& view_projection, glm::vec3 observer_position,
                                      std::int32_t width, std::int32_t height);

// Whether the light draws its shadow map this frame: spot and point lights
// that cast shadows, within their kind's shadow distance with its shadows
// on, and only when their reach makes a map at all (the shadow pass would
// draw nothing); the sun when cascades are on and the observer is a camera.
bool casts_shadow_map(const LightShape& shape, const bundle::LightSource& light,
                      const QualitySettings& quality, float observer_distance, bool observer_is_camera);

// The level (0 finest to 2) of a spot or point light's shadow map.
std::size_t shadow_resolution_index(const LightShape& shape, float observer_distance);

// `shadowAlpha`: 1 up to the start of the fade, falling to 0 at the shadow
// distance.
float shadow_alpha(const LightShape& shape, float observer_distance);

// The light's axis: its up vector normalised, or (0, 0, 1) when it has
// none.
glm::vec3 light_direction(const bundle::LightSource& light);

// clamp((c / 255)^2.2, 0, 1) for red, green and blue; alpha a / 255.
glm::vec4 linear_light_color(kelvane_core::color::Color color);

}  // namespace kelvane_impl::renderer
