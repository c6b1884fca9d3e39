#include "game/sim/bodies/density.hpp"

#include <cmath>

#include <fmt/format.h>

#include "common/text.hpp"
#include "game/sim/bodies/file.hpp"

namespace game::sim::bodies {

common::Result<std::optional<Fixed>> read_density(const nlohmann::json& extras, std::string_view body) {
    const std::optional<double> x = file::number(extras, "body_density");
    if (!x) return std::nullopt;
    if (!std::isfinite(*x) || *x < 1.0) {
        return common::fail(fmt::format("'{}': `body_density` must be at least 1 kg/m³, got {}", body,
                                        common::display_f64(*x)));
    }
    auto density = file::single(*x, "body_density", body);
    if (!density) return std::unexpected(density.error());
    return *density;
}

common::Result<void> apply_density(Pieces& pieces, std::string_view body, Fixed density) {
    for (std::size_t i = 0; i < pieces.bodies.size(); ++i) {
        if (*pieces.bodies[i].name != body) continue;
        Float& f = pieces.features.floats.at(i);
        f.scale = pieces.bodies[i].mass / (density * f.volume);
        pieces.densities.push_back({i, density});
        return {};
    }
    return common::fail(fmt::format("'{}': a body with a density that is in no piece", body));
}

}  // namespace game::sim::bodies
