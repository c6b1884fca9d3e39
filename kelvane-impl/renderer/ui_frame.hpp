#pragma once
// One user interface drawn in a frame: over the window's back buffer (after
// the scenes), or into a texture the interface names as its render target,
// so that a scene surface or another interface can show it. Also the font
// preloading that puts a font's glyph pages on the GPU ahead of its first
// frame.
//
// What callers may rely on:
// - Without a render target the interface draws over the back buffer's
//   viewport (0, 0, round(w × s), round(h × s)), each side at least 1, with
//   (w, h) the frame size and s the render scale; nothing is cleared.
// - With one, it draws into a frame buffer kept per target (a colour texture
//   "UiFbTexture" of the target's size and pixel kind, and a depth-stencil
//   "UiDepthStencil"), cleared first to the caller's colour. A target whose
//   size or pixel kind changed gets a new frame buffer; afterwards the
//   texture cache gives the frame buffer's colour texture for the target, so
//   later draws sampling it read what the interface drew.
// - A target that is not a loaded rectangle texture (still loading, failed,
//   a cube or a volume) fails the call with "invalid render target state"
//   and nothing is drawn.
// - Into a target the interface is drawn top row first, as textures keep
//   their pictures, so that an image showing the target with UV (0, 0, 1, 1)
//   shows it the right way up.
// - The GPU work is grouped in a debug scope "UI 0x…" (the interface's
//   address); draw calls and triangles are added to the frame's statistics.

#include <cstdint>
#include <expected>
#include <optional>

#include <glm/vec2.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-impl/renderer/ui_renderer.hpp"

namespace kelvane_impl::renderer {

using TextureResource = kelvane_resource::Resource<kelvane_texture::Texture>;

// What a caller hands over to draw one interface.
struct UiRenderInfo {
    const void* user_interface = nullptr;  // names the debug scope
    const UiDrawList& drawing;
    const kelvane_resource::ResourceManager& resource_manager;
    std::optional<TextureResource> render_target;
    kelvane_core::color::Color clear_color{255, 255, 255, 255};
};

// The frame buffers of render targets, by the address of the target
// resource's shared state; entries live as long as their owner.
using UiFrameBuffers = kelvane_core::hash::HashMap<std::uint64_t, GpuFrameBuffer>;

// What drawing an interface borrows of the renderer.
struct UiFrameContext {
    kelvane_graphics::GraphicsServer& server;
    GpuFrameBuffer back_buffer;
    glm::uvec2 frame_size{};
    float render_scale = 1.0f;
    const RendererResources& renderer_resources;
    cache::TextureCache& texture_cache;
    cache::UniformBufferCache& uniform_buffer_cache;
    cache::ShaderCache& shader_cache;
    cache::UniformMemoryAllocator& uniform_memory_allocator;
    UiRenderer& ui_renderer;
    UiFrameBuffers& frame_buffers;
    RenderPassStatistics& statistics;
};

std::expected<void, kelvane_graphics::FrameworkError> render_ui(UiFrameContext& context,
                                                                const UiRenderInfo& info);

// The back buffer's viewport for the frame size at the render scale.
Viewport ui_back_buffer_viewport(glm::uvec2 frame_size, float render_scale);

// A colour texture "UiFbTexture" in the pixel kind and a depth-stencil
// target "UiDepthStencil", both of the frame size (saturated to unsigned,
// not a number giving 0), joined in a frame buffer.
kelvane_graphics::GpuResult<GpuFrameBuffer> make_ui_frame_buffer(glm::vec2 frame_size,
                                                                 kelvane_graphics::GraphicsServer& server,
                                                                 kelvane_graphics::PixelKind pixel_kind);

// Makes and uploads the texture of every glyph page of a loaded font; a font
// still loading is left alone. The font's lock is not held during uploads.
void preload_font(kelvane_graphics::GraphicsServer& server, cache::TextureCache& texture_cache,
                  const kelvane_resource::ResourceManager& manager, const kelvane_ui::FontResource& font);

}  // namespace kelvane_impl::renderer
