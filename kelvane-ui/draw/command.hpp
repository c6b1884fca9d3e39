#pragma once
// The drawing data a user interface paints each frame: one vertex list, one
// triangle list and an ordered list of commands, each naming a contiguous
// range of the triangles and how to fill them. Later commands draw over
// earlier ones. The UI renderer reads it as it is; the toolkit builds it with
// `UiDrawList`'s shape functions and `commit`.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <glm/mat3x3.hpp>

#include "kelvane-material/material.hpp"
#include "kelvane-texture/texture_resource.hpp"
#include "kelvane-ui/draw/brush.hpp"
#include "kelvane-ui/draw/rect.hpp"
#include "kelvane-ui/draw/vertex.hpp"
#include "kelvane-ui/font/font.hpp"

namespace kelvane_ui {

// A glyph page of a font: the font, the height (compared by its bit
// pattern) and the page's index in that height's atlas.
struct FontPageTexture {
    FontResource font;
    float height = 0.0f;
    std::uint32_t page = 0;
};

// What a command multiplies in: nothing, a texture, or glyph coverage.
using UiCommandTexture =
    std::variant<std::monostate, kelvane_texture::texture_resource::TextureResource, FontPageTexture>;

// A stencil shape a command is masked by, in the command's own coordinates.
struct ClippingGeometry {
    std::vector<UiVertex> vertices;
    std::vector<UiTriangle> triangles;
};

// Half-open range [begin, end) of the triangle list.
struct TriangleRange {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint32_t count() const { return end > begin ? end - begin : 0; }
    friend bool operator==(const TriangleRange&, const TriangleRange&) = default;
};

struct UiDrawCommand {
    UiRect clip_bounds;  // nothing of the command shows outside it
    UiRect bounds;       // the area the brush is spread over
    Brush brush = brush::Solid{};
    UiCommandTexture texture;
    TriangleRange triangles;
    kelvane_material::MaterialResource material;
    float opacity = 1.0f;
    std::optional<ClippingGeometry> clipping_geometry;
    glm::mat3 transform{1.0f};  // maps the command's vertex positions, homogeneous
};

// How the triangles pushed since the last commit are filled.
struct CommandStyle {
    UiRect clip_bounds;
    Brush brush = brush::Solid{};
    UiCommandTexture texture;
    kelvane_material::MaterialResource material;
    float opacity = 1.0f;
    std::optional<ClippingGeometry> clipping_geometry;
    glm::mat3 transform{1.0f};
};

class UiDrawList {
public:
    std::vector<UiVertex> vertices;
    std::vector<UiTriangle> triangles;
    std::vector<UiDrawCommand> commands;

    void clear();

    // Shapes, in the coordinates of the command they will belong to; their
    // vertices are white unless a colour is given (the brush colours them).
    std::uint32_t push_vertex(UiVertex vertex);
    void push_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Two triangles over the rectangle, texture coordinates across `uv`.
    void push_quad(const UiRect& rect, const UiRect& uv, Color color = Color{});
    void push_rect_filled(const UiRect& rect) { push_quad(rect, make_rect(0, 0, 1, 1)); }
    // A filled rectangle with round corners of the radius (clamped to half
    // the shorter side), each corner an arc of `segments` steps.
    void push_rounded_rect_filled(const UiRect& rect, float radius, std::uint32_t segments);
    // The band between the rectangle and the rectangle moved in by the
    // thickness on each side, with round outer corners of the radius and
    // inner corners of the radius less the widest side. Sides of zero
    // thickness draw nothing.
    void push_border(const UiRect& rect, const Thickness& thickness, float radius, std::uint32_t segments);

    // Makes one command of everything pushed since the last commit; its
    // bounds are the box around the pushed vertices. Nothing pushed makes
    // no command.
    void commit(const CommandStyle& style);
    // Triangles pushed and not committed yet.
    std::uint32_t pending_triangles() const;

private:
    std::uint32_t committed_triangles_ = 0;
    std::uint32_t first_pending_vertex_ = 0;
};

}  // namespace kelvane_ui
