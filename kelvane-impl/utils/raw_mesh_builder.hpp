#pragma once
// The raw mesh builder: turns a stream of triangle corners, each a whole
// vertex, into an indexed mesh. Each distinct vertex is stored once and every
// corner becomes the index of its vertex; indices are handed out 0, 1, 2 ...
// in the order vertices are first seen.
//
// A corner finds a stored vertex only when the hashes of their raw bytes match
// and every component compares equal (floats as floats). So identical bytes
// merge, a vertex with a not-a-number component never matches anything, and
// the two zeros (equal as floats, different bytes) stay two vertices. Both
// conditions are checked on every lookup, so the answer never depends on how
// the set happens to bucket its entries.
//
// A vertex type must be trivially copyable, have operator== and no padding
// (its header checks its size), so that its byte hash is defined.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-math/triangle.hpp"

namespace kelvane_impl::utils {

// A bare position: what the physics layer welds into a triangle-mesh collider.
struct RawVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const RawVertex&, const RawVertex&) = default;
};
static_assert(sizeof(RawVertex) == 3 * sizeof(float), "RawVertex must have no padding");

template <class V>
concept MeshVertex = std::is_trivially_copyable_v<V> && std::equality_comparable<V>;

// The hash of a vertex: its raw bytes in field order, bit for bit.
template <MeshVertex V>
std::uint64_t vertex_byte_hash(const V& vertex) {
    kelvane_core::hash::FastHasher hasher;
    hasher.write_bytes(&vertex, sizeof(V));
    return hasher.finish();
}

// One stored vertex with its index in the final vertex list.
template <MeshVertex V>
struct IndexedStorage {
    V vertex;
    std::uint32_t index = 0;
    std::uint64_t hash = 0;  // the vertex's byte hash, kept for lookups

    struct Hash {
        std::size_t operator()(const IndexedStorage& entry) const {
            return static_cast<std::size_t>(entry.hash);
        }
    };
    struct Equal {
        bool operator()(const IndexedStorage& a, const IndexedStorage& b) const {
            return a.hash == b.hash && a.vertex == b.vertex;
        }
    };
};

template <MeshVertex V>
struct RawMesh {
    std::vector<V> vertices;
    std::vector<kelvane_math::TriangleDefinition> triangles;
};

template <MeshVertex V>
class RawMeshBuilder {
public:
    // Sized for the expected number of distinct vertices and of corners.
    RawMeshBuilder(std::size_t vertex_capacity, std::size_t index_capacity) {
        vertices_.reserve(vertex_capacity);
        indices_.reserve(index_capacity);
    }

    // Appends a corner. Answers whether the vertex was new (stored under the
    // next free index) rather than found among the stored ones.
    bool insert(const V& vertex) {
        IndexedStorage<V> entry{vertex, static_cast<std::uint32_t>(vertices_.size()),
                                vertex_byte_hash(vertex)};
        auto [it, inserted] = vertices_.insert(entry);
        indices_.push_back(it->index);
        return inserted;
    }

    const std::vector<std::uint32_t>& indices() const { return indices_; }
    std::size_t vertex_count() const { return vertices_.size(); }

    // The distinct vertices in index order and the corners cut into triangles
    // of three consecutive indices; one or two corners left over are dropped.
    RawMesh<V> build() && {
        std::vector<IndexedStorage<V>> entries;
        entries.reserve(std::max<std::size_t>(4, vertices_.size()));
        for (auto node = vertices_.begin(); node != vertices_.end();) {
            entries.push_back(*node);
            node = vertices_.erase(node);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const IndexedStorage<V>& a, const IndexedStorage<V>& b) { return a.index < b.index; });

        RawMesh<V> mesh;
        mesh.vertices.reserve(entries.size());
        for (const auto& entry : entries) mesh.vertices.push_back(entry.vertex);
        mesh.vertices.shrink_to_fit();

        mesh.triangles.reserve(indices_.size() / 3);
        for (std::size_t i = 0; i + 3 <= indices_.size(); i += 3) {
            mesh.triangles.push_back(
                kelvane_math::TriangleDefinition{{indices_[i], indices_[i + 1], indices_[i + 2]}});
        }
        indices_.clear();
        return mesh;
    }

private:
    std::unordered_set<IndexedStorage<V>, typename IndexedStorage<V>::Hash, typename IndexedStorage<V>::Equal>
        vertices_;
    std::vector<std::uint32_t> indices_;
};

// The builder most callers weld positions with; compiled once in the library.
extern template class RawMeshBuilder<RawVertex>;

}  // namespace kelvane_impl::utils
