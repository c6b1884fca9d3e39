#include "game/track/placement.hpp"

namespace game::track {

common::Result<Placement> place_of(const NodeMatrix& m) {
    auto x = transform_dir(m, {1.0f, 0.0f, 0.0f});
    if (!x) return std::unexpected(x.error());
    auto y = transform_dir(m, {0.0f, 1.0f, 0.0f});
    if (!y) return std::unexpected(y.error());
    auto z = transform_dir(m, {0.0f, 0.0f, 1.0f});
    if (!z) return std::unexpected(z.error());

    const sim::Fixed tolerance(0.001);
    const sim::Fixed one(1.0);
    const bool square =
        x->dot(*y).abs() < tolerance && y->dot(*z).abs() < tolerance && x->dot(*z).abs() < tolerance;
    const bool unit = (x->length() - one).abs() < tolerance && (y->length() - one).abs() < tolerance &&
                      (z->length() - one).abs() < tolerance;
    const bool mirrored = handedness(m) < 0.0f;
    if (!square || !unit || mirrored) {
        return common::fail("a body or joint must have no scale: apply the scale in Blender");
    }

    auto position = transform_point(m, {0.0f, 0.0f, 0.0f});
    if (!position) return std::unexpected(position.error());
    return Placement{*position, sim::Quat::from_basis(x->normalized(), y->normalized(), z->normalized())};
}

}  // namespace game::track
