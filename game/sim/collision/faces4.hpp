#pragma once
// The face test of the tyre query on four triangles at once. Two forms exist:
// one with 256-bit vector instructions for processors that have them, and
// one with two-lane instructions that every x86-64 processor has. Both run,
// lane by lane, exactly the operations of the one-triangle test in the same
// order, each rounded on its own, so they give the same bits and the choice
// never changes a race.
//
// This header is also read by the translation unit built for 256-bit
// instructions, so it holds only plain data and declarations: an inline
// function compiled there could be picked by the linker for every caller and
// run on a processor without those instructions.

namespace game::sim::collision {

// The tyre, the same for every group of one query.
struct FaceTyre {
    double center[3];
    double axis[3];
    double side[3];  // normals are turned to face this point
    double radius;
    double half_width;
    double bound;  // sqrt(R² + W²) + rounding + margin
    double reach;  // rounding + margin
};

// Four triangles, component by component: a[0][lane] is corner a's x.
struct FaceLanes {
    double a[3][4];
    double b[3][4];
    double c[3][4];
    double n[3][4];  // stored normals
};

struct FaceResults {
    double touch[3][4];   // the touch point on the face's plane
    double normal[3][4];  // the normal turned towards the side point
    double at[4];         // the core's deepest point's height above the face
    int near[4];          // 1 when the face is near enough to touch
    int inside[4];        // 1 when the touch point lies inside the face
};

void faces4_avx2(const FaceTyre& tyre, const FaceLanes& lanes, FaceResults& out);
void faces4_two_lane(const FaceTyre& tyre, const FaceLanes& lanes, FaceResults& out);

// Four golden-section searches of the tyre query's edge phase, one edge a
// lane: each lane narrows [lo, hi] along its edge from e0 in direction dir,
// with exactly the operations and branches of the one-edge search.
struct EdgeLanes {
    double center[3];  // the tyre's core
    double axis[3];
    double radius;
    double half_width;
    double dir[3][4];
    double e0[3][4];
    double lo[4];  // in: the stretch to search; out: where the search ended
    double hi[4];
    double golden;  // the section ratio, 0.618…
    int steps;
    int ordered;  // out: one bit a lane, set while its squared lengths were all ≥ 0
};

void edges4_avx2(EdgeLanes& lanes);
void edges4_two_lane(EdgeLanes& lanes);

enum class LaneForm { Avx2, TwoLane };

// The form queries use: 256-bit when the processor has them (tested once
// per process), unless the two-lane form is forced.
LaneForm lane_form();

// Makes every query of the process use the two-lane form, or lets the
// processor decide again; for comparing the forms on one machine.
void force_two_lane_form(bool forced);

}  // namespace game::sim::collision
