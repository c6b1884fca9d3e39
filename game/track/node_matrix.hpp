#pragma once
// The single-precision 4×4 matrix of a map node, four columns of four
// numbers as glTF lays them out; column 3 holds the translation. A node's
// world matrix is its parent's world matrix times its own local matrix.
//
// Every number here is a single-precision product or sum in a fixed order, as
// written below: the drive hash sees the bits of the points these matrices
// place, so every machine must round them alike.

#include <array>

#include "common/error.hpp"
#include "game/sim/num/vec3.hpp"
#include "gltf/document.hpp"

namespace game::track {

using Point3f = std::array<float, 3>;

struct NodeMatrix {
    // cols[j][i]: column j, row i.
    std::array<std::array<float, 4>, 4> cols{};

    static NodeMatrix identity();
    // From glTF's sixteen numbers, column after column.
    static NodeMatrix from_column_major(const std::array<float, 16>& values);

    friend bool operator==(const NodeMatrix&, const NodeMatrix&) = default;
};

// The product a·b. Each column j of the result is
// (((+0.0 + a0·bj[0]) + a1·bj[1]) + a2·bj[2]) + a3·bj[3], a_k being column k
// of a, so an entry whose four products are all -0.0 comes out +0.0.
NodeMatrix mat_mul(const NodeMatrix& a, const NodeMatrix& b);

// A node's local matrix: its own matrix when it gives one, else translation ·
// rotation · scale (formula in the source).
NodeMatrix local_matrix(const gltf::Node& node);

// A point through the matrix: row i is ((c0[i]·x + c1[i]·y) + c2[i]·z) + c3[i];
// a direction skips the translation term. The single-precision results are
// widened exactly. A result that is not finite (a matrix or point too large
// for single precision) is refused with an error, never a stop: maps come
// from outside.
common::Result<sim::Vec3> transform_point(const NodeMatrix& m, const Point3f& p);
common::Result<sim::Vec3> transform_dir(const NodeMatrix& m, const Point3f& d);

// (X × Y) · Z in single precision for the first three numbers of columns 0,
// 1 and 2: negative when the matrix mirrors, which reverses a triangle's winding.
float handedness(const NodeMatrix& m);

}  // namespace game::track
