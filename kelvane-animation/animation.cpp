#include "kelvane-animation/animation.hpp"

#include <algorithm>
#include <cmath>

namespace kelvane_animation {

float wrap_time_position(float time, kelvane_core::range::Range<float> slice, bool looped) {
    const float start = slice.start;
    const float end = slice.end;
    if (!looped) return std::max(start, std::min(time, end));
    if (start <= time && time <= end) return time;
    if (start == 0.0f && end == 0.0f) return 0.0f;
    const float length = end - start;
    // A zero-length slice away from 0 has nowhere to wrap to but its start
    // (the division below would give a not-a-number).
    if (length == 0.0f) return start;
    float n = time - start;
    const float k = std::floor(std::abs(n / length));
    if (n >= length) {
        n -= k * length;
    } else if (n < 0.0f) {
        n += (k + 1.0f) * length;
    }
    return start + n;
}

}  // namespace kelvane_animation
