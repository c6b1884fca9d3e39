#include "kelvane-graphics/draw_state_text.hpp"

#include <cstdint>

namespace kelvane_graphics {

namespace ron = kelvane_core::ron;
using ron::FieldSpec;
using ron::Reader;
using ron::Result;
using ron::then;
using ron::Writer;

namespace {

// Each record below: its field table in declaration order (the order the
// writer writes), then its reader and writer. Only the draw parameters'
// optional fields may be left out.

// An enumeration field: the variant name into `out`.
template <DrawEnumeration E>
Result<void> read_enum_into(Reader& reader, E& out) {
    return then(read_draw_enum<E>(reader), [&](E value) { out = value; });
}

// --- ColorMask

constexpr FieldSpec color_mask_fields[] = {
    {"red", false}, {"green", false}, {"blue", false}, {"alpha", false}};

Result<ColorMask> read_color_mask(Reader& reader) {
    ColorMask mask;
    bool* channels[] = {&mask.red, &mask.green, &mask.blue, &mask.alpha};
    auto r = reader.read_struct("ColorMask", color_mask_fields, [&](std::size_t field) {
        return then(reader.read_bool(), [&](bool on) { *channels[field] = on; });
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return mask;
}

void write_color_mask(Writer& writer, const ColorMask& mask) {
    (void)writer.begin_struct();
    const bool channels[] = {mask.red, mask.green, mask.blue, mask.alpha};
    for (std::size_t i = 0; i < 4; ++i) {
        writer.field(color_mask_fields[i].name);
        writer.boolean(channels[i]);
        writer.end_value();
    }
    writer.end_struct();
}

// --- StencilFunc

constexpr FieldSpec stencil_func_fields[] = {{"func", false}, {"ref_value", false}, {"mask", false}};

Result<StencilFunc> read_stencil_func(Reader& reader) {
    StencilFunc func;
    auto r = reader.read_struct("StencilFunc", stencil_func_fields, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0:
                return read_enum_into(reader, func.func);
            case 1:
                return then(ron::read_integer<std::uint32_t>(reader),
                            [&](std::uint32_t v) { func.ref_value = v; });
            default:
                return then(ron::read_integer<std::uint32_t>(reader),
                            [&](std::uint32_t v) { func.mask = v; });
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return func;
}

void write_stencil_func(Writer& writer, const StencilFunc& func) {
    (void)writer.begin_struct();
    writer.field("func");
    write_draw_enum(writer, func.func);
    writer.end_value();
    writer.field("ref_value");
    writer.unsigned_number(func.ref_value);
    writer.end_value();
    writer.field("mask");
    writer.unsigned_number(func.mask);
    writer.end_value();
    writer.end_struct();
}

// --- StencilOp

constexpr FieldSpec stencil_op_fields[] = {
    {"fail", false}, {"zfail", false}, {"zpass", false}, {"write_mask", false}};

Result<StencilOp> read_stencil_op(Reader& reader) {
    StencilOp op;
    StencilAction* actions[] = {&op.fail, &op.zfail, &op.zpass};
    auto r = reader.read_struct("StencilOp", stencil_op_fields, [&](std::size_t field) -> Result<void> {
        if (field < 3) return read_enum_into(reader, *actions[field]);
        return then(ron::read_integer<std::uint32_t>(reader), [&](std::uint32_t v) { op.write_mask = v; });
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return op;
}

void write_stencil_op(Writer& writer, const StencilOp& op) {
    (void)writer.begin_struct();
    const StencilAction actions[] = {op.fail, op.zfail, op.zpass};
    for (std::size_t i = 0; i < 3; ++i) {
        writer.field(stencil_op_fields[i].name);
        write_draw_enum(writer, actions[i]);
        writer.end_value();
    }
    writer.field("write_mask");
    writer.unsigned_number(op.write_mask);
    writer.end_value();
    writer.end_struct();
}

// --- BlendFunc, BlendEquation, BlendParameters

constexpr FieldSpec blend_func_fields[] = {
    {"sfactor", false}, {"dfactor", false}, {"alpha_sfactor", false}, {"alpha_dfactor", false}};

Result<BlendFunc> read_blend_func(Reader& reader) {
    BlendFunc func;
    BlendFactor* factors[] = {&func.sfactor, &func.dfactor, &func.alpha_sfactor, &func.alpha_dfactor};
    auto r = reader.read_struct("BlendFunc", blend_func_fields,
                                [&](std::size_t field) { return read_enum_into(reader, *factors[field]); });
    if (!r) return std::unexpected(std::move(r.error()));
    return func;
}

void write_blend_func(Writer& writer, const BlendFunc& func) {
    (void)writer.begin_struct();
    const BlendFactor factors[] = {func.sfactor, func.dfactor, func.alpha_sfactor, func.alpha_dfactor};
    for (std::size_t i = 0; i < 4; ++i) {
        writer.field(blend_func_fields[i].name);
        write_draw_enum(writer, factors[i]);
        writer.end_value();
    }
    writer.end_struct();
}

constexpr FieldSpec blend_equation_fields[] = {{"rgb", false}, {"alpha", false}};

Result<BlendEquation> read_blend_equation(Reader& reader) {
    BlendEquation equation;
    BlendMode* modes[] = {&equation.rgb, &equation.alpha};
    auto r = reader.read_struct("BlendEquation", blend_equation_fields,
                                [&](std::size_t field) { return read_enum_into(reader, *modes[field]); });
    if (!r) return std::unexpected(std::move(r.error()));
    return equation;
}

void write_blend_equation(Writer& writer, const BlendEquation& equation) {
    (void)writer.begin_struct();
    writer.field("rgb");
    write_draw_enum(writer, equation.rgb);
    writer.end_value();
    writer.field("alpha");
    write_draw_enum(writer, equation.alpha);
    writer.end_value();
    writer.end_struct();
}

constexpr FieldSpec blend_parameters_fields[] = {{"func", false}, {"equation", false}};

Result<BlendParameters> read_blend_parameters(Reader& reader) {
    BlendParameters blend;
    auto r = reader.read_struct("BlendParameters", blend_parameters_fields, [&](std::size_t field) {
        if (field == 0) return then(read_blend_func(reader), [&](BlendFunc f) { blend.func = f; });
        return then(read_blend_equation(reader), [&](BlendEquation e) { blend.equation = e; });
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return blend;
}

void write_blend_parameters(Writer& writer, const BlendParameters& blend) {
    (void)writer.begin_struct();
    writer.field("func");
    write_blend_func(writer, blend.func);
    writer.end_value();
    writer.field("equation");
    write_blend_equation(writer, blend.equation);
    writer.end_value();
    writer.end_struct();
}

// --- ScissorBox

constexpr FieldSpec scissor_box_fields[] = {{"x", false}, {"y", false}, {"width", false}, {"height", false}};

Result<ScissorBox> read_scissor_box(Reader& reader) {
    ScissorBox box;
    std::int32_t* sides[] = {&box.x, &box.y, &box.width, &box.height};
    auto r = reader.read_struct("ScissorBox", scissor_box_fields, [&](std::size_t field) {
        return then(ron::read_integer<std::int32_t>(reader), [&](std::int32_t v) { *sides[field] = v; });
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return box;
}

void write_scissor_box(Writer& writer, const ScissorBox& box) {
    (void)writer.begin_struct();
    const std::int32_t sides[] = {box.x, box.y, box.width, box.height};
    for (std::size_t i = 0; i < 4; ++i) {
        writer.field(scissor_box_fields[i].name);
        writer.signed_number(sides[i]);
        writer.end_value();
    }
    writer.end_struct();
}

// --- Optional values

// "None" or "Some(" value ")" (a bare value under implicit_some) into `out`.
template <class T, class Read>
Result<void> read_optional(Reader& reader, std::optional<T>& out, Read read) {
    T inner{};
    auto some = reader.read_option([&]() { return then(read(reader), [&](T value) { inner = value; }); });
    if (!some) return std::unexpected(std::move(some.error()));
    if (*some) {
        out = inner;
    } else {
        out.reset();
    }
    return {};
}

template <class T, class Write>
void write_optional(Writer& writer, const std::optional<T>& value, Write write) {
    if (!value) {
        writer.none();
        return;
    }
    writer.begin_some();
    write(writer, *value);
    writer.end_some();
}

constexpr FieldSpec draw_parameters_fields[] = {
    {"cull_face", true},  {"color_write", false}, {"depth_write", false}, {"stencil_test", true},
    {"depth_test", true}, {"blend", true},        {"stencil_op", false},  {"scissor_box", true},
};

}  // namespace

Result<DrawParameters> read_draw_parameters(Reader& reader) {
    // A record starts with nothing in its optional fields: only the default
    // draw state of a pass without the record culls and tests depth.
    DrawParameters p;
    p.cull_face.reset();
    p.depth_test.reset();
    auto r =
        reader.read_struct("DrawParameters", draw_parameters_fields, [&](std::size_t field) -> Result<void> {
            switch (field) {
                case 0:
                    return read_optional(reader, p.cull_face, read_draw_enum<CullFace>);
                case 1:
                    return then(read_color_mask(reader), [&](ColorMask m) { p.color_write = m; });
                case 2:
                    return then(reader.read_bool(), [&](bool on) { p.depth_write = on; });
                case 3:
                    return read_optional(reader, p.stencil_test, read_stencil_func);
                case 4:
                    return read_optional(reader, p.depth_test, read_draw_enum<CompareFunc>);
                case 5:
                    return read_optional(reader, p.blend, read_blend_parameters);
                case 6:
                    return then(read_stencil_op(reader), [&](StencilOp op) { p.stencil_op = op; });
                default:
                    return read_optional(reader, p.scissor_box, read_scissor_box);
            }
        });
    if (!r) return std::unexpected(std::move(r.error()));
    return p;
}

void write_draw_parameters(Writer& writer, const DrawParameters& p) {
    (void)writer.begin_struct();
    writer.field("cull_face");
    write_optional(writer, p.cull_face, write_draw_enum<CullFace>);
    writer.end_value();
    writer.field("color_write");
    write_color_mask(writer, p.color_write);
    writer.end_value();
    writer.field("depth_write");
    writer.boolean(p.depth_write);
    writer.end_value();
    writer.field("stencil_test");
    write_optional(writer, p.stencil_test, write_stencil_func);
    writer.end_value();
    writer.field("depth_test");
    write_optional(writer, p.depth_test, write_draw_enum<CompareFunc>);
    writer.end_value();
    writer.field("blend");
    write_optional(writer, p.blend, write_blend_parameters);
    writer.end_value();
    writer.field("stencil_op");
    write_stencil_op(writer, p.stencil_op);
    writer.end_value();
    writer.field("scissor_box");
    write_optional(writer, p.scissor_box, write_scissor_box);
    writer.end_value();
    writer.end_struct();
}

}  // namespace kelvane_graphics
