#include "game/sim/car/step/soft.hpp"

#include "game/sim/num/dmath.hpp"

namespace game::sim::car::step::soft {

Fixed sinkage_share(Fixed a, Fixed n, Fixed p) {
    if (!(p > Fixed(0.0))) return Fixed(0.0);
    if (p >= a) return Fixed(1.0);
    const Fixed q = p / a;
    const Fixed inv = Fixed(1.0) / n;
    if (!(q > Fixed(0.0))) return Fixed(0.0);
    const Fixed s = dmath::exp(dmath::ln(q) * inv);
    if (s < Fixed(0.0)) return Fixed(0.0);
    if (s > Fixed(1.0)) return Fixed(1.0);
    return s;
}

Fixed compaction(const SurfaceProps& surface, Fixed length, Fixed share) {
    const Fixed m = surface.soft_exponent + Fixed(1.0);
    const Fixed e = share > Fixed(0.0) ? dmath::exp(dmath::ln(share) * m) : Fixed(0.0);
    const Fixed w = ((length * surface.soft_pressure) * surface.soft_depth) * e;
    return w / m;
}

}  // namespace game::sim::car::step::soft
