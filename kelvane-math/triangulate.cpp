#include "kelvane-math/triangulate.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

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

// Whether a point blocks the candidate ear (a, b, c): it lies inside, by the
// barycentric test every search of the ring uses.
class EarTest {
public:
    EarTest(glm::vec2 a, glm::vec2 b, glm::vec2 c, std::size_t ia, std::size_t ib, std::size_t ic)
        : a_(a), b_(b), c_(c), e0_(c - a), e1_(b - a), ia_(ia), ib_(ib), ic_(ic) {
        d00_ = glm::dot(e0_, e0_);
        d01_ = glm::dot(e0_, e1_);
        d11_ = glm::dot(e1_, e1_);
        denominator_ = d00_ * d11_ - d01_ * d01_;
        inv_ = 1.0f / denominator_;
    }

    bool blocks(std::size_t index, glm::vec2 point) const {
        if (index == ia_ || index == ib_ || index == ic_) return false;
        const glm::vec2 e2 = point - a_;
        const float d02 = glm::dot(e0_, e2);
        const float d12 = glm::dot(e1_, e2);
        const float s = (d11_ * d02 - d01_ * d12) * inv_;
        const float t = (d00_ * d12 - d01_ * d02) * inv_;
        return s >= 0.0f && t >= 0.0f && s + t < 1.0f;
    }

    // A triangle whose corner at a is not a sliver: its test's rounding stays
    // far inside the margin the index looks beyond the triangle.
    bool well_conditioned() const { return std::isfinite(inv_) && denominator_ > 1e-4f * d00_ * d11_; }

    // Whether the box lies wholly beyond the triangle by more than `margin`:
    // past its bounds on an axis, or past the line of one of its edges.
    bool box_outside(glm::vec2 low, glm::vec2 high, float margin) const {
        const glm::vec2 tri_low = glm::min(a_, glm::min(b_, c_)) - margin;
        const glm::vec2 tri_high = glm::max(a_, glm::max(b_, c_)) + margin;
        if (high.x < tri_low.x || high.y < tri_low.y || low.x > tri_high.x || low.y > tri_high.y) return true;
        // The candidate turns left, so its inside lies left of each edge.
        const glm::vec2 corners[3] = {a_, b_, c_};
        for (int k = 0; k < 3; ++k) {
            const glm::vec2 from = corners[k];
            const glm::vec2 edge = corners[(k + 1) % 3] - from;
            const float length = glm::length(edge);
            if (!(length > 0.0f)) continue;
            // The box corner farthest to the left of the edge.
            const glm::vec2 left(-edge.y, edge.x);
            const glm::vec2 farthest(left.x >= 0.0f ? high.x : low.x, left.y >= 0.0f ? high.y : low.y);
            if (cross(edge, farthest - from) < -margin * length) return true;
        }
        return false;
    }

private:
    glm::vec2 a_, b_, c_, e0_, e1_;
    std::size_t ia_, ib_, ic_;
    float d00_ = 0.0f, d01_ = 0.0f, d11_ = 0.0f, denominator_ = 0.0f, inv_ = 0.0f;
};

bool blocked_by_ring(const EarTest& test, const std::vector<RingNode>& ring, std::size_t head) {
    std::size_t node = head;
    do {
        const RingNode& other = ring[node];
        if (test.blocks(other.index, other.point)) return true;
        node = other.next;
    } while (node != head);
    return false;
}

// Polygons up to this many corners search the ring itself.
constexpr std::size_t indexed_corners = 256;

// The corners still on the ring, in a tree of tight boxes (a few corners per
// leaf) with a count of the corners left under each node: a query visits
// only the boxes that reach the candidate and still hold a corner.
class PointIndex {
public:
    explicit PointIndex(std::vector<glm::vec2> points) : points_(std::move(points)) {
        order_.resize(points_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        leaf_of_.resize(points_.size());
        glm::vec2 low = points_[0];
        glm::vec2 high = points_[0];
        for (const glm::vec2 p : points_) {
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
        const glm::vec2 extent = high - low;
        // Ten thousand times wider than the rounding of the test.
        margin_ = 1e-3f * std::max(extent.x, extent.y) + 1e-30f;
        nodes_.reserve(2 * points_.size() / leaf_size + 2);
        build(0, points_.size(), no_parent);
    }

    bool blocks(const EarTest& test) const {
        pending_.clear();
        pending_.push_back(0);
        while (!pending_.empty()) {
            const Node& node = nodes_[pending_.back()];
            pending_.pop_back();
            if (node.left_count == 0 || test.box_outside(node.low, node.high, margin_)) continue;
            if (node.first_child == no_parent) {
                for (std::size_t k = node.begin; k < node.end; ++k) {
                    const std::size_t point = order_[k];
                    if (point != removed && test.blocks(point, points_[point])) return true;
                }
                continue;
            }
            pending_.push_back(node.first_child);
            pending_.push_back(node.first_child + 1);
        }
        return false;
    }

    void remove(std::size_t point) {
        std::size_t node = leaf_of_[point];
        for (std::size_t k = nodes_[node].begin; k < nodes_[node].end; ++k)
            if (order_[k] == point) order_[k] = removed;
        while (node != no_parent) {
            --nodes_[node].left_count;
            node = nodes_[node].parent;
        }
    }

private:
    static constexpr std::size_t leaf_size = 8;
    static constexpr std::size_t no_parent = static_cast<std::size_t>(-1);
    static constexpr std::size_t removed = static_cast<std::size_t>(-1);

    struct Node {
        glm::vec2 low{0.0f};
        glm::vec2 high{0.0f};
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t left_count = 0;
        std::size_t parent = no_parent;
        std::size_t first_child = no_parent;  // the two children are adjacent
    };

    // Builds the node over order_[begin, end); iterative over an explicit
    // stack so that the depth of a large polygon's tree costs no stack.
    void build(std::size_t begin, std::size_t end, std::size_t parent) {
        struct Work {
            std::size_t node, begin, end;
        };
        nodes_.push_back(Node{.begin = begin, .end = end, .left_count = end - begin, .parent = parent});
        std::vector<Work> work{{0, begin, end}};
        while (!work.empty()) {
            const Work w = work.back();
            work.pop_back();
            glm::vec2 low = points_[order_[w.begin]];
            glm::vec2 high = low;
            for (std::size_t k = w.begin; k < w.end; ++k) {
                low = glm::min(low, points_[order_[k]]);
                high = glm::max(high, points_[order_[k]]);
            }
            nodes_[w.node].low = low;
            nodes_[w.node].high = high;
            if (w.end - w.begin <= leaf_size) {
                for (std::size_t k = w.begin; k < w.end; ++k) leaf_of_[order_[k]] = w.node;
                continue;
            }
            // Split the wider side at its median.
            const int axis = (high.x - low.x) >= (high.y - low.y) ? 0 : 1;
            const std::size_t middle = w.begin + (w.end - w.begin) / 2;
            std::nth_element(
                order_.begin() + static_cast<std::ptrdiff_t>(w.begin),
                order_.begin() + static_cast<std::ptrdiff_t>(middle),
                order_.begin() + static_cast<std::ptrdiff_t>(w.end),
                [&](std::size_t x, std::size_t y) { return points_[x][axis] < points_[y][axis]; });
            const std::size_t first = nodes_.size();
            nodes_[w.node].first_child = first;
            nodes_.push_back(
                Node{.begin = w.begin, .end = middle, .left_count = middle - w.begin, .parent = w.node});
            nodes_.push_back(
                Node{.begin = middle, .end = w.end, .left_count = w.end - middle, .parent = w.node});
            work.push_back({first, w.begin, middle});
            work.push_back({first + 1, middle, w.end});
        }
    }

    std::vector<glm::vec2> points_;
    std::vector<std::size_t> order_;
    std::vector<std::size_t> leaf_of_;
    std::vector<Node> nodes_;
    float margin_ = 0.0f;
    mutable std::vector<std::size_t> pending_;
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
    // Past a few hundred corners, walking the whole ring for every candidate
    // makes a large face take seconds; the index finds the same blockers.
    std::optional<PointIndex> index;
    if (n > indexed_corners) {
        std::vector<glm::vec2> projected(n);
        for (std::size_t i = 0; i < n; ++i) projected[i] = ring[i].point;
        if (std::ranges::all_of(projected,
                                [](glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }))
            index.emplace(std::move(projected));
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
            const EarTest test(a, b, c, a_node.index, b_node.index, c_node.index);
            ear =
                index && test.well_conditioned() ? !index->blocks(test) : !blocked_by_ring(test, ring, head);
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
        if (index) index->remove(b_node.index);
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
    } else if (points.size() <= max_ear_corners) {
        triangulate_ears(points, out);
    } else {
        out.reserve(points.size() - 2);
        for (std::size_t i = 1; i + 1 < points.size(); ++i) out.push_back({0, i, i + 1});
    }
}

}  // namespace kelvane_math
