#pragma once
// Surface data borrowed under its resource's lock, only when it is loaded:
// every mesh path skips data still loading, failed or of another type
// instead of stopping on it.

#include <optional>

#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::scene::mesh {

struct LockedSurfaceData {
    kelvane_resource::SharedHeader::MutexGuard guard;
    surface::SurfaceData& data;
};

// The engine's time-limited lock on the header; none (and no lock kept)
// unless the resource holds loaded surface data.
inline std::optional<LockedSurfaceData> lock_loaded(const surface::SurfaceResource& resource) {
    auto guard = resource.untyped.lock();
    if (!guard->state.is_ok()) return std::nullopt;
    auto* data = dynamic_cast<surface::SurfaceData*>(guard->state.data());
    if (data == nullptr) return std::nullopt;
    return LockedSurfaceData{std::move(guard), *data};
}

}  // namespace kelvane_impl::scene::mesh
