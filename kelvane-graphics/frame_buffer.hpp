#pragma once
// Frame buffers: where draws land. Either the window's own frame buffer (the
// back buffer) or a frame buffer object with texture attachments. A draw
// brings the pipeline into line with its DrawParameters, binds its resources
// and draws a geometry buffer's elements.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/math/rect.hpp"
#include "kelvane-graphics/buffer.hpp"
#include "kelvane-graphics/draw_state.hpp"
#include "kelvane-graphics/error.hpp"
#include "kelvane-graphics/geometry_buffer.hpp"
#include "kelvane-graphics/program.hpp"
#include "kelvane-graphics/stats.hpp"
#include "kelvane-graphics/texture.hpp"

namespace kelvane_graphics {

enum class AttachmentKind : std::uint8_t { Color, DepthStencil, Depth };

// The order of faces in cube-map data.
enum class CubeMapFace : std::uint8_t { PositiveX, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };

std::string_view debug_text(AttachmentKind kind);
std::string_view debug_text(CubeMapFace face);

// One image of a frame buffer.
struct Attachment {
    AttachmentKind kind = AttachmentKind::Color;
    GpuTexture texture;
    std::size_t level = 0;                     // mip level
    std::optional<CubeMapFace> cube_map_face;  // none counts as PositiveX
};

// The elements a draw takes: all of them, or `count` from `offset`.
namespace element_range {
struct Full {
    friend bool operator==(const Full&, const Full&) = default;
};
struct Specific {
    std::size_t offset = 0;
    std::size_t count = 0;
    friend bool operator==(const Specific&, const Specific&) = default;
};
}  // namespace element_range

using ElementRange = std::variant<element_range::Full, element_range::Specific>;

// "Full", "Specific { offset: 4, count: 2 }".
std::string debug_text(const ElementRange& range);

// A segment of a buffer, in bytes.
struct BufferSegment {
    std::size_t offset = 0;
    std::size_t size = 0;
};

namespace resource_binding {
// A texture read through a sampler at a texture unit.
struct Texture {
    GpuTexture texture;
    GpuSampler sampler;
    std::size_t binding = 0;
};
// A buffer (the whole of it, or a segment) at a binding point.
struct Buffer {
    GpuBuffer buffer;
    std::size_t binding = 0;
    std::optional<BufferSegment> segment;
};
}  // namespace resource_binding

using ResourceBinding = std::variant<resource_binding::Texture, resource_binding::Buffer>;
using ResourceBindGroup = std::span<const ResourceBinding>;

// What read_pixels reads: the depth (or stencil) attachment, or a colour
// attachment by index.
struct ReadTarget {
    enum class Kind : std::uint8_t { Depth, Stencil, Color };
    Kind kind = Kind::Color;
    std::uint32_t index = 0;

    static ReadTarget depth() { return {Kind::Depth, 0}; }
    static ReadTarget stencil() { return {Kind::Stencil, 0}; }
    static ReadTarget color(std::uint32_t index) { return {Kind::Color, index}; }
};

using Viewport = kelvane_core::math::Rect<std::int32_t>;

class GpuFrameBufferTrait;
using GpuFrameBuffer = std::shared_ptr<GpuFrameBufferTrait>;

class GpuFrameBufferTrait {
public:
    virtual ~GpuFrameBufferTrait() = default;

    virtual std::span<const Attachment> color_attachments() const = 0;
    virtual const std::optional<Attachment>& depth_attachment() const = 0;
    // Later draws write that face and level of colour attachment `index`.
    virtual void set_cubemap_face(std::size_t index, CubeMapFace face, std::size_t level) = 0;
    virtual void blit_to(const GpuFrameBuffer& destination, std::int32_t src_x0, std::int32_t src_y0,
                         std::int32_t src_x1, std::int32_t src_y1, std::int32_t dst_x0, std::int32_t dst_y0,
                         std::int32_t dst_x1, std::int32_t dst_y1, bool copy_color, bool copy_depth,
                         bool copy_stencil) = 0;
    // Clears only what is given.
    virtual void clear(Viewport viewport, std::optional<kelvane_core::color::Color> color,
                       std::optional<float> depth, std::optional<std::int32_t> stencil) = 0;
    // The bytes of a whole rectangle attachment, rows from the bottom up; none
    // for a missing attachment or another texture shape.
    virtual std::optional<std::vector<std::uint8_t>> read_pixels(ReadTarget target) = 0;
    virtual std::expected<DrawCallStatistics, FrameworkError> draw(
        const GpuGeometryBuffer& geometry, Viewport viewport, const GpuProgram& program,
        const DrawParameters& parameters, std::span<const ResourceBindGroup> groups, ElementRange range) = 0;
    virtual std::expected<DrawCallStatistics, FrameworkError> draw_instances(
        std::size_t instance_count, const GpuGeometryBuffer& geometry, Viewport viewport,
        const GpuProgram& program, const DrawParameters& parameters,
        std::span<const ResourceBindGroup> groups, ElementRange range) = 0;
};

}  // namespace kelvane_graphics
