#pragma once
// The data of a locked resource when it is usable by a draw: loaded and of
// the expected type. Still loading, failed, unloaded or of another type all
// read as null, which the drawing code treats as "skip this bundle".

#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::renderer::bundle {

template <class T>
const T* loaded_data(const kelvane_resource::SharedHeader::MutexGuard& guard) {
    const auto* ok = std::get_if<kelvane_resource::ResourceState::Ok>(&guard->state.value());
    return ok != nullptr ? dynamic_cast<const T*>(ok->data.get()) : nullptr;
}

}  // namespace kelvane_impl::renderer::bundle
