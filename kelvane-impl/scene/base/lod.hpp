#pragma once
// Levels of detail: a group of cascades, each naming the nodes drawn only
// while the observer is within a range of normalized distances (0 at the
// near clip distance, 1 at the far one, both bounds inclusive). The renderer
// applies a group per observer (`apply_lod_visibility` below defines what
// the numbers mean); nothing checks that the ranges of a group's levels do
// not overlap: a node named by several levels takes the last one's verdict.
//
// Saved form: "Levels", a list of regions with "Begin", "End" (F32) and
// "Objects" (a list of node handles).

#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"

namespace kelvane_impl::scene::base {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

struct LevelOfDetail {
    float begin = 0.0f;
    float end = 0.0f;
    std::vector<kelvane_core::pool::Handle<node::Node>> objects;

    // Whether a node at `distance` from the observer is shown by this level.
    bool is_visible_at(float distance, float z_near, float z_far) const {
        const float normalized = (distance - z_near) / (z_far - z_near);
        return begin <= normalized && normalized <= end;
    }

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const LevelOfDetail&, const LevelOfDetail&) = default;
};

KELVANE_REFLECT(
    LevelOfDetail, "kelvane_impl::scene::base::LevelOfDetail", "kelvane-impl",
    type_doc(" Level of detail is a collection of objects for given normalized distance range. "
             "Objects will be rendered only if they're in specified range."),
    KELVANE_FIELD(begin, doc(" Beginning of the range in which the level will be visible. It is "
                             "expressed in normalized coordinates: where 0.0 - closest to camera, "
                             "1.0 - farthest from camera.")),
    KELVANE_FIELD(end, doc(" End of the range in which the level will be visible. It is expressed in "
                           "normalized coordinates: where 0.0 - closest to camera, 1.0 - farthest "
                           "from camera.")),
    KELVANE_FIELD(objects, doc(" List of objects, where each object represents level of detail of "
                               "parent's LOD group.")))

struct LodGroup {
    std::vector<LevelOfDetail> levels;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const LodGroup&, const LodGroup&) = default;
};

KELVANE_REFLECT(
    LodGroup, "kelvane_impl::scene::base::LodGroup", "kelvane-impl",
    type_doc(" LOD (Level-Of-Detail) group is a set of cascades (levels), where each cascade "
             "takes specific distance range. Each cascade contains list of objects that should or "
             "should not be rendered if distance satisfy range. LOD groups are used to optimize "
             "rendering of complex objects: far objects are drawn with fewer details. Note that "
             "the engine does not check for overlapping cascades, it is up to you to ensure that "
             "cascades do not overlap."),
    KELVANE_FIELD(levels, doc(" Set of cascades.")))

}  // namespace kelvane_impl::scene::base
