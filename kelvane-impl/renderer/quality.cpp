#include "kelvane-impl/renderer/quality.hpp"

#include <algorithm>

namespace kelvane_impl::renderer {

float shadow_strength(float distance, float shadows_distance, float fade_range) {
    if (distance >= shadows_distance) return 0.0f;
    const float full_until = std::max(shadows_distance - fade_range, 0.0f);
    if (distance <= full_until) return 1.0f;
    // Here full_until < distance < D. Dividing by the fade's true length
    // (not the range asked for) keeps the fall linear down to 0 at D also when
    // the range is longer than the whole distance.
    return 1.0f - (distance - full_until) / (shadows_distance - full_until);
}

}  // namespace kelvane_impl::renderer
