#pragma once
// The UI renderer: draws one frame of a user interface's drawing data (one
// vertex list, one triangle list, an ordered list of commands) into a frame
// buffer, over whatever is there already.
//
//   auto ui = UiRenderer::create(server);
//   UiRenderInput input{server, target, drawing, resources, textures, uniform_buffers,
//                       shaders, allocator, manager, viewport, frame_size};
//   auto stats = ui->render(input);
//
// What callers may rely on:
// - Neighbouring commands that fill with a solid colour, carry no clipping
//   shape, stay inside their clip rectangle (0.001 of slack) and share
//   texture, material and a contiguous triangle range are drawn as one: their
//   transform, colour and opacity are baked into a private copy of the
//   vertices. The copy is made only when something merges, and a vertex two
//   commands of a run share cancels every merge of the frame (baking it for
//   one would repaint the other).
// - Every uniform block of the frame is written first and uploaded once;
//   the draws only bind buffer ranges.
// - Each draw is cut by a scissor box from its clip rectangle; a command with
//   a clipping shape is also masked through the stencil, drawn where the
//   shape covers a pixel exactly once.
// - The statistics count every draw (mask draws included) and its triangles.
// - Broken input never reaches the GPU: a command whose triangle range or
//   indices (its clipping shape's included) leave their lists is not drawn
//   and merges with nothing; a frame of no width or height draws nothing.
//   A material whose shader needs more than 8 property groups or 32
//   bindings draws nothing, reported once per material.
// - Errors of the uniform upload, a mask draw, the "Forward" look-up or a
//   draw end the call; a material or shader not loaded only skips its
//   command.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "kelvane-graphics/server.hpp"
#include "kelvane-graphics/uniform.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-ui/draw/command.hpp"

namespace kelvane_impl::renderer {

using kelvane_graphics::GpuFrameBuffer;
using kelvane_graphics::RenderPassStatistics;
using kelvane_graphics::ScissorBox;
using kelvane_graphics::Viewport;
using kelvane_ui::UiDrawCommand;
using kelvane_ui::UiDrawList;
using kelvane_ui::UiRect;
using kelvane_ui::UiVertex;

// Everything one `render` is handed, borrowed for the call.
struct UiRenderInput {
    kelvane_graphics::GraphicsServer& server;
    GpuFrameBuffer frame_buffer;
    const UiDrawList& drawing;
    const RendererResources& renderer_resources;
    cache::TextureCache& texture_cache;
    cache::UniformBufferCache& uniform_buffer_cache;
    cache::ShaderCache& shader_cache;
    cache::UniformMemoryAllocator& uniform_memory_allocator;
    const kelvane_resource::ResourceManager& resource_manager;
    Viewport viewport;       // pixels of the target
    glm::vec2 frame_size{};  // UI units
    // Draws the interface's top into the target's first row, as a texture
    // keeps its picture: what an interface drawn into a texture needs so
    // that it is sampled the right way up. The back buffer's first row is
    // its bottom, so the screen is drawn unflipped.
    bool top_row_first = false;
};

class UiRenderer {
public:
    // "UiGeometryBuffer" (position, texture coordinates, colour) and
    // "UiClippingGeometryBuffer" (position only), both of 20-byte vertices
    // refilled every frame.
    static kelvane_graphics::GpuResult<UiRenderer> create(kelvane_graphics::GraphicsServer& server);

    kelvane_graphics::GpuResult<RenderPassStatistics> render(const UiRenderInput& input);

    // What the last frame uploaded: its vertices and triangles, and the
    // clipping shape drawn last.
    const kelvane_graphics::GpuGeometryBuffer& geometry_buffer() const { return geometry_; }
    const kelvane_graphics::GpuGeometryBuffer& clipping_geometry_buffer() const { return clipping_geometry_; }

private:
    kelvane_graphics::GpuGeometryBuffer geometry_;
    kelvane_graphics::GpuGeometryBuffer clipping_geometry_;
};

namespace ui {

// The std140 block of the widget shader's `kelvane_widgetData` (704 bytes).
using WidgetBlock = kelvane_graphics::BytesStorage<1024>;
inline constexpr std::size_t widget_block_size = 704;
// The most gradient points the block carries; later ones are left out.
inline constexpr std::size_t max_gradient_points = 16;
// The most property groups a UI shader may declare.
inline constexpr std::size_t max_property_groups = 8;

// Whether the command's triangle range lies in the triangle list, every
// index it names lies in the vertex list, and its clipping shape's indices
// lie in the shape's own vertices.
bool command_fits(const UiDrawCommand& command, const UiDrawList& drawing);

// The box around the command's transformed vertices when it may take part
// in a merge: a solid brush, no clipping shape, and the box inside the clip
// rectangle widened by 0.001 on every side. An empty range gives the
// inverted box (+max, −max), which leaves a union unchanged.
std::optional<UiRect> merge_rectangle(const UiDrawCommand& command, const UiDrawList& drawing);

// Whether `command` joins `previous`: both have merge rectangles, the
// ranges touch, the textures are the same and the materials are one, or
// two loaded materials on one shader with the same bindings.
bool merge_commands(const UiDrawCommand& previous, bool previous_mergeable, const UiDrawCommand& command,
                    bool mergeable);

// The frame's commands with every run merged, the vertex copy they draw
// from, and for each command the index of the first source command it
// stands for.
struct MergedDrawing {
    std::vector<UiDrawCommand> commands;
    std::vector<UiVertex> vertices;
    std::vector<std::size_t> sources;
};

// None when the drawing is drawn as given: no pair merges, or a vertex
// shared between two commands of a run abandons the merge. `drawable` holds
// one flag per command; a command that is not drawable merges with nothing.
std::optional<MergedDrawing> merge_draw_list(const UiDrawList& drawing, const std::vector<bool>& drawable);

// round(a × b / 255), halves up.
std::uint8_t multiply_bytes(std::uint8_t a, std::uint8_t b);
// round(clamp(opacity, 0, 1) × alpha); not a number counts as 0.
std::uint8_t effective_alpha(float opacity, std::uint8_t alpha);

// The orthographic projection that puts UI point (0, 0) at the viewport's
// top-left corner and (width, height) at its bottom-right; with the top row
// first, (0, 0) goes to the target's first row instead.
glm::mat4 projection(glm::vec2 frame_size, bool top_row_first = false);

// The scissor box, in target pixels from the target's first row, of a clip
// rectangle in UI units (the first row being the bottom unless the top row
// is first).
ScissorBox scissor_box(const UiRect& clip, glm::vec2 frame_size, Viewport viewport,
                       bool top_row_first = false);

WidgetBlock widget_block(const UiDrawCommand& command, const glm::mat4& projection, glm::vec2 frame_size);

}  // namespace ui

}  // namespace kelvane_impl::renderer
