#pragma once
// Geometry buffers: vertex buffers with their attribute layout and an element
// buffer of triangles, lines or points, drawn as one unit by a frame buffer's
// draw.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-graphics/buffer.hpp"
#include "kelvane-math/triangle.hpp"

namespace kelvane_graphics {

using kelvane_math::TriangleDefinition;

// The element type of a geometry buffer: 3, 2 and 1 indices per element.
enum class ElementKind : std::uint8_t { Triangle, Line, Point };

std::string_view debug_text(ElementKind kind);

enum class AttributeKind : std::uint8_t { Float, UnsignedByte, UnsignedShort, UnsignedInt };

// Bytes per component: 4, 1, 2 and 4.
std::size_t attribute_component_bytes(AttributeKind kind);

// One vertex attribute; attributes lie back to back in their order within a
// vertex.
struct AttributeDefinition {
    std::uint32_t location = 0;  // the shader's attribute location
    AttributeKind kind = AttributeKind::Float;
    std::size_t component_count = 0;
    bool normalized = false;
    std::uint32_t divisor = 0;  // 0 per vertex, n per n instances
};

struct VertexBufferDescriptor {
    BufferUsage usage = BufferUsage::StaticDraw;
    std::vector<AttributeDefinition> attributes;
    std::size_t element_size = 0;  // bytes per vertex, the stride
    std::optional<std::span<const std::uint8_t>> data;
};

using LineDefinition = std::array<std::uint32_t, 2>;

namespace elements_descriptor {
struct Triangles {
    std::span<const TriangleDefinition> triangles;
};
struct Lines {
    std::span<const LineDefinition> lines;
};
struct Points {
    std::span<const std::uint32_t> points;
};
}  // namespace elements_descriptor

using ElementsDescriptor =
    std::variant<elements_descriptor::Triangles, elements_descriptor::Lines, elements_descriptor::Points>;

struct GeometryBufferDescriptor {
    std::string_view name;
    ElementsDescriptor elements = elements_descriptor::Triangles{};
    std::vector<VertexBufferDescriptor> buffers;
    BufferUsage usage = BufferUsage::StaticDraw;  // of the element buffer
};

class GpuGeometryBufferTrait {
public:
    virtual ~GpuGeometryBufferTrait() = default;

    // Replaces the contents of one vertex buffer.
    virtual void set_buffer_data(std::size_t buffer_index, std::span<const std::uint8_t> data) = 0;
    virtual std::size_t element_count() const = 0;
    // Each replaces the elements; the kind must be the buffer's own.
    virtual void set_triangles(std::span<const TriangleDefinition> triangles) = 0;
    virtual void set_lines(std::span<const LineDefinition> lines) = 0;
    virtual void set_points(std::span<const std::uint32_t> points) = 0;
};

using GpuGeometryBuffer = std::shared_ptr<GpuGeometryBufferTrait>;

}  // namespace kelvane_graphics
