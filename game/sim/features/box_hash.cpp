#include "game/sim/features/box_hash.hpp"

#include <array>

namespace game::sim::features {

void append_box_bytes(std::vector<std::uint8_t>& out, const std::optional<track::Obb>& box) {
    if (!box) {
        out.insert(out.end(), {'n', 'o', 'n', 'e'});
        return;
    }
    const auto number = [&out](Fixed x) {
        std::uint64_t bits = x.to_bits();
        for (int i = 0; i < 8; ++i, bits >>= 8) out.push_back(static_cast<std::uint8_t>(bits & 0xff));
    };
    const auto vector = [&](const Vec3& v) {
        number(v.x);
        number(v.y);
        number(v.z);
    };
    vector(box->center);
    vector(box->axis0);
    vector(box->axis1);
    vector(box->axis2);
    number(box->half0);
    number(box->half1);
    number(box->half2);
}

}  // namespace game::sim::features
