#include "game/wire/version.hpp"

#include <fmt/format.h>

namespace game::wire {

std::string version_text() {
    return fmt::format("{} protocol {}", build_id(), PROTOCOL_VERSION);
}

}  // namespace game::wire
