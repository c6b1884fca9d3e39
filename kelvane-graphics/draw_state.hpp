#pragma once
// The draw state: the whole fixed-function pipeline setting of one draw call
// as one plain value (face culling, colour write mask, depth write, stencil
// test and actions, depth test, blending, scissor box), handed to every draw
// and stored inside each render pass of a shader. Everything here is a small
// copyable value that compares by value.
//
// What callers may rely on:
// - The enumerations' variant order is their identity in saved files and the
//   order of the OpenGL mapping tables; it never changes.
// - Saved form: an enumeration is a region with "Id" (U32); a structure a
//   region with its fields in upper camel case; an optional value a region
//   with "IsSome" (U8) and, when present, "Data". A stored id with no variant
//   fails with User "Unknown ID for type `BlendFactor`: `19`" and leaves the
//   value as it was. A present optional starts from its type's default
//   (`CompareFunc` `LessOrEqual`) and changes only when "Data" reads whole.
// - Debug text (through reflection, `Ref::of(value).debug_text()`) is the
//   derived form: `Some(Back)`, `None`, integers in decimal.
// - The polygon fill mode is not part of the draw state (it is set on the
//   server) and has no saved form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_graphics {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

// ---------------------------------------------------------------------------
// Enumerations

// Factors of the blending equation; the last four are dual-source factors.
enum class BlendFactor : std::uint32_t {
    Zero,
    One,
    SrcColor,
    OneMinusSrcColor,
    DstColor,
    OneMinusDstColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstAlpha,
    OneMinusDstAlpha,
    ConstantColor,
    OneMinusConstantColor,
    ConstantAlpha,
    OneMinusConstantAlpha,
    SrcAlphaSaturate,
    Src1Color,
    OneMinusSrc1Color,
    Src1Alpha,
    OneMinusSrc1Alpha,
};

enum class BlendMode : std::uint32_t { Add, Subtract, ReverseSubtract, Min, Max };

enum class StencilAction : std::uint32_t { Keep, Zero, Replace, Incr, IncrWrap, Decr, DecrWrap, Invert };

// The default of the type itself is LessOrEqual; DrawParameters' default depth
// test is Less.
enum class CompareFunc : std::uint32_t {
    Never,
    Less,
    Equal,
    LessOrEqual,
    Greater,
    NotEqual,
    GreaterOrEqual,
    Always
};

enum class CullFace : std::uint32_t { Back, Front };

enum class PolygonFillMode : std::uint32_t { Point, Line, Fill };

// The variant names of each enumeration, in order; the saved "Id" indexes it.
template <class E>
struct DrawEnum;

template <>
struct DrawEnum<BlendFactor> {
    static constexpr std::string_view type_name = "BlendFactor";
    static constexpr std::array<std::string_view, 19> names{"Zero",
                                                            "One",
                                                            "SrcColor",
                                                            "OneMinusSrcColor",
                                                            "DstColor",
                                                            "OneMinusDstColor",
                                                            "SrcAlpha",
                                                            "OneMinusSrcAlpha",
                                                            "DstAlpha",
                                                            "OneMinusDstAlpha",
                                                            "ConstantColor",
                                                            "OneMinusConstantColor",
                                                            "ConstantAlpha",
                                                            "OneMinusConstantAlpha",
                                                            "SrcAlphaSaturate",
                                                            "Src1Color",
                                                            "OneMinusSrc1Color",
                                                            "Src1Alpha",
                                                            "OneMinusSrc1Alpha"};
};
template <>
struct DrawEnum<BlendMode> {
    static constexpr std::string_view type_name = "BlendMode";
    static constexpr std::array<std::string_view, 5> names{"Add", "Subtract", "ReverseSubtract", "Min",
                                                           "Max"};
};
template <>
struct DrawEnum<StencilAction> {
    static constexpr std::string_view type_name = "StencilAction";
    static constexpr std::array<std::string_view, 8> names{"Keep",     "Zero", "Replace",  "Incr",
                                                           "IncrWrap", "Decr", "DecrWrap", "Invert"};
};
template <>
struct DrawEnum<CompareFunc> {
    static constexpr std::string_view type_name = "CompareFunc";
    static constexpr std::array<std::string_view, 8> names{
        "Never", "Less", "Equal", "LessOrEqual", "Greater", "NotEqual", "GreaterOrEqual", "Always"};
};
template <>
struct DrawEnum<CullFace> {
    static constexpr std::string_view type_name = "CullFace";
    static constexpr std::array<std::string_view, 2> names{"Back", "Front"};
};
template <>
struct DrawEnum<PolygonFillMode> {
    static constexpr std::string_view type_name = "PolygonFillMode";
    static constexpr std::array<std::string_view, 3> names{"Point", "Line", "Fill"};
};

template <class E>
concept DrawEnumeration = requires {
    DrawEnum<E>::names;
};

// The variant's name ("Back"); the debug text of every enumeration here.
template <DrawEnumeration E>
std::string debug_text(E value) {
    const auto index = static_cast<std::size_t>(value);
    const auto& names = DrawEnum<E>::names;
    return index < names.size() ? std::string(names[index]) : std::to_string(index);
}

// ---------------------------------------------------------------------------
// Records

// Which colour channels a draw writes to the frame buffer.
struct ColorMask {
    bool red = true;
    bool green = true;
    bool blue = true;
    bool alpha = true;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const ColorMask&, const ColorMask&) = default;
};

// (ref_value & mask) func (stencil & mask), the reference on the left.
struct StencilFunc {
    CompareFunc func = CompareFunc::Always;
    std::uint32_t ref_value = 0;
    std::uint32_t mask = 0xFFFF'FFFF;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const StencilFunc&, const StencilFunc&) = default;
};

struct StencilOp {
    StencilAction fail = StencilAction::Keep;   // the stencil test fails
    StencilAction zfail = StencilAction::Keep;  // the stencil test passes, the depth test fails
    StencilAction zpass = StencilAction::Keep;  // both pass
    std::uint32_t write_mask = 0xFFFF'FFFF;     // 0 bits protect their stencil bits

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const StencilOp&, const StencilOp&) = default;
};

// The default replaces the destination with the source.
struct BlendFunc {
    BlendFactor sfactor = BlendFactor::One;
    BlendFactor dfactor = BlendFactor::Zero;
    BlendFactor alpha_sfactor = BlendFactor::One;
    BlendFactor alpha_dfactor = BlendFactor::Zero;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const BlendFunc&, const BlendFunc&) = default;
};

struct BlendEquation {
    BlendMode rgb = BlendMode::Add;
    BlendMode alpha = BlendMode::Add;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const BlendEquation&, const BlendEquation&) = default;
};

struct BlendParameters {
    BlendFunc func;
    BlendEquation equation;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const BlendParameters&, const BlendParameters&) = default;
};

// In frame-buffer pixels; (x, y) is the bottom-left corner.
struct ScissorBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const ScissorBox&, const ScissorBox&) = default;
};

// The whole pipeline state of one draw call. The default is what a render
// pass gets when its shader definition names no draw parameters.
struct DrawParameters {
    std::optional<CullFace> cull_face = CullFace::Back;  // none: no culling
    ColorMask color_write;
    bool depth_write = true;
    std::optional<StencilFunc> stencil_test;                    // none: no stencil test
    std::optional<CompareFunc> depth_test = CompareFunc::Less;  // none: no depth test
    std::optional<BlendParameters> blend;                       // none: no blending
    StencilOp stencil_op;
    std::optional<ScissorBox> scissor_box;  // none: no scissor test

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const DrawParameters&, const DrawParameters&) = default;
};

// ---------------------------------------------------------------------------
// Reflection

KELVANE_REFLECT_OPAQUE(
    BlendFactor, "kelvane_graphics::BlendFactor", "kelvane-graphics",
    type_doc(" Defines how some color will be multiplied before being blended. The destination "
             "color is the color that is currently in the frame buffer, and the source color is "
             "the color that is produced by the fragment shader. See [`BlendFunc`] for more about "
             "how to use these."))
KELVANE_REFLECT_OPAQUE(BlendMode, "kelvane_graphics::BlendMode", "kelvane-graphics",
                       type_doc(" Defines an operation used in blending equation."))
KELVANE_REFLECT_OPAQUE(
    StencilAction, "kelvane_graphics::StencilAction", "kelvane-graphics",
    type_doc(" An action with the stencil value in the stencil buffer is the stencil test passed."))
KELVANE_REFLECT_OPAQUE(
    CompareFunc, "kelvane_graphics::CompareFunc", "kelvane-graphics",
    type_doc(" A function used to compare two values. Usually it is used for depth and stencil "
             "testing."))
KELVANE_REFLECT_OPAQUE(CullFace, "kelvane_graphics::CullFace", "kelvane-graphics",
                       type_doc(" A face side to cull."))
KELVANE_REFLECT_OPAQUE(PolygonFillMode, "kelvane_graphics::PolygonFillMode", "kelvane-graphics",
                       type_doc(" A set of possible polygon filling modes."))

KELVANE_REFLECT(
    ColorMask, "kelvane_graphics::ColorMask", "kelvane-graphics",
    type_doc(" A mask that defines which colors will be stored in a frame buffer during rendering "
             "operation. By default, all colors are stored (every field is set to `true`)."),
    KELVANE_FIELD(red, doc(" A flag, that defines whether the red channel is written or not in a frame "
                           "buffer.")),
    KELVANE_FIELD(green, doc(" A flag, that defines whether the green channel is written or not in a "
                             "frame buffer.")),
    KELVANE_FIELD(blue, doc(" A flag, that defines whether the blue channel is written or not in a frame "
                            "buffer.")),
    KELVANE_FIELD(alpha, doc(" A flag, that defines whether the alpha channel is written or not in a "
                             "frame buffer.")))

KELVANE_REFLECT(
    StencilFunc, "kelvane_graphics::StencilFunc", "kelvane-graphics",
    type_doc(" Defines a function that used in a stencil test by comparing the `ref_value` to the "
             "stencil buffer."),
    KELVANE_FIELD(func, doc(" The function that is used to compare the stencil buffer value against "
                            "`ref_value`. In this case the incoming value is `ref_value` and the stored "
                            "value is the stencil buffer value for the pixel. So [`CompareFunc::Less`] "
                            "which means `ref_value` must be less than the stencil buffer value or else "
                            "the pixel will not draw. Default value is [`CompareFunc::Always`], which "
                            "means draw every pixel.")),
    KELVANE_FIELD(ref_value, doc(" Reference value that is used to compare against the current value in "
                                 "the stencil buffer. Default value is 0.")),
    KELVANE_FIELD(mask, doc(" A mask value that is used to filter out some bits (using logical AND "
                            "operation) of a value in the stencil buffer and the ref value (for example "
                            "if a [`CompareFunc::Less`] is used then the entire equation will look like "
                            "`(ref & mask) < (stencil & mask)`). Default value is `0xFFFFFFFF`.")))

KELVANE_REFLECT(
    StencilOp, "kelvane_graphics::StencilOp", "kelvane-graphics",
    type_doc(" A set of actions that will be performed with the stencil buffer during various testing "
             "stages."),
    KELVANE_FIELD(fail, doc(" An action that happens when the stencil test has failed.")),
    KELVANE_FIELD(zfail, doc(" An action that happens when the depth test has failed.")),
    KELVANE_FIELD(zpass, doc(" An action that happens when the depth test has passed.")),
    KELVANE_FIELD(write_mask,
                  doc(" Specifies a bit mask to enable and disable writing of individual bits in the "
                      "stencil planes. Initially, the mask is all 1's, which means that all bits of the "
                      "stencil buffer may be written by the stencil operations specified in "
                      "`stencil_op`. 0 bits protect the corresponding bits of the stencil from "
                      "changing.")))

KELVANE_REFLECT(
    BlendFunc, "kelvane_graphics::BlendFunc", "kelvane-graphics",
    type_doc(" Blending function defines factors for both operands in blending equation (separately "
             "for RGB and Alpha parts). Default blending function is replacing destination values with "
             "the source ones."),
    KELVANE_FIELD(sfactor, doc(" Factor for the source (the value that is produced by a shader) in the "
                               "blending equation (RGB part).")),
    KELVANE_FIELD(dfactor, doc(" Factor for the destination (the value that is already in a frame "
                               "buffer) in the blending equation (RGB part).")),
    KELVANE_FIELD(alpha_sfactor, doc(" Factor for the source (the value that is produced by a shader) "
                                     "in the blending equation (alpha part).")),
    KELVANE_FIELD(alpha_dfactor, doc(" Factor for the destination (the value that is already in a "
                                     "frame buffer) in the blending equation (alpha part).")))

KELVANE_REFLECT(
    BlendEquation, "kelvane_graphics::BlendEquation", "kelvane-graphics",
    type_doc(" An equation used for blending a source pixel color with the destination color (the one "
             "that is already in a frame buffer). This equation has different modes for rgb/alpha "
             "parts."),
    KELVANE_FIELD(rgb, doc(" An operation for RGB part.")),
    KELVANE_FIELD(alpha, doc(" An operation for alpha part.")))

KELVANE_REFLECT(BlendParameters, "kelvane_graphics::BlendParameters", "kelvane-graphics",
                type_doc(" Blending parameters (such as blending function and its equation)."),
                KELVANE_FIELD(func, doc(" Blending function, see [`BlendFunc`] for more info.")),
                KELVANE_FIELD(equation, doc(" Blending equation, see [`BlendEquation`] for more info.")))

KELVANE_REFLECT(
    ScissorBox, "kelvane_graphics::ScissorBox", "kelvane-graphics",
    type_doc(" A rectangular area that defines which pixels will be rendered in a frame buffer or "
             "not."),
    KELVANE_FIELD(x, doc(" X coordinate of the box's origin.")),
    KELVANE_FIELD(y, doc(" Y coordinate of the box's origin. Located at the bottom of the rectangle.")),
    KELVANE_FIELD(width, doc(" Width of the box.")), KELVANE_FIELD(height, doc(" Height of the box.")))

KELVANE_REFLECT(
    DrawParameters, "kelvane_graphics::DrawParameters", "kelvane-graphics",
    type_doc(" A set of drawing parameters, that are used during draw call. It defines pretty much all "
             "pipeline settings all at once."),
    KELVANE_FIELD(cull_face, doc(" An optional cull face. If [`None`], then the culling is disabled.")),
    KELVANE_FIELD(color_write, doc(" Color write mask.")),
    KELVANE_FIELD(depth_write, doc(" A flag, that defines whether the depth values should be written to "
                                   "the depth buffer or not.")),
    KELVANE_FIELD(stencil_test,
                  doc(" Stencil test options. If [`None`], then the stencil test is disabled.")),
    KELVANE_FIELD(depth_test, doc(" Depth test options. If [`None`], then the depth test is disabled.")),
    KELVANE_FIELD(blend, doc(" Blending options. If [`None`], then the blending is disabled.")),
    KELVANE_FIELD(stencil_op, doc(" Stencil operation.")),
    KELVANE_FIELD(scissor_box, doc(" Optional scissor box. If [`None`], then the scissor test is disabled.")))

// ---------------------------------------------------------------------------
// Saved form helpers

// What a present optional starts from before its "Data" is read.
template <class T>
T draw_default() {
    if constexpr (std::is_same_v<T, CompareFunc>) {
        return CompareFunc::LessOrEqual;
    } else {
        return T{};
    }
}

// An optional draw-state value: "IsSome" (U8, any number but 0 reads as
// present) and, when present, "Data". Reading changes `value` only when
// "Data" was read without error.
template <class T>
VisitResult visit_draw_optional(std::optional<T>& value, std::string_view name, Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint8_t is_some = value.has_value() ? 1 : 0;
    if (auto r = kv::visit(is_some, "IsSome", visitor); !r) return r;
    if (!visitor.is_reading()) return is_some != 0 ? kv::visit(*value, "Data", visitor) : VisitResult{};
    if (is_some == 0) {
        value.reset();
        return {};
    }
    T data = draw_default<T>();
    if (auto r = kv::visit(data, "Data", visitor); !r) return r;
    value = data;
    return {};
}

}  // namespace kelvane_graphics

namespace kelvane_core::visitor {

// A draw-state enumeration: a region with "Id" (U32, the variant's index). An
// index with no variant fails with User and leaves the value unchanged. The
// polygon fill mode is set on the server and never saved.
template <kelvane_graphics::DrawEnumeration E>
requires(!std::is_same_v<E, kelvane_graphics::PolygonFillMode>) struct Visit<E> {
    static VisitResult visit(E& value, std::string_view name, Visitor& visitor) {
        using Info = kelvane_graphics::DrawEnum<E>;
        auto region = visitor.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        std::uint32_t id = static_cast<std::uint32_t>(value);
        if (auto r = visit_field(id, "Id", visitor); !r) return r;
        if (!visitor.is_reading()) return {};
        if (id >= Info::names.size()) {
            return fail(VisitError::user(fmt::format("Unknown ID for type `{}`: `{}`", Info::type_name, id)));
        }
        value = static_cast<E>(id);
        return {};
    }
};

}  // namespace kelvane_core::visitor
