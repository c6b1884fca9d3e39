#pragma once
// The names of the renderer's geometry passes. Materials carry one shader
// pass per way the renderer draws geometry, and bundle collection, bundle
// drawing and every node kind that contributes render data find that pass by
// one of these names, so they share the very same interned strings.
//
// What callers may rely on:
// - Each name is interned on its first use, exactly once even when several
//   threads reach it together, and lives until the process ends; every use
//   hands out the same string (a clone shares its state), never new text.
// - `is_shadow_pass` compares bytes: case and blanks count.

#include <mutex>
#include <optional>
#include <string_view>

#include "kelvane-core/sstorage/immutable_string.hpp"

namespace kelvane_impl::renderer {

using kelvane_core::sstorage::ImmutableString;

// A process-wide pass name, interned when first asked for. Constant
// initialised, so it can be read from any static initialiser.
class PassName {
public:
    constexpr explicit PassName(std::string_view text) : text_(text) {}
    PassName(const PassName&) = delete;
    PassName& operator=(const PassName&) = delete;

    const ImmutableString& get() const {
        std::call_once(made_, [this] { value_.emplace(text_); });
        return *value_;
    }
    operator const ImmutableString&() const { return get(); }  // NOLINT: a name stands for its string

private:
    std::string_view text_;
    mutable std::once_flag made_;
    mutable std::optional<ImmutableString> value_;
};

inline const PassName GBUFFER_PASS_NAME{"GBuffer"};
inline const PassName SPOT_SHADOW_PASS_NAME{"SpotShadow"};
inline const PassName POINT_SHADOW_PASS_NAME{"PointShadow"};
inline const PassName DIRECTIONAL_SHADOW_PASS_NAME{"DirectionalShadow"};

// Whether the pass draws a shadow map (directional, spot or point): node
// kinds that cast no shadow leave such collections alone.
bool is_shadow_pass(std::string_view pass_name);

}  // namespace kelvane_impl::renderer
