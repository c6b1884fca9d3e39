#pragma once
// A keyframed curve from one float (usually a time) to another. Keys stay
// sorted by location; the left key of a stretch decides its shape: held,
// straight or a cubic Hermite segment.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_math::curve {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

namespace kind {
struct Constant {
    friend bool operator==(const Constant&, const Constant&) = default;
};
struct Linear {
    friend bool operator==(const Linear&, const Linear&) = default;
};
// Slopes are scaled by the size of the value step of the stretch.
struct Cubic {
    float left_tangent = 0.0f;   // incoming slope
    float right_tangent = 0.0f;  // outgoing slope

    VisitResult visit_members(Visitor& visitor);
    friend bool operator==(const Cubic&, const Cubic&) = default;
};
}  // namespace kind

// Stored ids: Constant 0, Linear 1, Cubic 2.
struct CurveKeyKind : std::variant<kind::Constant, kind::Linear, kind::Cubic> {
    using variant::variant;

    VisitResult visit(std::string_view region_name, Visitor& visitor);
};

KELVANE_REFLECT_ENUM(CurveKeyKind, "kelvane_math::curve::CurveKeyKind", "kelvane-core",
                     KELVANE_CASE(Constant, kind::Constant), KELVANE_CASE(Linear, kind::Linear),
                     KELVANE_CASE(Cubic, kind::Cubic, KELVANE_FIELD(left_tangent),
                                  KELVANE_FIELD(right_tangent)))

struct CurveKey {
    kelvane_core::uuid::Uuid id;
    float location = 0.0f;
    float value = 0.0f;
    CurveKeyKind kind;

    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const CurveKey&, const CurveKey&) = default;
};

class Curve {
public:
    kelvane_core::uuid::Uuid id = kelvane_core::uuid::Uuid::new_v4();
    std::string name;

    // No keys, a fresh id.
    Curve() = default;
    // Takes the keys over and sorts them; a fresh id.
    explicit Curve(std::vector<CurveKey> keys);

    const std::vector<CurveKey>& keys() const { return keys_; }
    // Whoever edits the keys directly calls sort_keys afterwards.
    std::vector<CurveKey>& keys_mut() { return keys_; }

    // Inserts before the first key whose location is not smaller.
    void add_key(CurveKey key);
    // Stable: keys at equal locations (or not comparable) keep their order.
    void sort_keys();

    // 0 without keys; the first or last key's value outside them.
    float value_at(float location) const;

    // A stored curve keeps its stored key order.
    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const Curve&, const Curve&) = default;

private:
    // The keys around x: the left one's index and the right one's.
    std::pair<std::size_t, std::size_t> fetch_at(float x) const;

    std::vector<CurveKey> keys_;
};

std::string debug_text(const Curve& curve);

// Seen whole: a curve lists no fields.
KELVANE_REFLECT_OPAQUE(Curve, "kelvane_math::curve::Curve", "kelvane-core")

}  // namespace kelvane_math::curve
