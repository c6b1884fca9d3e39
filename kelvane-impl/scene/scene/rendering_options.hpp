#pragma once
// The per-scene settings the renderer and the engine's update read: where the
// scene is drawn (a texture or the screen), what the frame is cleared to, how
// polygons are filled, where ambient and environment light come from, the
// map's fog and the far air, and the depth of field. A track sets its fog and
// depth of field here; the renderer reads them on every frame it draws the
// scene.
//
//   SceneRenderingOptions options;
//   options.fog_density = 0.35f;   // at most a third of the scene under fog
//   options.fog_rate = 0.002f;     // building up over some hundreds of metres
//   options.dof_strength = 0.5f;   // the far hills softened, the car sharp
//
// Saved form: a region under the caller's name holding, in order,
// "RenderTarget" (optional texture), "ClearColor" (optional colour),
// "PolygonRasterizationMode" and "EnvironmentLightingSource" (regions with a
// U32 "Id"), "AmbientLightingColor" in between, then the f32 fields and two
// fog colours "EnvironmentLightingBrightness" … "DofStart". A failure up to
// the lighting source ends the visit; the trailing fields are each read on
// their own and a missing or unreadable one keeps the value it had, so files
// written before the fog and the depth of field existed load without either.

#include <optional>
#include <string>
#include <string_view>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-graphics/draw_state.hpp"
#include "kelvane-impl/scene/environment_lighting_source.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene {

using kelvane_core::color::Color;
using kelvane_graphics::PolygonFillMode;
using kelvane_texture::texture_resource::TextureResource;

struct SceneRenderingOptions {
    std::optional<TextureResource> render_target;
    std::optional<Color> clear_color;
    PolygonFillMode polygon_rasterization_mode = PolygonFillMode::Fill;
    Color ambient_lighting_color = Color::opaque(100, 100, 100);
    EnvironmentLightingSource environment_lighting_source = EnvironmentLightingSource::SkyBox;
    float environment_lighting_brightness = 1.0f;
    Color fog_color = Color::opaque(190, 205, 225);
    float fog_density = 0.0f;
    float fog_rate = 0.0f;
    float fog_ground = 0.0f;
    float fog_height = 40.0f;
    Color fog_air_color = Color::opaque(190, 205, 225);
    float fog_air_rate = 0.0f;
    float fog_air_height = 1500.0f;
    float dof_strength = 0.0f;
    float dof_start = 110.0f;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    // Field by field; the render target by identity.
    friend bool operator==(const SceneRenderingOptions&, const SceneRenderingOptions&) = default;
};

KELVANE_REFLECT(
    SceneRenderingOptions, "kelvane_impl::scene::SceneRenderingOptions", "kelvane-impl",
    type_doc(
        " Rendering options of a scene. It allows you to specify a render target to render the scene to, "
        "change its clear color, etc."),
    KELVANE_FIELD(
        render_target,
        doc(" A texture to draw the scene to. If empty, then the scene will be drawn on screen directly. It "
            "is "
            "useful to \"embed\" some scene into other by drawing a quad with this texture. This can be used "
            "to "
            "make in-game video conference - you can make separate scene with your characters and draw scene "
            "into a texture, then in the main scene you can attach this texture to some quad which will be "
            "used "
            "as a monitor. Other usage could be a previewer of models, like pictogram of character in "
            "real-time strategies, in other words there are plenty of possible uses.")),
    KELVANE_FIELD(
        clear_color,
        doc(" Default color of the render target. Default is [`None`], which forces the renderer to use "
            "clear color of the back buffer. Could be set to transparent to make background "
            "transparent.")),
    KELVANE_FIELD(
        polygon_rasterization_mode,
        doc(" Defines how polygons of the scene will be rasterized. By default it set to "
            "[`PolygonFillMode::Fill`], [`PolygonFillMode::Line`] could be used to render the scene in "
            "wireframe mode.")),
    KELVANE_FIELD(
        ambient_lighting_color,
        doc(" Color of the ambient lighting. This color is only used if `environment_lighting_source` "
            "is set to [`EnvironmentLightingSource::AmbientColor`].")),
    KELVANE_FIELD(
        environment_lighting_source,
        doc(" A switch, that allows selecting the source of environment lighting. By default, it is "
            "set to [`EnvironmentLightingSource::SkyBox`].")),
    KELVANE_FIELD(
        environment_lighting_brightness,
        doc(" Environment lighting brightness. Default is 1.0. Environment lighting will be multiplied "
            "by this coefficient.")),
    KELVANE_FIELD(fog_color,
                  doc(" The map's fog, blended over lit geometry by the fog pass and over everything "
                      "drawn in the forward pass by the shaders themselves (data/shaders/fog.glsl, "
                      "which says how). Its sRGB colour.")),
    KELVANE_FIELD(fog_density, doc(" The most of the scene the map's fog covers, 0..1. Zero turns it off.")),
    KELVANE_FIELD(fog_rate, doc(" How fast the map's fog builds up along the ground, per metre: its cover is "
                                "`fog_density * (1 - exp(-(d * fog_rate)^2))` at a distance `d` along the "
                                "ground. Zero is no fog.")),
    KELVANE_FIELD(fog_ground,
                  doc(" The height of the ground the fog lies on, world metres, and how high over it "
                      "the map's fog thins to 37 percent of its density there, m.")),
    KELVANE_FIELD(fog_height),
    KELVANE_FIELD(
        fog_air_color,
        doc(" The far air, which covers everything far enough off so the far world fades into the sky: "
            "its sRGB colour (the sky's at the horizon), how fast it builds up along the ground, per "
            "metre (zero is none), and how high over the ground it thins to 37 percent, m.")),
    KELVANE_FIELD(fog_air_rate), KELVANE_FIELD(fog_air_height),
    KELVANE_FIELD(dof_strength,
                  doc(" How much the depth of field softens the far scenery, 0..1: 0 keeps "
                      "everything razor sharp, 1 is the full whisper (a handful of pixels at the "
                      "horizon).")),
    KELVANE_FIELD(dof_start,
                  doc(" Distance from the camera, in metres, where the depth of field's softening "
                      "begins. Nearer than this the picture is perfectly sharp, so the car and the road "
                      "it stands on always are.")))

}  // namespace kelvane_impl::scene
