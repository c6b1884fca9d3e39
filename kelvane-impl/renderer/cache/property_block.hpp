#pragma once
// Packing a shader's property group into a staged std140 block. Each
// property takes its place in declaration order; the value is the one the
// caller bound under the property's name when it is of the property's own
// kind, else the shader's default. Arrays always take the declared maximum
// number of elements (a shorter value is zero-filled, a longer one cut), so
// the layout never depends on the data.

#include <span>

#include "kelvane-graphics/gpu_program/shader_property.hpp"
#include "kelvane-impl/renderer/cache/named_values.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"

namespace kelvane_impl::renderer::cache {

using kelvane_graphics::gpu_program::ShaderProperty;

// Every property's default value, in declaration order.
void write_shader_values(std::span<const ShaderProperty> properties, StagingBuffer& out);

// One property with the bound value, when that value is of the property's
// kind; false (nothing written) when it is not.
bool write_bound_value(const ShaderProperty& property, const MaterialPropertyRef& value, StagingBuffer& out);

// Every property, each with its bound value from `bound` (sorted by name
// hash) when there is one of the right kind, else with its default. A value
// of another kind logs "Unable to use material property ..." as an error.
void write_bound_values(std::span<const ShaderProperty> properties,
                        std::span<const NamedValue<MaterialPropertyRef>> bound, StagingBuffer& out);

}  // namespace kelvane_impl::renderer::cache
