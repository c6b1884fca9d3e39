#include "kelvane-impl/resource/fbx/scene/light.hpp"

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::resource::fbx::scene {

namespace {
constexpr float radians_per_degree = 0.017453292f;
}

TextResult<FbxLight> FbxLight::read(Handle<FbxNode> object, const FbxNodeContainer& nodes) {
    FbxLight out;
    auto properties = nodes.get_by_name(object, "Properties70");
    if (!properties) return std::unexpected(std::move(properties.error()));
    for (Handle<FbxNode> child : (*properties)->children) {
        const FbxNode& property = nodes.get(child);
        auto name = string_at(property, 0);
        if (!name) return std::unexpected(std::move(name.error()));
        if (*name == "Color") {
            auto color = color_at(property, 4);
            if (!color) return std::unexpected(std::move(color.error()));
            out.color = *color;
        } else if (*name == "HotSpot") {
            auto degrees = f64_at(property, 4);
            if (!degrees) return std::unexpected(std::move(degrees.error()));
            out.hotspot_cone_angle = static_cast<float>(*degrees) * radians_per_degree;
        } else if (*name == "Cone angle") {
            // Against the hot spot known at this point of the file.
            auto degrees = f64_at(property, 4);
            if (!degrees) return std::unexpected(std::move(degrees.error()));
            out.falloff_cone_angle_delta =
                static_cast<float>(*degrees) * radians_per_degree - out.hotspot_cone_angle;
        } else if (*name == "LightType") {
            auto type = i32_at(property, 4);
            if (!type) return std::unexpected(std::move(type.error()));
            if (*type >= 0 && *type <= 4) {
                out.light_type = static_cast<std::uint8_t>(*type);
            } else {
                kelvane_core::log::Log::writeln(
                    kelvane_core::log::MessageKind::Warning,
                    fmt::format("FBX: Unknown light type {}, fallback to Point!", *type));
                out.light_type = 0;
            }
        } else if (*name == "DecayStart") {
            auto radius = f64_at(property, 4);
            if (!radius) return std::unexpected(std::move(radius.error()));
            out.radius = static_cast<float>(*radius);
        }
    }
    return out;
}

}  // namespace kelvane_impl::resource::fbx::scene
