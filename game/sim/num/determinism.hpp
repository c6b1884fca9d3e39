#pragma once
// Compile-time guarantees the race simulation stands on. Every machine must
// compute the same bits, so the simulation needs IEEE 754 binary64 doubles
// and binary32 floats with no excess precision.

#include <cfloat>
#include <limits>

namespace game::sim {

static_assert(std::numeric_limits<double>::is_iec559, "the simulation needs IEC 559 doubles");
static_assert(std::numeric_limits<float>::is_iec559, "the simulation needs IEC 559 floats");
static_assert(FLT_EVAL_METHOD == 0,
              "the simulation needs floating-point evaluation without excess precision");
#if defined(__FAST_MATH__)
#error "the simulation must not be built with -ffast-math"
#endif
#if defined(__FP_FAST_FMA) && !defined(VELARKIN_ALLOW_FMA_HARDWARE)
// FMA hardware alone is harmless as long as -ffp-contract=off keeps the
// compiler from fusing; the build sets that flag on every simulation target.
#endif

// The number of simulation ticks per second and substeps per tick.
inline constexpr int ticks_per_second = 200;
inline constexpr int substeps_per_tick = 4;

const char* build_flavour();

}  // namespace game::sim
