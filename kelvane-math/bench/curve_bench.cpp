#include <benchmark/benchmark.h>

#include <vector>

#include "kelvane-math/curve/curve.hpp"

namespace {

using kelvane_math::curve::Curve;
using kelvane_math::curve::CurveKey;
namespace kind = kelvane_math::curve::kind;

// Sampling a 1,000-key curve at spread locations: the animation hot path.
void BM_CurveValueAt1000Keys(benchmark::State& state) {
    std::vector<CurveKey> keys;
    for (int i = 0; i < 1000; ++i) {
        kelvane_math::curve::CurveKeyKind k = kind::Linear{};
        if (i % 3 == 1) k = kind::Cubic{0.5f, -0.5f};
        if (i % 3 == 2) k = kind::Constant{};
        keys.push_back(CurveKey{{}, static_cast<float>(i), static_cast<float>(i % 17), k});
    }
    const Curve curve(std::move(keys));
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.value_at(x));
        x += 7.31f;
        if (x > 999.0f) x -= 999.0f;
    }
}
BENCHMARK(BM_CurveValueAt1000Keys);

}  // namespace
