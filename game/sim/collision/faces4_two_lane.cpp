// The four-lane tests (the tyre query's face test and the ray walk) with
// two-lane instructions, which every x86-64 processor has: each group is two
// pairs of lanes.

#include <emmintrin.h>

#include "game/sim/collision/edge_search_lanes.hpp"
#include "game/sim/collision/faces4.hpp"
#include "game/sim/collision/faces4_lanes.hpp"
#include "game/sim/collision/ray_lanes.hpp"
#include "game/sim/collision/ray_records.hpp"

namespace game::sim::collision {

namespace {

struct LanePair {
    __m128d lo;  // lanes 0 and 1
    __m128d hi;  // lanes 2 and 3
};

template <class F>
LanePair each(LanePair a, LanePair b, F f) {
    return {f(a.lo, b.lo), f(a.hi, b.hi)};
}

struct Pack128 {
    using V = LanePair;
    static V load(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
    static V load_float(const float* p) {
        const __m128 f = _mm_loadu_ps(p);
        return {_mm_cvtps_pd(f), _mm_cvtps_pd(_mm_movehl_ps(f, f))};
    }
    static void store(double* p, V v) {
        _mm_storeu_pd(p, v.lo);
        _mm_storeu_pd(p + 2, v.hi);
    }
    static V set(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
    static V add(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_add_pd(x, y); });
    }
    static V sub(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_sub_pd(x, y); });
    }
    static V mul(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_mul_pd(x, y); });
    }
    static V div(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_div_pd(x, y); });
    }
    static V neg(V a) {
        return each(a, set(-0.0), [](__m128d x, __m128d m) { return _mm_xor_pd(x, m); });
    }
    static V abs(V a) {
        return each(set(-0.0), a, [](__m128d m, __m128d x) { return _mm_andnot_pd(m, x); });
    }
    static V sqrt(V a) { return {_mm_sqrt_pd(a.lo), _mm_sqrt_pd(a.hi)}; }
    static V lt(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_cmplt_pd(x, y); });
    }
    static V le(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_cmple_pd(x, y); });
    }
    static V gt(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_cmpgt_pd(x, y); });
    }
    static V ge(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_cmpge_pd(x, y); });
    }
    static V ne(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_cmpneq_pd(x, y); });
    }
    static V nlt(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_cmpnlt_pd(x, y); });
    }
    static V ngt(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_cmpngt_pd(x, y); });
    }
    static V min(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_min_pd(x, y); });
    }
    static V max(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_max_pd(x, y); });
    }
    static V both(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_and_pd(x, y); });
    }
    static V either(V a, V b) {
        return each(a, b, [](__m128d x, __m128d y) { return _mm_or_pd(x, y); });
    }
    static V but_not(V m, V x) {
        return each(m, x, [](__m128d p, __m128d q) { return _mm_andnot_pd(p, q); });
    }
    static V select(V mask, V yes, V no) {
        const auto pick = [](__m128d m, __m128d y, __m128d n) {
            return _mm_or_pd(_mm_and_pd(m, y), _mm_andnot_pd(m, n));
        };
        return {pick(mask.lo, yes.lo, no.lo), pick(mask.hi, yes.hi, no.hi)};
    }
    static V flip(V a, V s) {
        return each(a, s,
                    [](__m128d x, __m128d y) { return _mm_xor_pd(x, _mm_and_pd(y, _mm_set1_pd(-0.0))); });
    }
    static int bits(V mask) { return _mm_movemask_pd(mask.lo) | (_mm_movemask_pd(mask.hi) << 2); }
};

}  // namespace

void faces4_two_lane(const FaceTyre& tyre, const FaceLanes& lanes, FaceResults& out) {
    lanes::faces4<Pack128>(tyre, lanes, out);
}

void edges4_two_lane(EdgeLanes& lanes) {
    lanes::edges4<Pack128>(lanes);
}

void ray4_two_lane(const RayNode* nodes, const double* leaves, WideRay& ray) {
    lanes::ray4<Pack128>(nodes, leaves, ray);
}

}  // namespace game::sim::collision
