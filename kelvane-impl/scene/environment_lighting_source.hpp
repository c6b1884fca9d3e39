#pragma once
// Where a scene's environment light comes from: its sky box, or the flat
// ambient colour of its rendering options. Part of the scene's rendering
// options; the renderer and the light probes read it.
//
// Saved form: a region under the field's name holding the variant's number
// as a U32 "Id" (SkyBox 0, AmbientColor 1); another id is refused with
// "Unknown ID for type `EnvironmentLightingSource`: `2`" and the value stays.
// Debug text: the variant's name.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/graph/physics/stored_enum.hpp"

namespace kelvane_impl::scene {

enum class EnvironmentLightingSource : std::uint32_t {
    SkyBox = 0,
    AmbientColor = 1,
};

inline constexpr std::array<std::string_view, 2> environment_lighting_source_names{"SkyBox", "AmbientColor"};

inline std::string debug_text(const EnvironmentLightingSource& source) {
    const auto id = static_cast<std::uint32_t>(source);
    return id < environment_lighting_source_names.size() ? std::string(environment_lighting_source_names[id])
                                                         : std::to_string(id);
}

KELVANE_REFLECT_OPAQUE(
    EnvironmentLightingSource, "kelvane_impl::scene::EnvironmentLightingSource", "kelvane-impl",
    type_doc(" A set of options, that allows selecting the source of environment lighting for a scene. By "
             "default, it is set to [`EnvironmentLightingSource::SkyBox`]."))

}  // namespace kelvane_impl::scene

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_impl::scene::EnvironmentLightingSource> {
    static VisitResult visit(kelvane_impl::scene::EnvironmentLightingSource& value, std::string_view name,
                             Visitor& visitor) {
        return kelvane_impl::scene::graph::physics::visit_stored_enum(
            value, "EnvironmentLightingSource",
            static_cast<std::uint32_t>(kelvane_impl::scene::environment_lighting_source_names.size()), name,
            visitor);
    }
};

}  // namespace kelvane_core::visitor
