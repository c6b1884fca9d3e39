#pragma once
// Short forms of the entries a full-screen pass hands the pass runner: a
// property value by name, a texture with its sampler, a property group.
//
//   const cache::PropertyGroup<2> properties(std::array{
//       pass_inputs::value(names.matrix, matrix), pass_inputs::value(names.radius, radius)});
//   const cache::RenderMaterial<2> material(std::array{
//       pass_inputs::texture(names.depth, depth, resources.nearest_clamp_sampler),
//       pass_inputs::group(names.properties, properties)});
//
// Values are borrowed: each must outlive the draw.

#include <span>

#include "kelvane-impl/renderer/cache/named_values.hpp"

namespace kelvane_impl::renderer::pass_inputs {

using cache::GpuResourceBinding;
using cache::ImmutableString;
using cache::MaterialPropertyRef;
using cache::NamedValue;

template <class T>
NamedValue<MaterialPropertyRef> value(const ImmutableString& name, const T& v) {
    return {name, MaterialPropertyRef{&v}};
}

template <class T>
NamedValue<MaterialPropertyRef> values(const ImmutableString& name, std::span<const T> v) {
    return {name, MaterialPropertyRef{v}};
}

inline NamedValue<GpuResourceBinding> texture(const ImmutableString& name, kelvane_graphics::GpuTexture t,
                                              kelvane_graphics::GpuSampler sampler) {
    return {name, GpuResourceBinding::texture(std::move(t), std::move(sampler))};
}

template <std::size_t N>
NamedValue<GpuResourceBinding> group(const ImmutableString& name, const cache::PropertyGroup<N>& properties) {
    return {name, GpuResourceBinding::property_group(properties)};
}

}  // namespace kelvane_impl::renderer::pass_inputs
