// The renderer's 32 built-in shaders: compiled on a real GL context in their
// order, and every container held against one table of what each shader
// declares (textures with their sampler kinds and fallbacks, the property
// group with its defaults and array lengths, bindings, passes and their draw
// state); the fog text assembled from its two pieces; the compile order and
// a failing text seen through the recording server.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <ranges>
#include <string>
#include <vector>

#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics/gpu_program/shader_property_text.hpp"
#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/shaders/container.hpp"

namespace kelvane_impl::renderer::shaders {
namespace {

namespace kg = kelvane_graphics;
namespace gp = kelvane_graphics::gpu_program;
namespace glt = kelvane_graphics_gl::testing;
using kelvane_core::sstorage::ImmutableString;
using kg::BlendFactor;
using kg::CompareFunc;
using kg::StencilAction;

// "name Kind", then " max N" for arrays and the default when it is not the
// kind's zero: the form the table below is written in.
std::string describe(const gp::ShaderProperty& property) {
    std::string out = std::string(property.name.text());
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, gp::property_kind::Float>) {
                out += " Float";
                if (kind.value != 0.0f) out += fmt::format(" {}", kind.value);
            } else if constexpr (std::is_same_v<K, gp::property_kind::Vector3>) {
                out += " Vector3";
                if (kind.value != glm::vec3(0.0f))
                    out += fmt::format(" ({}, {}, {})", kind.value.x, kind.value.y, kind.value.z);
            } else if constexpr (requires { kind.max_len; }) {
                out += fmt::format(" {} max {}", gp::shader_property_kind_names[property.kind.index()],
                                   kind.max_len);
                if (!kind.value.empty()) out += " with values";
            } else {
                out += fmt::format(" {}", gp::shader_property_kind_names[property.kind.index()]);
                if (!(kind == K{})) out += " with a value";
            }
        },
        property.kind);
    return out;
}

struct Texture {
    const char* name;
    gp::SamplerKind kind = gp::SamplerKind::Sampler2D;
    gp::SamplerFallback fallback = gp::SamplerFallback::White;
};

struct Pass {
    const char* name;
    kg::DrawParameters state;
};

struct Expected {
    const char* shader;
    std::vector<Texture> textures;  // at bindings 0, 1, ...
    std::string properties;         // of the group "properties", binding 0
    std::vector<Pass> passes;
};

constexpr auto cube = gp::SamplerKind::SamplerCube;
constexpr auto uint2d = gp::SamplerKind::USampler2D;
constexpr auto d2 = gp::SamplerKind::Sampler2D;
constexpr auto black = gp::SamplerFallback::Black;

// The draw state of a pass: no culling, no depth write, no depth test, no
// stencil test, stencil keep/keep/keep with all bits writable, no blending,
// all colour channels, unless the arguments say otherwise.
struct State {
    const char* mask = "RGBA";
    bool depth_write = false;
    std::optional<CompareFunc> depth_test = std::nullopt;
    std::optional<kg::StencilFunc> stencil = std::nullopt;
    StencilAction fail = StencilAction::Keep, zfail = StencilAction::Keep, zpass = StencilAction::Keep;
    std::optional<std::array<BlendFactor, 4>> blend = std::nullopt;
    std::optional<kg::CullFace> cull = std::nullopt;

    operator kg::DrawParameters() const {  // NOLINT: written as a table entry
        kg::DrawParameters p;
        const std::string m(mask);
        p.color_write = kg::ColorMask{m.find('R') != std::string::npos, m.find('G') != std::string::npos,
                                      m.find('B') != std::string::npos, m.find('A') != std::string::npos};
        p.cull_face = cull;
        p.depth_write = depth_write;
        p.depth_test = depth_test;
        p.stencil_test = stencil;
        p.stencil_op = kg::StencilOp{fail, zfail, zpass, 0xFFFF'FFFFu};
        if (blend) {
            p.blend = kg::BlendParameters{kg::BlendFunc{(*blend)[0], (*blend)[1], (*blend)[2], (*blend)[3]},
                                          kg::BlendEquation{kg::BlendMode::Add, kg::BlendMode::Add}};
        }
        p.scissor_box.reset();
        return p;
    }
};

constexpr std::array add{BlendFactor::One, BlendFactor::One, BlendFactor::One, BlendFactor::One};
constexpr std::array over{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::SrcAlpha,
                          BlendFactor::OneMinusSrcAlpha};
const kg::DrawParameters plain = State{};
const std::string wvp = "worldViewProjection Matrix4";

std::vector<Expected> expected_shaders() {
    const std::vector<Texture> gbuffer = {
        {"depthTexture"}, {"colorTexture"}, {"normalTexture"}, {"materialTexture"}};
    auto with = [](std::vector<Texture> a, std::vector<Texture> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const kg::DrawParameters light_add = State{.zpass = StencilAction::Zero, .blend = add};
    const kg::DrawParameters volumetric =
        State{.stencil = kg::StencilFunc{CompareFunc::Equal, 255, 0xFFFF'FFFFu},
              .zpass = StencilAction::Zero,
              .blend = add};
    return {
        {"Decal",
         {{"sceneDepth"}, {"diffuseTexture"}, {"normalTexture"}, {"decalMask", uint2d}},
         wvp + "; invViewProj Matrix4; invWorldDecal Matrix4; resolution Vector2; color Vector4; layerIndex "
               "UInt",
         {{"Primary", State{.blend = over}}}},
        {"DeferredSpotLight",
         with(gbuffer, {{"spotShadowTexture"}, {"cookieTexture"}}),
         wvp + "; lightViewProjMatrix Matrix4; invViewProj Matrix4; lightPos Vector3; lightColor Vector4; "
               "cameraPosition Vector3; lightDirection Vector3; lightRadius Float; halfHotspotConeAngleCos "
               "Float; "
               "halfConeAngleCos Float; shadowMapInvSize Float; shadowBias Float; lightIntensity Float; "
               "lightSpecular Float; shadowAlpha Float; cookieEnabled Bool; shadowsEnabled Bool; softShadows "
               "Bool",
         {{"Primary", light_add}}},
        {"DeferredPointLight",
         with(gbuffer, {{"pointShadowTexture", cube}}),
         "occluderBoxes Matrix4Array max 6; occluderCylinders Matrix4Array max 6; occluderBoxCount Int; "
         "occluderCylinderCount Int; " +
             wvp +
             "; invViewProj Matrix4; lightColor Vector4; lightPos Vector3; cameraPosition Vector3; "
             "lightRadius "
             "Float; shadowBias Float; lightIntensity Float; lightSpecular Float; lightRelief Float; "
             "shadowAlpha "
             "Float; softShadows Bool; shadowsEnabled Bool",
         {{"Primary", light_add}}},
        {"DeferredDirectionalLight",
         with(gbuffer, {{"shadowCascade0"}, {"shadowCascade1"}, {"shadowCascade2"}}),
         wvp + "; viewMatrix Matrix4; invViewProj Matrix4; lightViewProjMatrices Matrix4Array max 3; "
               "lightColor "
               "Vector4; lightDirection Vector3; cameraPosition Vector3; lightIntensity Float; "
               "shadowsEnabled Bool; "
               "shadowBias Float; softShadows Bool; cascadeDistances FloatArray max 3; penumbraRadius Float; "
               "cascadeTexelSizes FloatArray max 3",
         {{"Primary", State{.depth_test = CompareFunc::Greater, .blend = add}}}},
        {"AmbientLight",
         {{"diffuseTexture"},
          {"aoSampler"},
          {"bakedLightingTexture"},
          {"depthTexture"},
          {"normalTexture"},
          {"materialTexture"},
          {"prefilteredSpecularMap0", cube},
          {"irradianceMap0", cube},
          {"brdfLUT"},
          {"prefilteredSpecularMap1", cube},
          {"irradianceMap1", cube},
          {"mirrorMap0", cube},
          {"mirrorMap1", cube},
          {"shadowCascade0"},
          {"shadowCascade1"},
          {"shadowCascade2"}},
         wvp + "; ambientColor Vector4; cameraPosition Vector3; invViewProj Matrix4; skyboxLighting Bool; "
               "environmentLightingBrightness Float; probeBlend Float; mirrored Bool; mirrorBlend Float; "
               "mirrorCentre0 Vector3; mirrorCentre1 Vector3; captureDistanceScale Float; probeBoxMin0 "
               "Vector3; "
               "probeBoxMax0 Vector3; probeBoxCenter0 Vector3; probeParallaxEnabled0 Float; probeBoxMin1 "
               "Vector3; "
               "probeBoxMax1 Vector3; probeBoxCenter1 Vector3; probeParallaxEnabled1 Float; sunShadows Bool; "
               "viewMatrix Matrix4; lightViewProjMatrices Matrix4Array max 3; cascadeDistances FloatArray "
               "max 3; "
               "shadowBias Float; sunDirection Vector3; reflectionShade Float",
         {{"Primary", State{.depth_test = CompareFunc::Greater, .blend = over}}}},
        {"VolumeMarkerLighting", {}, wvp, {{"Primary", kg::DrawParameters{}}}},
        {"PixelCounter",
         {},
         wvp,
         {{"Primary",
           State{.mask = "", .stencil = kg::StencilFunc{CompareFunc::NotEqual, 0, 0xFFFF'FFFFu}}}}},
        {"Debug", {}, wvp, {{"Primary", State{.depth_test = CompareFunc::LessOrEqual}}}},
        {"FXAA", {{"screenTexture"}}, wvp + "; inverseScreenSize Vector2", {{"Primary", plain}}},
        {"FXAAHigh", {{"screenTexture"}}, wvp + "; inverseScreenSize Vector2", {{"Primary", plain}}},
        {"Fog",
         {{"depthTexture"}, {"ambientTexture", d2, black}, {"materialTexture"}},
         wvp +
             "; invViewProj Matrix4; cameraPosition Vector3; fogColor Vector3 (0.57, 0.69, 0.85); fogDensity "
             "Float; fogRate Float; fogGround Float; fogHeight Float 40; fogAirColor Vector3 (0.553, 0.716, "
             "0.879); fogAirRate Float; fogAirHeight Float 1500",
         {{"Primary", State{.mask = "RGB",
                            .blend = std::array{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha,
                                                BlendFactor::Zero, BlendFactor::One}}}}},
        {"CaptureDistance",
         {{"depthTexture"}},
         wvp + "; invViewProj Matrix4; cameraPosition Vector3; distanceScale Float",
         {{"Primary", State{.mask = "A"}}}},
        {"DepthOfField",
         {{"sceneSharp", d2, black}, {"sceneBlurred", d2, black}, {"depthTexture"}},
         wvp + "; invViewProj Matrix4; sourceTexel Vector2; maxCoc Float; dofStart Float",
         {{"Downsample", State{.mask = "RGB"}},
          {"Blur", State{.mask = "RGB"}},
          {"Composite", State{.mask = "RGB"}}}},
        {"CRT",
         {{"screenTexture"}},
         wvp + "; crt Vector4; crtShape Vector4; crtLight Vector4; crtExtra Vector4",
         {{"Primary", plain}}},
        {"SpotVolumetric",
         {{"depthSampler"}},
         wvp + "; invProj Matrix4; lightPosition Vector3; lightDirection Vector3; lightColor Vector3; "
               "scatterFactor Vector3; intensity Float; coneAngleCos Float",
         {{"Primary", volumetric}}},
        {"PointVolumetric",
         {{"depthSampler"}},
         wvp +
             "; invProj Matrix4; lightPosition Vector3; lightColor Vector3; scatterFactor Vector3; intensity "
             "Float; lightRadius Float",
         {{"Primary", volumetric}}},
        {"VolumeMarkerVolume",
         {},
         wvp,
         {{"Primary", State{.mask = "",
                            .depth_test = CompareFunc::Less,
                            .stencil = kg::StencilFunc{CompareFunc::Equal, 255, 0xFFFF'FFFFu},
                            .fail = StencilAction::Replace,
                            .zpass = StencilAction::Replace}}}},
        {"VisibilityOptimizer",
         {{"visibilityBuffer"}},
         "viewProjection Matrix4; tileSize Int",
         {{"Primary", State{.depth_test = CompareFunc::LessOrEqual, .zpass = StencilAction::Zero}}}},
        {"SSAO",
         {{"depthSampler"}, {"normalSampler"}, {"noiseSampler"}},
         wvp + "; inverseProjectionMatrix Matrix4; projectionMatrix Matrix4; kernel Vector3Array max 32; "
               "noiseScale Vector2; viewMatrix Matrix3; radius Float",
         {{"Primary", plain}}},
        {"Visibility",
         {{"matrices"}, {"tileBuffer", uint2d}},
         "viewProjection Matrix4; tileSize Int; frameBufferHeight Float",
         {{"Primary", State{.depth_test = CompareFunc::LessOrEqual,
                            .zpass = StencilAction::Zero,
                            .blend = add,
                            .cull = kg::CullFace::Back}}}},
        {"Blit", {{"diffuseTexture"}}, wvp, {{"Primary", State{.depth_write = true}}}},
        {"HdrAdaptation",
         {{"oldLumSampler"}, {"newLumSampler"}},
         wvp + "; speed Float",
         {{"Primary", State{.zpass = StencilAction::Zero}}}},
        {"HdrLuminance", {{"frameSampler"}}, wvp + "; invSize Vector2", {{"Primary", plain}}},
        {"HdrDownscale", {{"lumSampler"}}, wvp + "; invSize Vector2", {{"Primary", plain}}},
        {"HdrMap",
         {{"hdrSampler"}},
         wvp + "; worldSaturation Float; worldBrightness Float",
         {{"Primary", plain}}},
        {"Bloom", {{"hdrSampler"}}, wvp + "; threshold Float 1.01", {{"Primary", plain}}},
        {"SkyBox",
         {{"cubemapTexture", cube}},
         wvp,
         {{"Primary", State{.depth_test = CompareFunc::LessOrEqual}}}},
        {"GaussianBlur", {{"image"}}, wvp + "; pixelSize Vector2; horizontal Bool", {{"Primary", plain}}},
        {"Blur", {{"inputTexture"}}, wvp, {{"Primary", plain}}},
        {"Widget", {{"kelvane_widgetTexture"}}, "", {}},
        {"ReflectionCubeMapPrefilter",
         {{"environmentMap", cube}},
         wvp + "; roughness Float; sampleCount Int; halfVectors Vector4Array max 64",
         {{"Primary", plain}}},
        {"IrradianceShader", {{"environmentMap", cube}}, wvp, {{"Primary", plain}}},
    };
}

class BuiltInShadersGlTest : public glt::GlTest {};

TEST_F(BuiltInShadersGlTest, EveryShaderCompilesAndDeclaresWhatItsTableSays) {
    const auto shaders = ShadersContainer::create(*server);
    ASSERT_TRUE(shaders.has_value()) << shaders.error();
    const auto expected = expected_shaders();
    ASSERT_EQ(expected.size(), built_in_shader_count);
    const auto all = shaders->all();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const RenderPassContainer& container = *all[i];
        EXPECT_EQ(ShadersContainer::names[i], e.shader) << "place " << i;
        std::vector<Texture> textures;
        std::string properties;
        std::vector<std::string> groups;
        for (const auto& resource : container.resources()) {
            if (const auto* texture = std::get_if<gp::resource_kind::Texture>(&resource.kind)) {
                EXPECT_EQ(resource.binding, textures.size()) << e.shader << " " << resource.name.text();
                textures.push_back({resource.name.text().data(), texture->kind, texture->fallback});
                continue;
            }
            groups.push_back(fmt::format("{} {}", resource.name.text(), resource.binding));
            if (resource.name.text() != "properties") continue;
            for (const auto& p : std::get<gp::resource_kind::PropertyGroup>(resource.kind).properties)
                properties += (properties.empty() ? "" : "; ") + describe(p);
        }
        ASSERT_EQ(textures.size(), e.textures.size()) << e.shader;
        for (std::size_t t = 0; t < textures.size(); ++t) {
            EXPECT_STREQ(textures[t].name, e.textures[t].name) << e.shader;
            EXPECT_EQ(textures[t].kind, e.textures[t].kind) << e.shader << " " << e.textures[t].name;
            EXPECT_EQ(textures[t].fallback, e.textures[t].fallback) << e.shader << " " << e.textures[t].name;
        }
        if (std::string(e.shader) == "Widget") {
            EXPECT_EQ(groups, std::vector<std::string>{"kelvane_widgetData 0"});
            EXPECT_EQ(container.pass_count(), 2u);
            EXPECT_TRUE(container.get(ImmutableString("Clip")).has_value());
            const auto forward = container.get(ImmutableString("Forward"));
            ASSERT_TRUE(forward.has_value());
            EXPECT_EQ(forward->get().draw_parameters, kg::DrawParameters{});
            continue;
        }
        EXPECT_EQ(groups, std::vector<std::string>{"properties 0"}) << e.shader;
        EXPECT_EQ(properties, e.properties) << e.shader;
        EXPECT_EQ(container.pass_count(), e.passes.size()) << e.shader;
        for (const Pass& pass : e.passes) {
            const auto found = container.get(ImmutableString(pass.name));
            ASSERT_TRUE(found.has_value()) << e.shader << " " << pass.name;
            EXPECT_EQ(found->get().draw_parameters, pass.state) << e.shader << " " << pass.name;
        }
    }

    // The ambient pass's sixteen cases declare what the definition's own program does.
    for (const int c : std::views::iota(0, 16)) {
        const bool mirrored = (c & 4) != 0, skybox_lighting = (c & 2) != 0, sun_shadows = (c & 1) != 0;
        const bool hdri_probes = (c & 8) != 0;
        const RenderPassContainer& made =
            shaders->ambient_light_for(mirrored, skybox_lighting, sun_shadows, hdri_probes);
        const std::string name =
            fmt::format("case {} {} {} {}", mirrored, skybox_lighting, sun_shadows, hdri_probes);
        EXPECT_TRUE(std::ranges::equal(made.resources(), shaders->ambient_light.resources())) << name;
        EXPECT_EQ(made.pass_count(), 1u) << name;
        const auto primary = made.get(ImmutableString("Primary"));
        ASSERT_TRUE(primary.has_value()) << name;
        EXPECT_EQ(primary->get().draw_parameters,
                  shaders->ambient_light.get(ImmutableString("Primary"))->get().draw_parameters)
            << name;
    }
    // So do the sun's four.
    for (const bool shadows : {false, true}) {
        for (const bool soft : {false, true}) {
            const RenderPassContainer& made = shaders->directional_light_for(shadows, soft);
            const std::string name = fmt::format("sun case {} {}", shadows, soft);
            EXPECT_TRUE(std::ranges::equal(made.resources(), shaders->directional_light.resources())) << name;
            EXPECT_EQ(made.pass_count(), 1u) << name;
            const auto primary = made.get(ImmutableString("Primary"));
            ASSERT_TRUE(primary.has_value()) << name;
            EXPECT_EQ(primary->get().draw_parameters,
                      shaders->directional_light.get(ImmutableString("Primary"))->get().draw_parameters)
                << name;
        }
    }
}

TEST(BuiltInShaders, CompileInTheirOrderAndTheFirstFailureEndsCreation) {
    auto server = std::make_shared<kg::testing::RecordingServer>();
    const auto made = ShadersContainer::create(*server);
    ASSERT_TRUE(made.has_value()) << made.error();
    std::vector<std::string> shader_order;
    for (const std::string& program : server->programs) {
        const std::string shader = program.substr(0, program.find('_'));
        if (shader_order.empty() || shader_order.back() != shader) shader_order.push_back(shader);
    }
    EXPECT_EQ(shader_order,
              std::vector<std::string>(ShadersContainer::names.begin(), ShadersContainer::names.end()));
    for (const char* program :
         {"Decal_Primary", "DepthOfField_Downsample", "DepthOfField_Blur", "DepthOfField_Composite",
          "Widget_Forward", "Widget_Clip", "IrradianceShader_Primary"}) {
        EXPECT_NE(std::find(server->programs.begin(), server->programs.end(), program),
                  server->programs.end())
            << program;
    }

    // The bloom test's text fails to compile: nothing after it is tried.
    auto failing = std::make_shared<kg::testing::RecordingServer>();
    failing->refuse_programs_with = "properties.threshold";
    const auto refused = ShadersContainer::create(*failing);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "Custom error: Failed to create Bloom_Primary shader' GPU program. Reason: Compilation of "
              "\"Bloom_Primary_FragmentShader\" shader has failed: 0:1(1): error: properties.threshold");
    ASSERT_FALSE(failing->programs.empty());
    EXPECT_EQ(failing->programs.back(), "HdrMap_Primary") << "the shader before Bloom was the last made";

    // The ambient pass is compiled once as written, then once for each case
    // of its switches, fixed in front of its fragment stage; the first case
    // with the mirror on failing ends creation there.
    EXPECT_EQ(std::count(server->programs.begin(), server->programs.end(), "AmbientLight_Primary"), 17);
    auto no_mirror = std::make_shared<kg::testing::RecordingServer>();
    no_mirror->refuse_programs_with = "#define AMBIENT_MIRRORED true";
    const auto without = ShadersContainer::create(*no_mirror);
    ASSERT_FALSE(without.has_value());
    EXPECT_EQ(std::count(no_mirror->programs.begin(), no_mirror->programs.end(), "AmbientLight_Primary"), 5)
        << "the plain program and the four cases without the mirror";
    EXPECT_EQ(no_mirror->programs.back(), "AmbientLight_Primary");
    // The sun likewise: as written, then its four cases.
    EXPECT_EQ(
        std::count(server->programs.begin(), server->programs.end(), "DeferredDirectionalLight_Primary"), 5);
}

TEST(BuiltInShaders, TheFogTextHoldsItsPiecesAndNoIncludeLine) {
    const std::string text = fog_shader();
    EXPECT_EQ(text.find("#include"), std::string::npos);
    for (const char* piece : {"float fog_at(vec3 eye, vec3 point, out vec3 colour)", "FOG_GLOW_PIERCE = 0.85",
                              "(name: \"fogAirHeight\", kind: Float(value: 1500.0))"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer::shaders
