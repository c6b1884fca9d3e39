#include "game/sim/bodies/links.hpp"

#include <variant>

#include <fmt/format.h>

namespace game::sim::bodies::links {

namespace {

const BodyState& body_in_piece(std::size_t body, std::size_t first_body, std::span<const BodyState> bodies) {
    if (body < first_body || body - first_body >= bodies.size()) {
        common::panic(fmt::format("a rope's body {} lies outside its piece's bodies {} to {}", body,
                                  first_body, first_body + bodies.size()));
    }
    return bodies[body - first_body];
}

}  // namespace

const RopeLinks* links_of(const JointSpec& joint) {
    const auto* rope = std::get_if<RopeSpec>(&joint.kind);
    if (rope == nullptr || !rope->links) return nullptr;
    return &*rope->links;
}

std::pair<Vec3, Vec3> ends(const JointSpec& joint, std::size_t first_body,
                           std::span<const BodyState> bodies) {
    const BodyState& a = body_in_piece(joint.a, first_body, bodies);
    const Vec3 near = a.position + a.orientation.rotate(joint.first.anchor);
    if (!joint.b) return {near, joint.second.anchor};
    const BodyState& b = body_in_piece(*joint.b, first_body, bodies);
    return {near, b.position + b.orientation.rotate(joint.second.anchor)};
}

}  // namespace game::sim::bodies::links
