#include "client/car/car_mesh/names.hpp"

namespace client::car::car_mesh {

std::optional<std::size_t> position_in(std::span<const std::string_view> names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return std::nullopt;
}

}  // namespace client::car::car_mesh
