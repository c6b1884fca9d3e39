#include "game/sim/num/determinism.hpp"

namespace game::sim {

const char* build_flavour() {
#ifdef NDEBUG
    return "release";
#else
    return "debug";
#endif
}

}  // namespace game::sim
