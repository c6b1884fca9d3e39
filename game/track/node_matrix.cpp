#include "game/track/node_matrix.hpp"

#include <cmath>

namespace game::track {

NodeMatrix NodeMatrix::identity() {
    NodeMatrix m;
    for (std::size_t j = 0; j < 4; ++j) m.cols[j][j] = 1.0f;
    return m;
}

NodeMatrix NodeMatrix::from_column_major(const std::array<float, 16>& values) {
    NodeMatrix m;
    for (std::size_t j = 0; j < 4; ++j) {
        for (std::size_t i = 0; i < 4; ++i) m.cols[j][i] = values[4 * j + i];
    }
    return m;
}

NodeMatrix mat_mul(const NodeMatrix& a, const NodeMatrix& b) {
    NodeMatrix out;
    for (std::size_t j = 0; j < 4; ++j) {
        for (std::size_t i = 0; i < 4; ++i) {
            float sum = +0.0f;
            sum = sum + a.cols[0][i] * b.cols[j][0];
            sum = sum + a.cols[1][i] * b.cols[j][1];
            sum = sum + a.cols[2][i] * b.cols[j][2];
            sum = sum + a.cols[3][i] * b.cols[j][3];
            out.cols[j][i] = sum;
        }
    }
    return out;
}

// Translation · rotation · scale, the rotation from the quaternion (x, y, z, w)
// taken as given (the exporter writes it unit length; it is not normalised
// here). Every operation is one single-precision multiply or add, in this
// order, each rounded on its own:
//
//   xx = x·x   yy = y·y   zz = z·z   xy = x·y   xz = x·z   yz = y·z
//   wx = w·x   wy = w·y   wz = w·z
//   column 0 = ((1 − 2·(yy + zz))·sx,  (2·(xy + wz))·sx,      (2·(xz − wy))·sx,      0)
//   column 1 = ((2·(xy − wz))·sy,      (1 − 2·(xx + zz))·sy,  (2·(yz + wx))·sy,      0)
//   column 2 = ((2·(xz + wy))·sz,      (2·(yz − wx))·sz,      (1 − 2·(xx + yy))·sz,  0)
//   column 3 = (tx, ty, tz, 1)
//
// The sum inside each bracket is formed first, then doubled (exact), then
// subtracted from 1 where shown, then scaled. The unit quaternion with
// scale 1 gives exactly the identity, with +0.0 off the diagonal.
NodeMatrix local_matrix(const gltf::Node& node) {
    if (node.matrix) return NodeMatrix::from_column_major(*node.matrix);
    const auto [x, y, z, w] = node.rotation;
    const auto [sx, sy, sz] = node.scale;
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;
    const float xy = x * y;
    const float xz = x * z;
    const float yz = y * z;
    const float wx = w * x;
    const float wy = w * y;
    const float wz = w * z;

    const float r00 = 1.0f - 2.0f * (yy + zz);
    const float r10 = 2.0f * (xy + wz);
    const float r20 = 2.0f * (xz - wy);
    const float r01 = 2.0f * (xy - wz);
    const float r11 = 1.0f - 2.0f * (xx + zz);
    const float r21 = 2.0f * (yz + wx);
    const float r02 = 2.0f * (xz + wy);
    const float r12 = 2.0f * (yz - wx);
    const float r22 = 1.0f - 2.0f * (xx + yy);

    NodeMatrix m;
    m.cols[0] = {r00 * sx, r10 * sx, r20 * sx, 0.0f};
    m.cols[1] = {r01 * sy, r11 * sy, r21 * sy, 0.0f};
    m.cols[2] = {r02 * sz, r12 * sz, r22 * sz, 0.0f};
    m.cols[3] = {node.translation[0], node.translation[1], node.translation[2], 1.0f};
    return m;
}

namespace {

common::Result<sim::Vec3> widen(float x, float y, float z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        return common::fail(
            "a point or direction placed by the node's matrix is not a finite number: the node, its parents "
            "or its mesh are too large for single precision");
    }
    return sim::Vec3::from_f32(x, y, z);
}

}  // namespace

common::Result<sim::Vec3> transform_point(const NodeMatrix& m, const Point3f& p) {
    float r[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const float xy = m.cols[0][i] * p[0] + m.cols[1][i] * p[1];
        const float xyz = xy + m.cols[2][i] * p[2];
        r[i] = xyz + m.cols[3][i];
    }
    return widen(r[0], r[1], r[2]);
}

common::Result<sim::Vec3> transform_dir(const NodeMatrix& m, const Point3f& d) {
    float r[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const float xy = m.cols[0][i] * d[0] + m.cols[1][i] * d[1];
        r[i] = xy + m.cols[2][i] * d[2];
    }
    return widen(r[0], r[1], r[2]);
}

float handedness(const NodeMatrix& m) {
    const auto& X = m.cols[0];
    const auto& Y = m.cols[1];
    const auto& Z = m.cols[2];
    const float px = X[1] * Y[2] - X[2] * Y[1];
    const float py = X[2] * Y[0] - X[0] * Y[2];
    const float pz = X[0] * Y[1] - X[1] * Y[0];
    return (px * Z[0] + py * Z[1]) + pz * Z[2];
}

}  // namespace game::track
