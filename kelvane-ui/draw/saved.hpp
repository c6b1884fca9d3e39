#pragma once
// The visitor form of brushes and thicknesses, shared by the saved widget
// tree and styles.

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-ui/draw/brush.hpp"
#include "kelvane-ui/draw/rect.hpp"

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_ui::GradientPoint> {
    static VisitResult visit(kelvane_ui::GradientPoint& value, std::string_view name, Visitor& v) {
        auto region = v.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        if (auto r = visitor::visit(value.stop, "Stop", v); !r) return r;
        return visitor::visit(value.color, "Color", v);
    }
};

template <>
struct Visit<kelvane_ui::brush::Solid> {
    static VisitResult visit(kelvane_ui::brush::Solid& value, std::string_view name, Visitor& v) {
        auto region = v.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        return visitor::visit(value.color, "Color", v);
    }
};

template <>
struct Visit<kelvane_ui::brush::LinearGradient> {
    static VisitResult visit(kelvane_ui::brush::LinearGradient& value, std::string_view name, Visitor& v) {
        auto region = v.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        if (auto r = visitor::visit(value.from, "From", v); !r) return r;
        if (auto r = visitor::visit(value.to, "To", v); !r) return r;
        return visitor::visit(value.stops, "Stops", v);
    }
};

template <>
struct Visit<kelvane_ui::brush::RadialGradient> {
    static VisitResult visit(kelvane_ui::brush::RadialGradient& value, std::string_view name, Visitor& v) {
        auto region = v.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        if (auto r = visitor::visit(value.center, "Center", v); !r) return r;
        return visitor::visit(value.stops, "Stops", v);
    }
};

template <>
struct Visit<kelvane_ui::Brush> {
    static VisitResult visit(kelvane_ui::Brush& value, std::string_view name, Visitor& v) {
        return visit_variant(value, "Brush", name, v);
    }
};

template <>
struct Visit<kelvane_ui::Thickness> {
    static VisitResult visit(kelvane_ui::Thickness& value, std::string_view name, Visitor& v) {
        auto region = v.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        if (auto r = visitor::visit(value.left, "Left", v); !r) return r;
        if (auto r = visitor::visit(value.top, "Top", v); !r) return r;
        if (auto r = visitor::visit(value.right, "Right", v); !r) return r;
        return visitor::visit(value.bottom, "Bottom", v);
    }
};

}  // namespace kelvane_core::visitor
