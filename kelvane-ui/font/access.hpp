#pragma once
// Reaching a font behind its resource: the resource is locked for the call
// only, and a font that is not loaded (still loading, failed, or data of
// another kind) is simply absent. Callers never hold two fonts at once, so
// a font that names itself among its fallbacks cannot deadlock.

#include <optional>
#include <utility>

#include "kelvane-ui/font/font.hpp"

namespace kelvane_ui {

// Calls `f(Font&)` under the resource's lock when the resource holds a
// loaded font, and returns its result (never void); none otherwise.
template <class F>
auto with_font(const kelvane_resource::UntypedResource& resource, F&& f)
    -> std::optional<decltype(f(std::declval<Font&>()))> {
    auto guard = resource.lock();
    auto* font = dynamic_cast<Font*>(guard->state.data());
    if (font == nullptr) return std::nullopt;
    return f(*font);
}

}  // namespace kelvane_ui
