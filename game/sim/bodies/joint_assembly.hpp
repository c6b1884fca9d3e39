#pragma once
// The joints' half of the assembly: each joint's bodies found by name and its
// frames put in their bodies' frames, then the final checks of the whole set.

#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/sim/bodies/piece_node.hpp"
#include "game/sim/bodies/pieces.hpp"

namespace game::sim::bodies::file {

// Appends one JointSpec per joint of a piece whose bodies (in body order,
// with their descriptions) start at `first_body`.
common::Result<void> resolve_joints(const std::vector<JointNode>& joints, std::string_view piece,
                                    std::size_t first_body, std::span<const BodyNode* const> nodes,
                                    std::span<const BodySpec> bodies, std::vector<JointSpec>& out);

// Marks every body a joint holds.
void mark_jointed(std::vector<BodySpec>& bodies, const std::vector<JointSpec>& joints);

// The invariants the solver relies on, and every joint's numbers.
common::Result<void> final_checks(const std::vector<BodySpec>& bodies, const std::vector<JointSpec>& joints,
                                  const std::vector<PieceSpec>& pieces);

}  // namespace game::sim::bodies::file
