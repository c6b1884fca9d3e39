#include "game/sim/environment/spring_params.hpp"

#include "game/sim/debug_form.hpp"

namespace game::sim {

void debug_fields(DebugForm& f, const SpringParams& p) {
    f.record("SpringParams")
        .field("lift", p.lift)
        .field("lift_gain", p.lift_gain)
        .field("bump", p.bump)
        .end();
}

}  // namespace game::sim
