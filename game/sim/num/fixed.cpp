#include "game/sim/num/fixed.hpp"

#include "common/panic.hpp"
#include "common/text.hpp"

namespace game::sim {

std::string Fixed::display() const {
    return common::fixed_decimals(value_, 4);
}
std::string Fixed::debug() const {
    return common::fixed_decimals(value_, 6);
}

namespace detail {

void division_by_zero(Fixed dividend) {
    common::panic("division by zero: " + dividend.display() + " / 0");
}

void sqrt_of_negative(Fixed value) {
    common::panic("sqrt of negative " + value.display());
}

void unordered(Fixed a, Fixed b) {
    common::panic("a simulation value is not a number: " + common::display_f64(a.to_f64()) + " against " +
                  common::display_f64(b.to_f64()));
}

void non_finite_f32() {
    common::panic("from_f32 of a non-finite value");
}

}  // namespace detail
}  // namespace game::sim
