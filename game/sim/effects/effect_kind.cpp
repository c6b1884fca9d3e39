#include "game/sim/effects/effect_kind.hpp"

namespace game::sim {

std::optional<EffectKind> effect_kind_from_name(std::string_view name) {
    if (name == "reactor") return EffectKind::RocketBooster;
    for (std::size_t i = 0; i < effect_kind_names.size(); ++i) {
        if (effect_kind_names[i] == name) return static_cast<EffectKind>(i);
    }
    return std::nullopt;
}

}  // namespace game::sim
