#include "kelvane-impl/resource/gltf/simplify.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

using kelvane_math::curve::CurveKey;

// Walking forward from each kept key, the first key whose value is more than
// `max_step` from the kept key's keeps the key just before it too (or itself,
// right after the kept key), and the walk goes on from there.
void keep_steps(std::span<const CurveKey> keys, std::vector<std::uint8_t>& keep, float max_step) {
    const std::size_t n = keys.size();
    std::size_t i = 1;
    while (i + 1 < n) {
        if (keep[i] != 0) {
            ++i;
            continue;
        }
        const std::size_t anchor = i - 1;  // kept: every key before i is settled
        for (std::size_t j = i;; ++j) {
            if (std::abs(keys[j].value - keys[anchor].value) > max_step) {
                const std::size_t m = std::max(i, j - 1);
                keep[m] = 1;
                i = m + 1;
                break;
            }
            if (keep[j] != 0) {
                i = j + 1;
                break;
            }
        }
    }
}

}  // namespace

std::vector<CurveKey> simplify_keys(std::span<const CurveKey> keys, float tolerance, float max_step) {
    const std::size_t n = keys.size();
    if (n == 0) return {};
    std::vector<std::uint8_t> keep(n, 0);
    keep.front() = 1;
    keep.back() = 1;
    find_points_in_span(
        keys, keep, tolerance, 0, n - 1, [](const CurveKey& k) { return k.location; },
        [](const CurveKey& k) { return k.value; });
    if (max_step != std::numeric_limits<float>::infinity() && n >= 3) keep_steps(keys, keep, max_step);

    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i] != 0) kept.push_back(i);
    }
    // Two nearly equal keys say no more than the first.
    if (kept.size() == 2 && std::abs(keys[kept[0]].value - keys[kept[1]].value) < tolerance) kept.pop_back();

    std::vector<CurveKey> out;
    out.reserve(kept.size());
    for (const std::size_t i : kept) out.push_back(keys[i]);
    return out;
}

}  // namespace kelvane_impl::resource::gltf
