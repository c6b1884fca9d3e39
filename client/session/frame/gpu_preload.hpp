#pragma once
// The frame driver's GPU preload: everything the scenes will draw made on
// the GPU ahead of the frame that first draws it, so that the first frames
// of a track (or after a preference change) draw without stalling on
// uploads and shader builds.
//
// What callers may rely on:
// - `preload_scenes` fetches the GPU geometry of every surface of every mesh
//   node of every scene (which uploads it) and preloads each surface's
//   material, and the material of every particle system node. A surface the
//   GPU refuses stops the program with "cannot upload the mesh '{}' to the
//   GPU: {}" (the node's name and the renderer's error).
// - What it preloaded is counted, for the log line the driver writes:
//   "preloaded the scenes and the HUD onto the GPU in {:.1} ms".
// - `rasterise_hud_glyphs` draws every printable ASCII character (codes 32
//   to 126) into the atlas of each HUD line's font at that line's size on
//   screen, in the line table's order, then into the mono face's at the
//   menu's 28; sizes that are not finite or not above 1.1920929e-7 are
//   passed over. A HUD font that is not loaded stops the program with "the
//   HUD's fonts are loaded". It returns how many glyph bitmaps it made.
// - `preload_hud_pictures` puts on the GPU every layer of each headline the
//   HUD has painted so far, the HUD's two materials (the record's planet and
//   the fireworks), its own texture (the sparks' streak), the logo and the
//   two flag atlases, in that order: the first countdown digit, the first
//   flag in a line and the logo then draw from textures already uploaded.
// - `preload_hud_fonts` puts every page of the HUD's three fonts (mono,
//   italic, semi) on the GPU, so a glyph rasterised ahead is drawn from a
//   texture already uploaded.
#include <cstddef>
#include <cstdint>

#include "client/hud/hud.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::session::frame {

struct Preloaded {
    std::size_t surfaces = 0;
    std::size_t materials = 0;
};

Preloaded preload_scenes(kelvane_impl::renderer::Renderer& renderer,
                         const kelvane_impl::scene::SceneContainer& scenes,
                         const kelvane_resource::ResourceManager& manager);

std::uint64_t rasterise_hud_glyphs(const client::hud::Hud& hud);

void preload_hud_pictures(kelvane_impl::renderer::Renderer& renderer, const client::hud::Hud& hud,
                          const kelvane_resource::ResourceManager& manager);

void preload_hud_fonts(kelvane_impl::renderer::Renderer& renderer, const client::hud::Hud& hud,
                       const kelvane_resource::ResourceManager& manager);

}  // namespace client::session::frame
