#include "kelvane-math/curve/curve.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kelvane-core/reflect/leaves.hpp"
#include "kelvane-core/visitor/containers.hpp"

namespace kelvane_math::curve {

namespace kv = kelvane_core::visitor;

VisitResult kind::Cubic::visit_members(Visitor& visitor) {
    if (auto r = kv::visit(left_tangent, "LeftTangent", visitor); !r) return r;
    return kv::visit(right_tangent, "RightTangent", visitor);
}

VisitResult CurveKeyKind::visit(std::string_view region_name, Visitor& visitor) {
    return kv::visit_variant(static_cast<variant&>(*this), "CurveKeyKind", region_name, visitor);
}

VisitResult CurveKey::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (auto r = kv::visit(location, "Location", visitor); !r) return r;
    if (auto r = kv::visit(value, "Value", visitor); !r) return r;
    return kind.visit("Kind", visitor);
}

Curve::Curve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {
    sort_keys();
}

void Curve::add_key(CurveKey key) {
    const auto at =
        std::ranges::find_if(keys_, [&](const CurveKey& k) { return !(k.location < key.location); });
    keys_.insert(at, std::move(key));
}

void Curve::sort_keys() {
    std::ranges::stable_sort(keys_,
                             [](const CurveKey& a, const CurveKey& b) { return a.location < b.location; });
}

std::pair<std::size_t, std::size_t> Curve::fetch_at(float x) const {
    std::size_t base = 0;
    std::size_t size = keys_.size();
    while (size > 1) {
        const std::size_t half = size / 2;
        if (x > keys_[base + half].location) base += half;
        size -= half;
    }
    const std::size_t right = x > keys_[base].location ? base + 1 : base;
    const std::size_t left = right == 0 ? 0 : right - 1;
    return {left, std::min(right, keys_.size() - 1)};
}

float Curve::value_at(float x) const {
    if (keys_.empty()) return 0.0f;
    const CurveKey& first = keys_.front();
    const CurveKey& last = keys_.back();
    if (first.location >= x) return first.value;
    if (x >= last.location) return last.value;

    const auto [l, r] = fetch_at(x);
    const CurveKey& left = keys_.at(l);
    const CurveKey& right = keys_.at(r);
    const float t = (x - left.location) / (right.location - left.location);
    const float y0 = left.value;
    const float y1 = right.value;
    if (std::holds_alternative<kind::Constant>(left.kind)) return t == 1.0f ? y1 : y0;
    if (std::holds_alternative<kind::Linear>(left.kind)) return t * (y1 - y0) + y0;

    const auto& cubic = std::get<kind::Cubic>(left.kind);
    const float t2 = t * t;
    const float t3 = t * t2;
    const float d = std::fabs(y1 - y0);
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = 3.0f * t2 - 2.0f * t3;
    const float h11 = t3 - t2;
    const float m0 = cubic.right_tangent;
    const auto* right_cubic = std::get_if<kind::Cubic>(&right.kind);
    const float m1 = right_cubic != nullptr ? right_cubic->left_tangent : 0.0f;
    return h11 * m1 * d + (h01 * y1 + (h10 * m0 * d + h00 * y0));
}

VisitResult Curve::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    return kv::visit(keys_, "Keys", visitor);
}

std::string debug_text(const Curve& curve) {
    namespace leaves = kelvane_core::reflect::leaves;
    std::string out = fmt::format("Curve {{ id: {}, name: ", curve.id);
    leaves::write_debug(curve.name, out);
    out += ", keys: [";
    bool first_key = true;
    for (const CurveKey& key : curve.keys()) {
        if (!first_key) out += ", ";
        first_key = false;
        out += fmt::format("CurveKey {{ id: {}, location: ", key.id);
        leaves::write_debug(key.location, out);
        out += ", value: ";
        leaves::write_debug(key.value, out);
        out += ", kind: ";
        if (std::holds_alternative<kind::Constant>(key.kind)) {
            out += "Constant";
        } else if (std::holds_alternative<kind::Linear>(key.kind)) {
            out += "Linear";
        } else {
            const auto& cubic = std::get<kind::Cubic>(key.kind);
            out += "Cubic { left_tangent: ";
            leaves::write_debug(cubic.left_tangent, out);
            out += ", right_tangent: ";
            leaves::write_debug(cubic.right_tangent, out);
            out += " }";
        }
        out += " }";
    }
    out += "] }";
    return out;
}

}  // namespace kelvane_math::curve
