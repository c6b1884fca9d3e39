#include "game/sim/solver/softness.hpp"

#include "game/sim/debug_form.hpp"

namespace game::sim::solver {

Softness Softness::spring(Fixed k, Fixed c, Fixed k_inv) {
    const Fixed w2 = k * k_inv;
    if (w2 < Fixed(0.0)) w2.sqrt();  // stops with the square-root message
    if (w2 == Fixed(0.0)) return rigid();
    const Fixed omega = w2.sqrt();
    const Fixed cm = c * k_inv;
    const Fixed z = cm / (omega + omega) + cm / (omega + omega);  // twice the damping ratio
    const Fixed h_omega = Fixed(0.00125) * omega;
    const Fixed a1 = z + h_omega;
    const Fixed a2 = h_omega * a1;
    const Fixed a3 = Fixed(1.0) / (Fixed(1.0) + a2);
    return {omega / a1, a2 * a3, a3};
}

void debug_fields(DebugForm& f, const Softness& s) {
    f.record("Softness")
        .field("bias_rate", s.bias_rate)
        .field("mass_scale", s.mass_scale)
        .field("impulse_scale", s.impulse_scale)
        .end();
}

}  // namespace game::sim::solver
