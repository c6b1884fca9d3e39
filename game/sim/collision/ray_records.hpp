#pragma once
// The records a ray cast walks, and the two forms of the walk. The world's
// binary tree is collapsed into nodes of up to eight children, three of its
// levels in one, each record holding its children's boxes side by side so
// that one visit tests them four at a time, a lane each, and a cast takes a
// third as many steps down as the tree has levels; a leaf's triangles are
// laid out the same way, so that its up to four triangles are tested
// together too. The records'
// boxes are single precision, rounded outwards, which halves what a cast
// reads; a leaf keeps its exact box, tested before its triangles, and takes
// only the room its triangles need.
//
// This header is also read by the translation unit built for 256-bit
// instructions, so it holds only plain data and declarations: an inline
// function compiled there could be picked by the linker for every caller and
// run on a processor without those instructions.

#include <cstddef>
#include <cstdint>

namespace game::sim::collision {

// Lanes tested together (four numbers of double precision), and the children
// of a record: two groups of four.
inline constexpr int wide_lanes = 4;
inline constexpr int record_lanes = 8;

struct alignas(64) RayNode {
    // box[axis][0][lane] is child `lane`'s minimum on that axis (x, y, z),
    // box[axis][1][lane] its maximum, each rounded outwards to the nearest
    // single-precision number: the box holds the child's own box, so a ray
    // that meets the child meets it. Tested in double precision.
    float box[3][2][record_lanes];
    // An interior child: the index of its own record. A leaf: ray_leaf, where
    // its data start in the leaf list (in pairs of numbers) shifted up by
    // three, and its count of triangles.
    std::uint32_t child[record_lanes];
    // Bit k set when lane k holds a child; the children fill lanes from 0, in
    // the tree's own left-to-right order.
    std::uint32_t lanes;
};

inline constexpr std::uint32_t ray_leaf = 0x80000000u;

// One leaf of c triangles (1 to 4) in the list of leaves, starting at an
// even index. First what every visit reads, c numbers each: the x, y and z
// of every triangle's first corner, of the edge from it to the second and of
// the edge to the third, in the leaf's order. Then what only a hit reads: the
// triangles' normals (c numbers each for x, y and z); the triangles as four
// 32-bit numbers in the room of two, each its index in the world (the low 24
// bits) and its surface (the high 8); and the leaf's own box (x minimum, x
// maximum, y minimum, y maximum, z minimum, z maximum), which decides whether
// the hits found among its triangles count. A cast reads what it answers
// from the leaf it already holds rather than from the world's triangle list.
// A lane beyond the count reads whatever follows and is never taken; the
// list ends with room for the widest such read.
inline constexpr std::size_t leaf_corners = 0;
inline constexpr std::size_t leaf_normals(std::size_t count) {
    return leaf_corners + 9 * count;
}
inline constexpr std::size_t leaf_triangles(std::size_t count) {
    return leaf_normals(count) + 3 * count;
}
inline constexpr std::size_t leaf_box(std::size_t count) {
    return leaf_triangles(count) + 2;
}
inline constexpr std::size_t leaf_size(std::size_t count) {
    return leaf_box(count) + 6;
}
inline constexpr std::uint32_t leaf_index_bits = 24;

// A walk holds at most seven pending children for every record on its path,
// and a path holds at most a record for each interior node of the tree on
// it; records are made only for trees shallow enough (63 interior nodes on a
// path at most) that this many always do.
inline constexpr std::size_t wide_stack_size = 448;

// One ray through the records. In: the ray, 1 / direction on the axes it
// does not run parallel to (bit 0 of `parallel` x, bit 1 y, bit 2 z), and the
// nearest distance still sought. Out: the nearest hit, if `found`, its
// triangle, and where its leaf holds it.
struct WideRay {
    double origin[3];
    double direction[3];
    double inverse[3];
    int parallel = 0;
    double best = 0.0;
    std::uint32_t triangle = 0;
    bool found = false;
    const double* leaf = nullptr;  // the hit's leaf, of `count` triangles, and its lane there
    std::uint32_t count = 0;
    std::uint32_t lane = 0;
};

// The walk from the root's record, in the two lane forms; both give the same
// bits.
void ray4_avx2(const RayNode* nodes, const double* leaves, WideRay& ray);
void ray4_two_lane(const RayNode* nodes, const double* leaves, WideRay& ray);

// Stops the program: the traversal stack is full.
[[noreturn]] void traversal_stack_overflow();

}  // namespace game::sim::collision
