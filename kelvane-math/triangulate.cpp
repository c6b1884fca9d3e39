#include "kelvane-math/triangulate.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

namespace kelvane_math {

namespace {

constexpr float degenerate_length = 1.1920929e-7f;  // 2^-23

// A quad is cut along the diagonal from its reflex corner, or 0-2 when none
// is found.
void triangulate_quad(std::span<const glm::vec3> points, std::vector<TriangleIndices>& out) {
    std::size_t e = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec3 corner = points[i];
        const glm::vec3 a = points[(i + 3) % 4] - corner;
        const glm::vec3 b = points[(i + 2) % 4] - corner;
        const glm::vec3 c = points[(i + 1) % 4] - corner;
        if (glm::length(a) <= degenerate_length || glm::length(b) <= degenerate_length ||
            glm::length(c) <= degenerate_length) {
            continue;
        }
        const glm::vec3 an = glm::normalize(a);
        const glm::vec3 bn = glm::normalize(b);
        const glm::vec3 cn = glm::normalize(c);
        if (std::acos(glm::dot(an, bn)) + std::acos(glm::dot(bn, cn)) > 3.1415927f) {
            e = i;
            break;
        }
    }
    out.push_back({e, (e + 1) % 4, (e + 2) % 4});
    out.push_back({e, (e + 2) % 4, (e + 3) % 4});
}

// Drops the normal's dominant axis, ordered so that the outline keeps its
// turning direction (counter-clockwise seen against the normal).
glm::vec2 project(glm::vec3 p, glm::vec3 n) {
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    if (az > ax && az > ay) return !(n.z < 0.0f) ? glm::vec2(p.x, p.y) : glm::vec2(p.y, p.x);
    if (ay > ax) return !(n.y < 0.0f) ? glm::vec2(p.z, p.x) : glm::vec2(p.x, p.z);
    return !(n.x < 0.0f) ? glm::vec2(p.y, p.z) : glm::vec2(p.z, p.y);
}

float cross(glm::vec2 a, glm::vec2 b) {
    return a.x * b.y - a.y * b.x;
}

struct RingNode {
    glm::vec2 point;
    std::size_t previous;
    std::size_t index;
    std::size_t next;
};

void triangulate_ears(std::span<const glm::vec3> points, std::vector<TriangleIndices>& out) {
    const std::size_t n = points.size();
    glm::vec3 normal(0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 p = points[i];
        const glm::vec3 q = points[(i + 1) % n];
        normal.x += (p.y - q.y) * (p.z + q.z);
        normal.y += (p.z - q.z) * (p.x + q.x);
        normal.z += (p.x - q.x) * (p.y + q.y);
    }
    const float length = glm::length(normal);
    if (length <= degenerate_length) return;
    normal /= length;

    std::vector<RingNode> ring(n);
    for (std::size_t i = 0; i < n; ++i) {
        ring[i] = RingNode{project(points[i], normal), (i + n - 1) % n, i, (i + 1) % n};
    }
    std::size_t head = 0;
    std::size_t current = 0;
    std::size_t remaining = n;
    // Candidates tried since the last ear; a full lap without one means the
    // outline cannot be cut (it folds over itself or has coincident points).
    std::size_t tried = 0;
    while (remaining > 3) {
        if (tried >= remaining) {
            out.clear();
            return;
        }
        ++tried;
        const RingNode& b_node = ring[current];
        const RingNode& a_node = ring[b_node.previous];
        const RingNode& c_node = ring[b_node.next];
        const glm::vec2 a = a_node.point;
        const glm::vec2 b = b_node.point;
        const glm::vec2 c = c_node.point;
        // Only a corner that turns left can be an ear: a reflex one would
        // cut a triangle outside the polygon.
        bool ear = cross(b - a, c - b) > 0.0f;
        if (ear) {
            const glm::vec2 e0 = c - a;
            const glm::vec2 e1 = b - a;
            const float d00 = glm::dot(e0, e0);
            const float d01 = glm::dot(e0, e1);
            const float d11 = glm::dot(e1, e1);
            const float inv = 1.0f / (d00 * d11 - d01 * d01);
            std::size_t node = head;
            do {
                const RingNode& other = ring[node];
                if (other.index != a_node.index && other.index != b_node.index &&
                    other.index != c_node.index) {
                    const glm::vec2 e2 = other.point - a;
                    const float d02 = glm::dot(e0, e2);
                    const float d12 = glm::dot(e1, e2);
                    const float s = (d11 * d02 - d01 * d12) * inv;
                    const float t = (d00 * d12 - d01 * d02) * inv;
                    if (s >= 0.0f && t >= 0.0f && s + t < 1.0f) {
                        ear = false;
                        break;
                    }
                }
                node = other.next;
            } while (node != head);
        }
        if (!ear) {
            current = b_node.next;
            continue;
        }
        out.push_back({a_node.index, b_node.index, c_node.index});
        const std::size_t previous = b_node.previous;
        const std::size_t next = b_node.next;
        ring[previous].next = next;
        ring[next].previous = previous;
        if (current == head) head = next;
        --remaining;
        tried = 0;
        current = previous;
    }
    const std::size_t second = ring[head].next;
    out.push_back({ring[head].index, ring[second].index, ring[ring[second].next].index});
}

}  // namespace

void triangulate(std::span<const glm::vec3> points, std::vector<TriangleIndices>& out) {
    out.clear();
    if (points.size() == 3) {
        out.push_back({0, 1, 2});
    } else if (points.size() == 4) {
        triangulate_quad(points, out);
    } else {
        triangulate_ears(points, out);
    }
}

}  // namespace kelvane_math
