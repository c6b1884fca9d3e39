#pragma once
// One tyre-mark layer: the stream of points under each wheel turned into a
// strip of quads. A quad is stretched while the strip runs straight and flat
// and a new one starts where it bends, mitred to the last so the joint has
// no gap. Quads are kept as ready GPU vertices in fixed chunks of 256, one
// mesh each, at most 64 chunks: the oldest marks go first. Marks laid on a
// mover or loose body are kept in its own frame, in chunks of its own, so
// they travel with it.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "game/track/surface_kind.hpp"
#include "kelvane-impl/scene/mesh/buffer.hpp"

namespace client::effects::wheel_effects {

inline constexpr std::size_t chunk_vertices = 1024;
inline constexpr std::size_t max_chunks = 64;

// One corner of a mark quad as the mark shaders read it: 80 bytes.
struct MarkVertex {
    glm::vec3 position{0.0f};
    glm::vec2 tex_coord{0.0f};
    std::array<std::uint8_t, 4> color{};
    glm::vec3 normal{0.0f};
    glm::vec3 edge{0.0f};  // the edge vector used at this end
    std::array<std::uint8_t, 4> tint{};
    glm::vec4 shade{0.0f};  // shade x, y, z and the point's lift
    glm::vec3 detail{0.0f};

    // Position 0, TexCoord0 1, Color 2, Normal 3, Custom0 4, Custom1 5,
    // Custom2 6, Custom3 7.
    static std::span<const kelvane_impl::scene::mesh::buffer::VertexAttributeDescriptor> layout();
    friend bool operator==(const MarkVertex&, const MarkVertex&) = default;
};
static_assert(sizeof(MarkVertex) == 80, "a mark vertex is 80 bytes");

// A point under a wheel, in its carrier's frame.
struct MarkPoint {
    glm::vec3 shade{0.0f};
    std::array<std::uint8_t, 4> tint{};
    glm::vec3 detail{0.0f};
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float half_width = 0.0f;
    float opacity = 0.0f;
    float along = 0.0f;
    float lift = 0.0f;
};

struct MarkChunk {
    std::uint64_t carrier_kind = 0;  // 0 the track, 1 a mover, 2 a loose body
    std::uint64_t carrier_index = 0;
    std::vector<MarkVertex> vertices;
    std::uint64_t id = 0;
    bool dirty = false;
};

struct QuadRef {
    std::uint64_t chunk = 0;
    std::uint64_t quad = 0;
    glm::vec3 dir{0.0f};
};

struct OpenQuad {
    std::uint64_t chunk = 0;
    std::uint64_t quad = 0;
    glm::vec3 dir{0.0f};
    MarkPoint end;
};

struct MarkLane {
    std::optional<OpenQuad> open;
    std::optional<QuadRef> prev;
    std::uint64_t carrier_kind = 0, carrier_index = 0;
    std::optional<MarkPoint> anchor;
    glm::vec3 across{0.0f};
    float lift = 0.0f;
    std::optional<game::track::SurfaceKind> surface;
    std::array<std::uint8_t, 3> colour{};
};

// normalize(normal × dir) × half width; zero when the cross product has no length.
glm::vec3 edge(const MarkPoint& point, glm::vec3 dir);

// The quad from a (edge ea) to b (edge eb): a's two corners, then b's.
std::array<MarkVertex, 4> quad_vertices(const MarkPoint& a, glm::vec3 ea, const MarkPoint& b, glm::vec3 eb,
                                        std::uint32_t colour);

struct Marks {
    std::array<MarkLane, 4> lanes{};
    std::deque<MarkChunk> chunks;
    std::uint64_t next_id = 0;
    float lift_step = 0.0f;
    std::uint32_t strips = 0;

    explicit Marks(float step = 0.0f) : lift_step(step) {}

    // Lays a wheel's point; the metres of new mark, 0 when the call only
    // starts a strip. `colour`'s low three bytes are R, G, B.
    float lay(std::size_t wheel, game::track::SurfaceKind surface, std::uint32_t colour, std::uint64_t kind,
              std::uint64_t index, const MarkPoint& point);
    float start_quad(std::size_t wheel, std::uint32_t colour, const MarkPoint& point);
    // Overwrites a quad of a chunk that still exists.
    void write(std::uint64_t chunk, std::uint64_t quad, const std::array<MarkVertex, 4>& vertices);
    void end_strip(std::size_t wheel);
    void clear();

    MarkChunk* chunk_with(std::uint64_t id);
};

// The colour as the u32 `Marks::lay` takes.
inline std::uint32_t packed(std::array<std::uint8_t, 3> rgb) {
    return static_cast<std::uint32_t>(rgb[0]) | (static_cast<std::uint32_t>(rgb[1]) << 8) |
           (static_cast<std::uint32_t>(rgb[2]) << 16);
}

}  // namespace client::effects::wheel_effects
