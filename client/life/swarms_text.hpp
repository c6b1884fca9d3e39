#pragma once
// How the life's log lines and stop messages write its values: points and
// matrices in whole or shortest numbers, swarms by kind and fields, lists
// of names in quotes.

#include <span>
#include <string>
#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "game/scenery/life.hpp"

namespace client::life {

// "[10, 5, -3]": each component with no decimals.
std::string point_text(glm::vec3 p);
// Four columns of four, each as a bracketed list of shortest numbers.
std::string matrix_text(const glm::mat4& m);
// "Murmuration { birds: 600, radius: 80.0 }": the kind, then its fields in order.
std::string swarm_text(const game::scenery::Swarm& swarm);
// Whether the bytes are well-formed UTF-8.
bool valid_text(std::string_view bytes);

}  // namespace client::life
