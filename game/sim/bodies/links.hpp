#pragma once
// The points of a piece's ropes: where a rope hangs between, and the points
// of a rope at rest, laid out straight from end to end.

#include <cstddef>
#include <span>
#include <utility>

#include "common/panic.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/sim/bodies/pieces_run.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies::links {

// The most links a rope is simulated with; its points fit a fixed scratch.
inline constexpr std::size_t most_links = 64;

// The rope's drawn links, when the joint is a rope that has some.
const RopeLinks* links_of(const JointSpec& joint);

// The two world points a rope hangs between: its first body's anchor, and
// its second body's anchor or its fixed world point. The joint's body indices
// are the track's; `first_body` is the piece's first.
std::pair<Vec3, Vec3> ends(const JointSpec& joint, std::size_t first_body, std::span<const BodyState> bodies);

// The n + 1 points of a rope of n links at rest, near end first, still.
template <class Each>
void rest(const JointSpec& joint, std::size_t first_body, std::span<const BodyState> bodies, Each&& each) {
    const RopeLinks* rope = links_of(joint);
    if (rope == nullptr) return;
    if (rope->count == 0) common::panic("ratio with zero denominator");
    const auto [near, far] = ends(joint, first_body, bodies);
    const Vec3 span = far - near;
    const Fixed n(static_cast<double>(rope->count));
    for (std::uint32_t k = 0; k <= rope->count; ++k) {
        each(LinkState{near + span * (Fixed(static_cast<double>(k)) / n), Vec3{}});
    }
}

// The rest points of every rope of a piece that has points, joint by joint.
template <class Each>
void ropes(const Pieces& pieces, const PieceSpec& spec, std::span<const BodyState> bodies, Each&& each) {
    for (std::size_t j = spec.joints.first; j < spec.joints.end; ++j) {
        rest(pieces.joints.at(j), spec.bodies.first, bodies, each);
    }
}

}  // namespace game::sim::bodies::links
