// Reading the standard shader's definition text with from_str (MB/s of
// text), and looking bindings and properties up by an interned name and by
// text.

#include <benchmark/benchmark.h>

#include "kelvane-material/material.hpp"
#include "kelvane-material/shader/standard/texts.hpp"

namespace {

using namespace kelvane_material;

void BM_FromStrStandardShader(benchmark::State& state) {
    const std::string_view text = shader::standard_texts::standard();
    for (auto _ : state) {
        auto definition = shader::from_str(text);
        benchmark::DoNotOptimize(definition);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FromStrStandardShader);

// A material with the standard shader's eight textures and its six values.
Material sample_material() {
    shader::ShaderDefinition empty;
    Material material =
        Material::from_shader(shader::ShaderResource::new_embedded(std::make_unique<shader::Shader>(empty)));
    for (const char* name : {"diffuseTexture", "normalTexture", "metallicTexture", "roughnessTexture",
                             "heightTexture", "emissionTexture", "lightmapTexture", "aoTexture"}) {
        material.bind(name, std::optional<TextureResource>{});
    }
    material.set_property("texCoordScale", glm::vec2(1.0f));
    material.set_property("layerIndex", std::uint32_t{0});
    material.set_property("emissionStrength", glm::vec3(2.0f));
    material.set_property("diffuseColor", Color{});
    material.set_property("parallaxCenter", 0.0f);
    material.set_property("parallaxScale", 0.08f);
    return material;
}

void BM_BindingRefByInternedName(benchmark::State& state) {
    const Material material = sample_material();
    const ImmutableString name("roughnessTexture");
    for (auto _ : state) benchmark::DoNotOptimize(material.binding_ref(name));
}
BENCHMARK(BM_BindingRefByInternedName);

void BM_BindingRefByText(benchmark::State& state) {
    const Material material = sample_material();
    for (auto _ : state) benchmark::DoNotOptimize(material.binding_ref(std::string_view("roughnessTexture")));
}
BENCHMARK(BM_BindingRefByText);

void BM_PropertyRefByInternedName(benchmark::State& state) {
    const Material material = sample_material();
    const ImmutableString group_name("properties");
    const ImmutableString name("diffuseColor");
    for (auto _ : state) {
        const MaterialPropertyGroup* group = material.binding_ref(group_name)->as_property_group();
        benchmark::DoNotOptimize(group->property_ref(name));
    }
}
BENCHMARK(BM_PropertyRefByInternedName);

}  // namespace
