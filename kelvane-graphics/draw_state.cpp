#include "kelvane-graphics/draw_state.hpp"

namespace kelvane_graphics {

namespace kv = kelvane_core::visitor;

// Every record below: a region under the caller's name, the fields in
// declaration order, the first failure returned (fields read before it keep
// their new values).

VisitResult ColorMask::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(red, "Red", visitor); !r) return r;
    if (auto r = kv::visit(green, "Green", visitor); !r) return r;
    if (auto r = kv::visit(blue, "Blue", visitor); !r) return r;
    return kv::visit(alpha, "Alpha", visitor);
}

VisitResult StencilFunc::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(func, "Func", visitor); !r) return r;
    if (auto r = kv::visit(ref_value, "RefValue", visitor); !r) return r;
    return kv::visit(mask, "Mask", visitor);
}

VisitResult StencilOp::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(fail, "Fail", visitor); !r) return r;
    if (auto r = kv::visit(zfail, "Zfail", visitor); !r) return r;
    if (auto r = kv::visit(zpass, "Zpass", visitor); !r) return r;
    return kv::visit(write_mask, "WriteMask", visitor);
}

VisitResult BlendFunc::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(sfactor, "Sfactor", visitor); !r) return r;
    if (auto r = kv::visit(dfactor, "Dfactor", visitor); !r) return r;
    if (auto r = kv::visit(alpha_sfactor, "AlphaSfactor", visitor); !r) return r;
    return kv::visit(alpha_dfactor, "AlphaDfactor", visitor);
}

VisitResult BlendEquation::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(rgb, "Rgb", visitor); !r) return r;
    return kv::visit(alpha, "Alpha", visitor);
}

VisitResult BlendParameters::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(func, "Func", visitor); !r) return r;
    return kv::visit(equation, "Equation", visitor);
}

VisitResult ScissorBox::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(x, "X", visitor); !r) return r;
    if (auto r = kv::visit(y, "Y", visitor); !r) return r;
    if (auto r = kv::visit(width, "Width", visitor); !r) return r;
    return kv::visit(height, "Height", visitor);
}

VisitResult DrawParameters::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = visit_draw_optional(cull_face, "CullFace", visitor); !r) return r;
    if (auto r = kv::visit(color_write, "ColorWrite", visitor); !r) return r;
    if (auto r = kv::visit(depth_write, "DepthWrite", visitor); !r) return r;
    if (auto r = visit_draw_optional(stencil_test, "StencilTest", visitor); !r) return r;
    if (auto r = visit_draw_optional(depth_test, "DepthTest", visitor); !r) return r;
    if (auto r = visit_draw_optional(blend, "Blend", visitor); !r) return r;
    if (auto r = kv::visit(stencil_op, "StencilOp", visitor); !r) return r;
    return visit_draw_optional(scissor_box, "ScissorBox", visitor);
}

}  // namespace kelvane_graphics
