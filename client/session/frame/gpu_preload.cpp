#include "client/session/frame/gpu_preload.hpp"

#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "client/paint/flags/atlas.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/renderer/ui_frame.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-ui/font/access.hpp"

namespace client::session::frame {

namespace ks = kelvane_impl::scene;

Preloaded preload_scenes(kelvane_impl::renderer::Renderer& renderer, const ks::SceneContainer& scenes,
                         const kelvane_resource::ResourceManager& manager) {
    Preloaded done;
    for (const auto& [scene_handle, scene] : scenes.pool().pairs()) {
        for (const auto& [handle, node] : scene.graph.pool().pairs()) {
            if (const auto* mesh = node.cast<ks::mesh::Mesh>()) {
                for (const ks::mesh::surface::Surface& surface : mesh->surfaces()) {
                    auto uploaded = renderer.geometry_cache.get(*renderer.server, *surface.data);
                    if (!uploaded)
                        common::panic(fmt::format("cannot upload the mesh '{}' to the GPU: {}",
                                                  node.base().name().text(), uploaded.error()));
                    renderer.preload_material(manager, *surface.material);
                    done.surfaces += 1;
                    done.materials += 1;
                }
            } else if (const auto* system = node.cast<ks::particle_system::ParticleSystem>()) {
                renderer.preload_material(manager, *system->material);
                done.materials += 1;
            }
        }
    }
    return done;
}

namespace {

const kelvane_ui::FontResource& font_of(const client::hud::HudFonts& fonts, client::hud::Face face) {
    switch (face) {
        case client::hud::Face::Mono:
            return fonts.mono;
        case client::hud::Face::Italic:
            return fonts.italic;
        case client::hud::Face::Semi:
            return fonts.semi;
    }
    return fonts.semi;
}

// The printable ASCII characters, space to tilde.
constexpr std::array<char32_t, 95> printable = [] {
    std::array<char32_t, 95> characters{};
    for (std::size_t i = 0; i < characters.size(); ++i) characters[i] = static_cast<char32_t>(32 + i);
    return characters;
}();

// The glyph bitmaps the font made for the printable characters at that size.
std::uint64_t rasterise_printable(const kelvane_ui::FontResource& font, float size) {
    if (!(size > 1.1920929e-7f) || !std::isfinite(size)) return 0;
    const auto made = kelvane_ui::with_font(font.untyped, [size](kelvane_ui::Font& face) {
        const std::uint64_t before = face.glyphs_rasterised();
        for (const kelvane_ui::ShapedGlyph& shaped : face.shape(printable, size))
            (void)face.glyph(shaped.glyph_index, size);
        return face.glyphs_rasterised() - before;
    });
    if (!made) common::panic("the HUD's fonts are loaded");
    return *made;
}

}  // namespace

std::uint64_t rasterise_hud_glyphs(const client::hud::Hud& hud) {
    std::uint64_t made = 0;
    for (const client::hud::LineSpec& spec : client::hud::line_table())
        made += rasterise_printable(font_of(hud.fonts, spec.face), hud.scale * spec.size);
    // The menu's own size, whichever lines use it.
    made += rasterise_printable(hud.fonts.mono, hud.scale * 28.0f);
    return made;
}

void preload_hud_pictures(kelvane_impl::renderer::Renderer& renderer, const client::hud::Hud& hud,
                          const kelvane_resource::ResourceManager& manager) {
    for (const auto& [key, painted] : hud.painted)
        for (const kelvane_texture::texture_resource::TextureResource& layer : painted->textures)
            renderer.preload_texture(manager, layer);
    renderer.preload_material(manager, hud.globe);
    renderer.preload_material(manager, hud.spark.material);
    renderer.preload_texture(manager, hud.spark.streak);
    renderer.preload_texture(manager, client::hud::logo_texture());
    renderer.preload_texture(manager, client::paint::flags::texture());
    renderer.preload_texture(manager, client::paint::flags::large_texture());
}

void preload_hud_fonts(kelvane_impl::renderer::Renderer& renderer, const client::hud::Hud& hud,
                       const kelvane_resource::ResourceManager& manager) {
    for (const kelvane_ui::FontResource* font : {&hud.fonts.mono, &hud.fonts.italic, &hud.fonts.semi})
        kelvane_impl::renderer::preload_font(*renderer.server, renderer.texture_cache, manager, *font);
}

}  // namespace client::session::frame
