#pragma once
// Coloured 3D line segments drawn over a rendered image: the lines a scene
// collects for debugging, and the engine's own. One GPU geometry buffer of
// line vertices ("DebugGeometryBuffer") is refilled by `set_lines` and drawn
// by `render` in one call with the built-in "Debug" shader, which tests
// depth (less or equal) but never writes it: lines are hidden by nearer
// geometry already drawn, a line at the stored depth shows, and the depth
// buffer is left as it was.
//
// What callers may rely on:
// - Line i gives vertices 2i (its begin) and 2i + 1 (its end), both in the
//   line's colour, and the index pair (2i, 2i + 1). Both go to the GPU in
//   one upload; the lists keep their storage between frames.
// - Lines stay until the next `set_lines`: rendering twice draws them twice.
// - `render` opens the debug group "DebugRendering" and closes it on every
//   return. No lines: nothing is drawn, zero statistics. Otherwise one draw
//   call, or the pass's error as it is.
// - Indices are 32-bit: a set holds fewer than 2^31 lines.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/shaders/container.hpp"

namespace kelvane_impl::renderer {

// 16 bytes, tightly packed: the layout of the geometry's vertex buffer.
struct DebugVertex {
    glm::vec3 position{0.0f};             // world space; location 0
    std::array<std::uint8_t, 4> color{};  // RGBA, normalized; location 1
};
static_assert(sizeof(DebugVertex) == 16);

struct Line {
    glm::vec3 begin{0.0f};
    glm::vec3 end{0.0f};
    kelvane_core::color::Color color;
};

class DebugRenderer {
public:
    // Empty lists and the line geometry "DebugGeometryBuffer".
    static kelvane_graphics::GpuResult<DebugRenderer> create(kelvane_graphics::GraphicsServer& server);

    // Replaces the lines and uploads them.
    void set_lines(std::span<const Line> lines);

    kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> render(
        kelvane_graphics::GraphicsServer& server, cache::UniformBufferCache& uniform_buffers,
        kelvane_graphics::Viewport viewport, const kelvane_graphics::GpuFrameBuffer& target,
        const glm::mat4& view_projection, const shaders::ShadersContainer& shaders) const;

    std::span<const DebugVertex> vertices() const { return vertices_; }
    std::span<const kelvane_graphics::LineDefinition> line_indices() const { return line_indices_; }

private:
    std::vector<DebugVertex> vertices_;
    std::vector<kelvane_graphics::LineDefinition> line_indices_;
    kelvane_graphics::GpuGeometryBuffer geometry_;
};

}  // namespace kelvane_impl::renderer
