#pragma once
// Short spellings of the named inputs a post-effect pass hands the pass
// runner: a property by pointer and a texture with its sampler. The values
// pointed at must outlive the draw.

#include <string_view>

#include "kelvane-impl/renderer/cache/named_values.hpp"

namespace kelvane_impl::renderer::post {

template <class T>
cache::NamedValue<cache::MaterialPropertyRef> value(std::string_view name, const T* v) {
    return {cache::ImmutableString(name), {v}};
}

inline cache::NamedValue<cache::GpuResourceBinding> texture(std::string_view name,
                                                            const kelvane_graphics::GpuTexture& texture,
                                                            const kelvane_graphics::GpuSampler& sampler) {
    return {cache::ImmutableString(name), cache::GpuResourceBinding::texture(texture, sampler)};
}

template <std::size_t N>
cache::NamedValue<cache::GpuResourceBinding> properties(const cache::PropertyGroup<N>& group) {
    return {cache::ImmutableString("properties"), cache::GpuResourceBinding::property_group(group)};
}

}  // namespace kelvane_impl::renderer::post
