#pragma once
// The RON text of the draw state, as shader definitions hold it in each
// pass's "draw_parameters".
//
// Reading takes every record with or without its type name before the "("
// (`DrawParameters`, `ColorMask`, `StencilFunc`, `StencilOp`,
// `BlendParameters`, `BlendFunc`, `BlendEquation`, `ScissorBox`), fields in any
// order, unknown fields skipped with their values. In a `DrawParameters`
// record only `color_write`, `depth_write` and `stencil_op` are required; an
// optional field left out holds nothing (so a record is not the default draw
// state, which a pass gets only when it leaves the whole record out). Every
// field of the other records is required. Enumerations are their bare
// variant names, matched with letter case.
//
// Writing gives every field in declaration order, no type names, optional
// values as "None" or "Some(...)", integers in decimal.

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/ron/ron.hpp"
#include "kelvane-graphics/draw_state.hpp"

namespace kelvane_graphics {

kelvane_core::ron::Result<DrawParameters> read_draw_parameters(kelvane_core::ron::Reader& reader);
void write_draw_parameters(kelvane_core::ron::Writer& writer, const DrawParameters& value);

// One variant name of a draw-state enumeration (`CompareFunc`, `CullFace`,
// ...), matched exactly.
template <DrawEnumeration E>
kelvane_core::ron::Result<E> read_draw_enum(kelvane_core::ron::Reader& reader) {
    auto index = reader.read_variant(DrawEnum<E>::type_name, DrawEnum<E>::names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
}

template <DrawEnumeration E>
void write_draw_enum(kelvane_core::ron::Writer& writer, E value) {
    const auto index = static_cast<std::size_t>(value);
    if (index >= DrawEnum<E>::names.size())
        common::panic(fmt::format("A `{}` value holds no variant: {}.", DrawEnum<E>::type_name, index));
    writer.identifier(DrawEnum<E>::names[index]);
}

}  // namespace kelvane_graphics
