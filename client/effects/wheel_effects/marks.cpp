#include "client/effects/wheel_effects/marks.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "common/panic.hpp"

namespace client::effects::wheel_effects {

namespace buffer = kelvane_impl::scene::mesh::buffer;

namespace marks_detail {

constexpr std::array<buffer::VertexAttributeDescriptor, 8> mark_layout{{
    {buffer::VertexAttributeUsage::Position, buffer::VertexAttributeDataType::F32, 3, 0, 0, false},
    {buffer::VertexAttributeUsage::TexCoord0, buffer::VertexAttributeDataType::F32, 2, 0, 1, false},
    {buffer::VertexAttributeUsage::Color, buffer::VertexAttributeDataType::U8, 4, 0, 2, true},
    {buffer::VertexAttributeUsage::Normal, buffer::VertexAttributeDataType::F32, 3, 0, 3, false},
    {buffer::VertexAttributeUsage::Custom0, buffer::VertexAttributeDataType::F32, 3, 0, 4, false},
    {buffer::VertexAttributeUsage::Custom1, buffer::VertexAttributeDataType::U8, 4, 0, 5, true},
    {buffer::VertexAttributeUsage::Custom2, buffer::VertexAttributeDataType::F32, 4, 0, 6, false},
    {buffer::VertexAttributeUsage::Custom3, buffer::VertexAttributeDataType::F32, 3, 0, 7, false},
}};

std::uint8_t alpha_of(float opacity) {
    if (opacity > 1.0f) return 255;
    return static_cast<std::uint8_t>(std::clamp(std::round(std::max(opacity, 0.0f) * 255.0f), 0.0f, 255.0f));
}

MarkVertex vertex(const MarkPoint& p, glm::vec3 e, float side, std::uint32_t colour) {
    MarkVertex v;
    v.position = p.position + p.normal * p.lift + side * e;
    v.tex_coord = {side > 0.0f ? 0.0f : 1.0f, p.along};
    v.color = {static_cast<std::uint8_t>(colour & 0xff), static_cast<std::uint8_t>((colour >> 8) & 0xff),
               static_cast<std::uint8_t>((colour >> 16) & 0xff), alpha_of(p.opacity)};
    v.normal = p.normal;
    v.edge = e;
    v.tint = p.tint;
    v.shade = {p.shade, p.lift};
    v.detail = p.detail;
    return v;
}

void end_lane(MarkLane& lane) {
    lane.open.reset();
    lane.prev.reset();
    lane.anchor.reset();
    lane.carrier_kind = 0;
    lane.lift = 0.0f;
    lane.surface.reset();
    lane.colour = {};
}

}  // namespace marks_detail

std::span<const buffer::VertexAttributeDescriptor> MarkVertex::layout() {
    return marks_detail::mark_layout;
}

glm::vec3 edge(const MarkPoint& point, glm::vec3 dir) {
    const glm::vec3 c = glm::cross(point.normal, dir);
    const float len = glm::length(c);
    if (!(len > 1e-6f)) return glm::vec3(0.0f);
    return c / len * point.half_width;
}

std::array<MarkVertex, 4> quad_vertices(const MarkPoint& a, glm::vec3 ea, const MarkPoint& b, glm::vec3 eb,
                                        std::uint32_t colour) {
    using marks_detail::vertex;
    return {vertex(a, ea, 1.0f, colour), vertex(a, ea, -1.0f, colour), vertex(b, eb, -1.0f, colour),
            vertex(b, eb, 1.0f, colour)};
}

MarkChunk* Marks::chunk_with(std::uint64_t id) {
    if (chunks.empty() || id < chunks.front().id) return nullptr;
    const std::uint64_t at = id - chunks.front().id;
    if (at >= chunks.size()) return nullptr;
    return &chunks[static_cast<std::size_t>(at)];
}

void Marks::write(std::uint64_t chunk, std::uint64_t quad, const std::array<MarkVertex, 4>& vertices) {
    MarkChunk* c = chunk_with(chunk);
    if (c == nullptr) return;
    const std::size_t first = static_cast<std::size_t>(quad) * 4;
    if (first + 4 > c->vertices.size()) return;
    std::copy(vertices.begin(), vertices.end(), c->vertices.begin() + static_cast<std::ptrdiff_t>(first));
    c->dirty = true;
}

void Marks::end_strip(std::size_t wheel) {
    marks_detail::end_lane(lanes[wheel]);
}

void Marks::clear() {
    chunks.clear();
    for (MarkLane& lane : lanes) marks_detail::end_lane(lane);
}

float Marks::lay(std::size_t wheel, game::track::SurfaceKind surface, std::uint32_t colour,
                 std::uint64_t kind, std::uint64_t index, const MarkPoint& p) {
    MarkLane& L = lanes[wheel];
    const std::array<std::uint8_t, 3> rgb{static_cast<std::uint8_t>(colour & 0xff),
                                          static_cast<std::uint8_t>((colour >> 8) & 0xff),
                                          static_cast<std::uint8_t>((colour >> 16) & 0xff)};
    bool continues = L.surface == surface && L.colour == rgb && L.carrier_kind == kind &&
                     (kind == 0 || L.carrier_index == index) && L.anchor.has_value();
    if (continues) {
        const glm::vec3 last = L.open ? L.open->end.position : L.anchor->position;
        continues = glm::distance(p.position, last) <= 3.0f;
    }
    if (!continues) {
        const std::uint32_t s = strips;
        strips += 1;
        L.lift = static_cast<float>(s % 12) * lift_step;
        L.open.reset();
        L.prev.reset();
        L.carrier_kind = kind;
        L.carrier_index = index;
        MarkPoint anchor = p;
        anchor.lift += L.lift;
        L.anchor = anchor;
        L.across = glm::vec3(0.0f);
        L.surface = surface;
        L.colour = rgb;
        return 0.0f;
    }
    const MarkPoint A = *L.anchor;
    const float d = glm::distance(p.position, A.position);
    MarkPoint c = p;
    c.along = A.along + d;
    c.lift = p.lift + L.lift;
    if (!L.open) return start_quad(wheel, colour, c);
    OpenQuad& O = *L.open;
    const bool straight =
        d <= 4.0f && glm::dot(O.dir, c.position - A.position) / std::max(d, 1e-6f) >= 0.99966f &&
        glm::dot(A.normal, c.normal) >= 0.99985f && std::abs(c.opacity - A.opacity) <= 0.05f &&
        std::abs(c.half_width - A.half_width) <= 0.01f;
    if (straight) {
        const float before = glm::distance(O.end.position, A.position);
        write(O.chunk, O.quad, quad_vertices(A, L.across, c, edge(c, O.dir), colour));
        O.end = c;
        return std::max(0.0f, d - before);
    }
    L.anchor = O.end;
    L.across = edge(O.end, O.dir);
    L.prev = QuadRef{O.chunk, O.quad, O.dir};
    L.open.reset();
    c.along = L.anchor->along + glm::distance(p.position, L.anchor->position);
    return start_quad(wheel, colour, c);
}

float Marks::start_quad(std::size_t wheel, std::uint32_t colour, const MarkPoint& B) {
    MarkLane& L = lanes[wheel];
    if (!L.anchor) common::panic("a quad starts from an anchor");
    const MarkPoint A = *L.anchor;
    const float len = glm::distance(B.position, A.position);
    if (len < 0.1998f) return 0.0f;
    const glm::vec3 dir = (B.position - A.position) / len;
    const glm::vec3 ea = L.prev ? edge(A, L.prev->dir + dir) : edge(A, dir);
    if (L.prev) {
        if (MarkChunk* old = chunk_with(L.prev->chunk)) {
            const std::size_t first = static_cast<std::size_t>(L.prev->quad) * 4;
            if (first + 4 <= old->vertices.size()) {
                const auto& c0 = old->vertices[first].color;
                const std::uint32_t rgb = static_cast<std::uint32_t>(c0[0]) |
                                          (static_cast<std::uint32_t>(c0[1]) << 8) |
                                          (static_cast<std::uint32_t>(c0[2]) << 16);
                old->vertices[first + 2] = marks_detail::vertex(A, ea, -1.0f, rgb);
                old->vertices[first + 3] = marks_detail::vertex(A, ea, 1.0f, rgb);
                old->dirty = true;
            }
        }
    }
    const glm::vec3 eb = edge(B, dir);
    MarkChunk* target = nullptr;
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        const bool same = L.carrier_kind == 0
                              ? it->carrier_kind == 0
                              : it->carrier_kind == L.carrier_kind && it->carrier_index == L.carrier_index;
        if (!same) continue;
        if (it->vertices.size() < chunk_vertices) target = &*it;
        break;
    }
    if (target == nullptr) {
        MarkChunk made;
        made.carrier_kind = L.carrier_kind;
        made.carrier_index = L.carrier_kind == 0 ? 0 : L.carrier_index;
        made.vertices.reserve(chunk_vertices);
        made.id = next_id++;
        made.dirty = true;
        chunks.push_back(std::move(made));
        if (chunks.size() > max_chunks) {
            if (chunks.empty()) common::panic("more chunks than the limit");
            const std::uint64_t dropped = chunks.front().id;
            chunks.pop_front();
            for (MarkLane& lane : lanes) {
                if (lane.open && lane.open->chunk == dropped) {
                    lane.open.reset();
                    lane.anchor.reset();
                }
                if (lane.prev && lane.prev->chunk == dropped) lane.prev.reset();
            }
        }
        if (chunks.empty()) common::panic("a chunk was just made");
        target = &chunks.back();
    }
    const std::uint64_t quad = target->vertices.size() / 4;
    for (const MarkVertex& v : quad_vertices(A, ea, B, eb, colour)) target->vertices.push_back(v);
    target->dirty = true;
    L.across = ea;
    L.open = OpenQuad{target->id, quad, dir, B};
    return len;
}

}  // namespace client::effects::wheel_effects
