#pragma once
// The RON text of a shader's resources, as shader definitions hold them in
// "resources": one `ShaderResourceDefinition` record per entry,
//
//   (name: "diffuseTexture", kind: Texture(kind: Sampler2D, fallback: White), binding: 0)
//   (name: "properties", kind: PropertyGroup([(name: "tint", kind: Color(r: 255))]), binding: 0)
//
// with `ShaderProperty` records inside a group and the twenty property kinds
// as struct-like variants ("Float(value: 1.0)", "Vector2Array(value: [(1.0,
// 2.0)], max_len: 4)"). Records may carry their type names, fields come in
// any order and unknown ones are skipped; every field of an entry, a texture
// and a property is required; a scalar, vector or matrix kind left without
// its value takes zero, a colour channel 255; an array kind needs both its
// value and `max_len` (which the text never compares with the list). Vectors
// and matrices are one flat tuple, matrices column by column. Names read are
// interned.
//
// Writing gives every field in declaration order and no type names, floats
// in their shortest exact decimal form.

#include <span>
#include <string_view>

#include "kelvane-core/ron/ron.hpp"
#include "kelvane-graphics/gpu_program/shader_property.hpp"

namespace kelvane_graphics::gpu_program {

// The variant names of the text, in declaration order.
extern const std::span<const std::string_view> shader_property_kind_names;  // 20, Float .. Color
extern const std::span<const std::string_view> shader_resource_kind_names;  // Texture, PropertyGroup
extern const std::span<const std::string_view> sampler_kind_names;
extern const std::span<const std::string_view> sampler_fallback_names;

kelvane_core::ron::Result<ShaderResourceDefinition> read_shader_resource(kelvane_core::ron::Reader& reader);
// Fails only on a name that is not well-formed UTF-8.
kelvane_core::ron::Result<void> write_shader_resource(kelvane_core::ron::Writer& writer,
                                                      const ShaderResourceDefinition& resource);

kelvane_core::ron::Result<ShaderPropertyKind> read_shader_property_kind(kelvane_core::ron::Reader& reader);
void write_shader_property_kind(kelvane_core::ron::Writer& writer, const ShaderPropertyKind& kind);

}  // namespace kelvane_graphics::gpu_program
