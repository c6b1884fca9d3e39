#include "kelvane-impl/renderer/shaders/container.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "kelvane-impl/renderer/shaders/texts.hpp"
#include "kelvane-material/shader/shader.hpp"
#include "kelvane-material/shader/standard/texts.hpp"

namespace kelvane_impl::renderer::shaders {

using kelvane_graphics::FrameworkError;

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string widget_text() {
    const std::string_view text = kelvane_material::shader::standard_texts::widget();
    if (!common::is_utf8(text)) common::panic("The built-in widget shader text is not UTF-8.");
    return std::string(text);
}

struct Entry {
    RenderPassContainer ShadersContainer::*member;
    std::string (*text)();
};

template <std::string_view (*Text)()>
std::string text_of() {
    return std::string(Text());
}

namespace t = texts;

// In the order of `ShadersContainer::names`.
constexpr std::array<Entry, built_in_shader_count> entries{{
    {&ShadersContainer::decal, text_of<t::decal_shader>},
    {&ShadersContainer::spot_light, text_of<t::deferred_spot_light_shader>},
    {&ShadersContainer::point_light, text_of<t::deferred_point_light_shader>},
    {&ShadersContainer::directional_light, text_of<t::deferred_directional_light_shader>},
    {&ShadersContainer::ambient_light, text_of<t::ambient_light_shader>},
    {&ShadersContainer::volume_marker_lighting, text_of<t::volume_marker_lighting_shader>},
    {&ShadersContainer::pixel_counter, text_of<t::pixel_counter_shader>},
    {&ShadersContainer::debug, text_of<t::debug_shader>},
    {&ShadersContainer::fxaa, text_of<t::fxaa_shader>},
    {&ShadersContainer::fxaa_high, text_of<t::fxaa_high_shader>},
    {&ShadersContainer::fog, fog_shader},
    {&ShadersContainer::capture_distance, text_of<t::capture_distance_shader>},
    {&ShadersContainer::depth_of_field, text_of<t::depth_of_field_shader>},
    {&ShadersContainer::crt, text_of<t::crt_shader>},
    {&ShadersContainer::spot_volumetric, text_of<t::spot_volumetric_shader>},
    {&ShadersContainer::point_volumetric, text_of<t::point_volumetric_shader>},
    {&ShadersContainer::volume_marker_volume, text_of<t::volume_marker_volume_shader>},
    {&ShadersContainer::visibility_optimizer, text_of<t::visibility_optimizer_shader>},
    {&ShadersContainer::ssao, text_of<t::ssao_shader>},
    {&ShadersContainer::visibility, text_of<t::visibility_shader>},
    {&ShadersContainer::blit, text_of<t::blit_shader>},
    {&ShadersContainer::hdr_adaptation, text_of<t::hdr_adaptation_shader>},
    {&ShadersContainer::hdr_luminance, text_of<t::hdr_luminance_shader>},
    {&ShadersContainer::hdr_downscale, text_of<t::hdr_downscale_shader>},
    {&ShadersContainer::hdr_map, text_of<t::hdr_map_shader>},
    {&ShadersContainer::bloom, text_of<t::bloom_shader>},
    {&ShadersContainer::sky_box, text_of<t::sky_box_shader>},
    {&ShadersContainer::gaussian_blur, text_of<t::gaussian_blur_shader>},
    {&ShadersContainer::blur, text_of<t::blur_shader>},
    {&ShadersContainer::widget, widget_text},
    {&ShadersContainer::reflection_cube_map_prefilter, text_of<t::reflection_cube_map_prefilter_shader>},
    {&ShadersContainer::irradiance, text_of<t::irradiance_shader>},
}};

// A definition with switches fixed: each defined in front of every fragment
// stage, whose lines move down by as many.
GpuResult<RenderPassContainer> case_program(GraphicsServer& server,
                                            const kelvane_material::shader::ShaderDefinition& plain,
                                            std::span<const std::pair<std::string_view, bool>> switches) {
    std::string defines;
    for (const auto& [name, on] : switches)
        defines += fmt::format("#define {} {}\n", name, on ? "true" : "false");
    kelvane_material::shader::ShaderDefinition definition = plain;
    for (auto& pass : definition.passes) {
        pass.fragment_shader.code.insert(0, defines);
        pass.fragment_shader_line -= static_cast<std::int64_t>(switches.size());
    }
    return RenderPassContainer::create(server, definition);
}

GpuResult<kelvane_material::shader::ShaderDefinition> definition_of(const std::string& text) {
    const auto read = kelvane_material::shader::Shader::from_string_bytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!read) return std::unexpected(FrameworkError::custom(read.error().display()));
    return read->definition;
}

// The definition's own program, then the ambient pass's sixteen cases.
GpuResult<void> make_ambient_light(GraphicsServer& server, ShadersContainer& shaders,
                                   const std::string& text) {
    const auto definition = definition_of(text);
    if (!definition) return std::unexpected(definition.error());
    auto plain = RenderPassContainer::create(server, *definition);
    if (!plain) return std::unexpected(std::move(plain.error()));
    shaders.ambient_light = std::move(*plain);
    for (const bool hdri_probes : {false, true}) {
        for (const bool mirrored : {false, true}) {
            for (const bool skybox_lighting : {false, true}) {
                for (const bool sun_shadows : {false, true}) {
                    const std::array<std::pair<std::string_view, bool>, 4> switches{
                        {{"AMBIENT_MIRRORED", mirrored},
                         {"AMBIENT_SKYBOX_LIGHTING", skybox_lighting},
                         {"AMBIENT_SUN_SHADOWS", sun_shadows},
                         {"AMBIENT_HDRI_PROBES", hdri_probes}}};
                    auto compiled = case_program(server, *definition, switches);
                    if (!compiled) return std::unexpected(std::move(compiled.error()));
                    shaders.ambient_light_cases[ShadersContainer::ambient_case(
                        mirrored, skybox_lighting, sun_shadows, hdri_probes)] = std::move(*compiled);
                }
            }
        }
    }
    return {};
}

// The definition's own program, then the sun's four cases.
GpuResult<void> make_directional_light(GraphicsServer& server, ShadersContainer& shaders,
                                       const std::string& text) {
    const auto definition = definition_of(text);
    if (!definition) return std::unexpected(definition.error());
    auto plain = RenderPassContainer::create(server, *definition);
    if (!plain) return std::unexpected(std::move(plain.error()));
    shaders.directional_light = std::move(*plain);
    for (const bool shadows : {false, true}) {
        for (const bool soft : {false, true}) {
            const std::array<std::pair<std::string_view, bool>, 2> switches{
                {{"SUN_SHADOWS", shadows}, {"SUN_SOFT_SHADOWS", soft}}};
            auto compiled = case_program(server, *definition, switches);
            if (!compiled) return std::unexpected(std::move(compiled.error()));
            shaders.directional_light_cases[ShadersContainer::directional_case(shadows, soft)] =
                std::move(*compiled);
        }
    }
    return {};
}

}  // namespace

const std::array<std::string_view, built_in_shader_count> ShadersContainer::names{
    "Decal",
    "DeferredSpotLight",
    "DeferredPointLight",
    "DeferredDirectionalLight",
    "AmbientLight",
    "VolumeMarkerLighting",
    "PixelCounter",
    "Debug",
    "FXAA",
    "FXAAHigh",
    "Fog",
    "CaptureDistance",
    "DepthOfField",
    "CRT",
    "SpotVolumetric",
    "PointVolumetric",
    "VolumeMarkerVolume",
    "VisibilityOptimizer",
    "SSAO",
    "Visibility",
    "Blit",
    "HdrAdaptation",
    "HdrLuminance",
    "HdrDownscale",
    "HdrMap",
    "Bloom",
    "SkyBox",
    "GaussianBlur",
    "Blur",
    "Widget",
    "ReflectionCubeMapPrefilter",
    "IrradianceShader",
};

GpuResult<ShadersContainer> ShadersContainer::create(GraphicsServer& server) {
    ShadersContainer shaders;
    for (const Entry& entry : entries) {
        if (entry.member == &ShadersContainer::ambient_light) {
            if (auto made = make_ambient_light(server, shaders, entry.text()); !made)
                return std::unexpected(std::move(made.error()));
            continue;
        }
        if (entry.member == &ShadersContainer::directional_light) {
            if (auto made = make_directional_light(server, shaders, entry.text()); !made)
                return std::unexpected(std::move(made.error()));
            continue;
        }
        auto compiled = RenderPassContainer::from_str(server, entry.text());
        if (!compiled) return std::unexpected(std::move(compiled.error()));
        shaders.*entry.member = std::move(*compiled);
    }
    return shaders;
}

std::array<const RenderPassContainer*, built_in_shader_count> ShadersContainer::all() const {
    std::array<const RenderPassContainer*, built_in_shader_count> out{};
    for (std::size_t i = 0; i < entries.size(); ++i) out[i] = &(this->*entries[i].member);
    return out;
}

std::string fog_shader() {
    std::string text(texts::fog_shader());
    replace_all(text, "#include \"fog_properties.ron\"", texts::fog_properties_ron());
    replace_all(text, "#include \"fog.glsl\"", texts::fog_glsl());
    return text;
}

}  // namespace kelvane_impl::renderer::shaders
