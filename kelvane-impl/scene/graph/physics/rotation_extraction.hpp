#pragma once
// The rotation nearest to a 3×3 block that may carry scale (a node's global
// transform), found iteratively from the identity by corrective rotations:
// ω = Σ rᵢ × aᵢ / (|Σ rᵢ · aᵢ| + ε) over the columns of R and A, then R is
// turned about ω by |ω|, until |ω| ≤ ε or 16 turns were made.
//
// A block with a reflection has stationary points short of its nearest
// rotation (the iteration stalls at once from the identity); there a small
// turn about each axis is tried and kept only when it brings R closer to
// the block, and the search stops when none does. The result is always a
// rotation, within 16 iterations.

#include <glm/mat3x3.hpp>

namespace kelvane_impl::scene::graph::physics {

struct RotationExtraction {
    glm::mat3 rotation{1.0f};
    int iterations = 0;  // corrective turns made, at most 16
};

inline constexpr float rotation_extraction_epsilon = 1.1920929e-7f;
inline constexpr int rotation_extraction_max_iterations = 16;

RotationExtraction extract_rotation(const glm::mat3& block);

}  // namespace kelvane_impl::scene::graph::physics
