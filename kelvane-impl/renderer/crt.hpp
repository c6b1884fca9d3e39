#pragma once
// The old-television look over the whole finished picture, menus and HUD
// included: the frame is drawn into an off-screen screen buffer, which
// `render` then draws onto the window through the built-in "CRT" shader
// (bent glass, scanlines, a phosphor grille, glow, colour fringes, dark
// corners, lifted blacks and a slowly rolling band).
//
//   auto screen = crt::screen_buffer(server, render_width, render_height);
//   ... draw the scenes and the UI into *screen ...
//   if (settings.is_on())
//       crt::render(server, {{0, 0}, {window_w, window_h}}, settings, elapsed, *screen,
//                   server.back_buffer(), resources, uniform_buffers);
//
// What callers may rely on:
// - `screen_buffer` makes "CrtScreen" (RGBA8, one level, no data), then
//   "CrtScreenDepthStencil" (D24S8), then the frame buffer joining them;
//   the first failure is returned and nothing made before it stays alive.
//   Sides of 0 are raised to 1.
// - `render` draws the unit quad once over `viewport` of `target` (not
//   cleared first) and reads the source's colour 0 texel by texel, never a
//   blend of neighbours; the result is always opaque.
// - Every effect scales with `strength` (clamped into 0..1 by the shader);
//   even with everything else at 0 the glass bends slightly and the colours
//   gain a tenth of saturation at full strength.

#include <cstdint>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer {

// The retro-TV settings the game sets every step; all 0 (off) at first.
struct CrtSettings {
    float strength = 0.0f;       // overall amount, 0..1; the look is on above 0.001
    float curve = 0.0f;          // bend of the glass
    float scanlines = 0.0f;      // depth of the gaps between lines
    float lines = 0.0f;          // scanlines top to bottom, whatever the resolution (at least 1)
    float grille = 0.0f;         // strength of the phosphor grille
    float glow = 0.0f;           // halation around bright parts
    float fringe = 0.0f;         // red/blue colour fringe
    float vignette = 0.0f;       // darkening of the corners
    float vignette_size = 0.0f;  // how far in from the corners they darken, 0..1
    float black_level = 0.0f;    // how far blacks lift towards a tube's grey glass, 0..1
    float roll = 0.0f;           // strength of the rolling band

    // Whether the frame goes through the look at all.
    bool is_on() const { return strength > 0.001f; }

    friend bool operator==(const CrtSettings&, const CrtSettings&) = default;
};

namespace crt {

// The off-screen frame a whole frame is drawn into when it goes through
// the look or is rendered at another size than the window's.
kelvane_graphics::GpuResult<kelvane_graphics::GpuFrameBuffer> screen_buffer(
    kelvane_graphics::GraphicsServer& server, std::uint32_t width, std::uint32_t height);

// `source`'s colour 0 through the look onto `target` over `viewport`;
// `seconds` is the engine's elapsed time (it moves the rolling band).
kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> render(
    kelvane_graphics::GraphicsServer& server, kelvane_graphics::Viewport viewport,
    const CrtSettings& settings, float seconds, const kelvane_graphics::GpuFrameBuffer& source,
    const kelvane_graphics::GpuFrameBuffer& target, const RendererResources& resources,
    cache::UniformBufferCache& uniform_buffers);

}  // namespace crt

}  // namespace kelvane_impl::renderer
