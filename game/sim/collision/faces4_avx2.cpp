// The four-lane tests built with 256-bit vector instructions (and nothing
// more: no fused multiply-add): the tyre query's face test and the ray walk.
// Called only on processors that report them. This unit
// includes nothing that defines an inline function, so the linker can never
// pick its copy of code that every processor runs.

#include <immintrin.h>

#include "game/sim/collision/edge_search_lanes.hpp"
#include "game/sim/collision/faces4.hpp"
#include "game/sim/collision/faces4_lanes.hpp"
#include "game/sim/collision/ray_lanes.hpp"
#include "game/sim/collision/ray_records.hpp"

namespace game::sim::collision {

namespace {

struct Pack256 {
    using V = __m256d;
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static V load_float(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V set(double x) { return _mm256_set1_pd(x); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V neg(V a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    static V abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static V sqrt(V a) { return _mm256_sqrt_pd(a); }
    static V lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static V le(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    static V gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static V ge(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static V ne(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
    static V nlt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }
    static V ngt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NGT_UQ); }
    static V min(V a, V b) { return _mm256_min_pd(a, b); }
    static V max(V a, V b) { return _mm256_max_pd(a, b); }
    static V both(V a, V b) { return _mm256_and_pd(a, b); }
    static V either(V a, V b) { return _mm256_or_pd(a, b); }
    static V but_not(V m, V x) { return _mm256_andnot_pd(m, x); }
    static V select(V mask, V yes, V no) { return _mm256_blendv_pd(no, yes, mask); }
    static V flip(V a, V s) { return _mm256_xor_pd(a, _mm256_and_pd(s, _mm256_set1_pd(-0.0))); }
    static int bits(V mask) { return _mm256_movemask_pd(mask); }
};

}  // namespace

void faces4_avx2(const FaceTyre& tyre, const FaceLanes& lanes, FaceResults& out) {
    lanes::faces4<Pack256>(tyre, lanes, out);
}

void edges4_avx2(EdgeLanes& lanes) {
    lanes::edges4<Pack256>(lanes);
}

void ray4_avx2(const RayNode* nodes, const double* leaves, WideRay& ray) {
    lanes::ray4<Pack256>(nodes, leaves, ray);
}

}  // namespace game::sim::collision
