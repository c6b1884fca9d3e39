#include "kelvane-impl/scene/scene/rendering_options.hpp"

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/scene/graph/physics/stored_enum.hpp"

namespace kelvane_impl::scene {

namespace kv = kelvane_core::visitor;

kv::VisitResult SceneRenderingOptions::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(render_target, "RenderTarget", visitor); !r) return r;
    if (auto r = kv::visit(clear_color, "ClearColor", visitor); !r) return r;
    if (auto r = graph::physics::visit_stored_enum(polygon_rasterization_mode, "PolygonFillMode", 3,
                                                   "PolygonRasterizationMode", visitor);
        !r)
        return r;
    if (auto r = kv::visit(ambient_lighting_color, "AmbientLightingColor", visitor); !r) return r;
    if (auto r = kv::visit(environment_lighting_source, "EnvironmentLightingSource", visitor); !r) return r;
    // Added over time: a file that stops early, or holds one of them in
    // another shape, keeps the current value of that field only.
    (void)kv::visit(environment_lighting_brightness, "EnvironmentLightingBrightness", visitor);
    (void)kv::visit(fog_color, "FogColor", visitor);
    (void)kv::visit(fog_density, "FogDensity", visitor);
    (void)kv::visit(fog_rate, "FogRate", visitor);
    (void)kv::visit(fog_ground, "FogGround", visitor);
    (void)kv::visit(fog_height, "FogHeight", visitor);
    (void)kv::visit(fog_air_color, "FogAirColor", visitor);
    (void)kv::visit(fog_air_rate, "FogAirRate", visitor);
    (void)kv::visit(fog_air_height, "FogAirHeight", visitor);
    (void)kv::visit(dof_strength, "DofStrength", visitor);
    (void)kv::visit(dof_start, "DofStart", visitor);
    return {};
}

}  // namespace kelvane_impl::scene
