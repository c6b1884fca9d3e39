#pragma once
// Small helpers the surface-look passes share.

#include <cstdint>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "game/sim/num/vec3.hpp"
#include "kelvane-resource/untyped.hpp"

namespace client::scene::surface_look::helpers {

inline glm::vec3 narrowed(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

// Shared resources are keyed by identity, not content.
inline std::uint64_t identity_of(const kelvane_resource::UntypedResource& resource) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(resource.identity()));
}

}  // namespace client::scene::surface_look::helpers
