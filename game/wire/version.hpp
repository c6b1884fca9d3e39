#pragma once
// Which build and which protocol a peer speaks. A room server admits only
// clients whose version text equals its own, so two builds never meet in a
// room: "<build id> protocol <number>", the build id being the first 12
// lower-case hexadecimal digits of the commit the program was built from.

#include <cstdint>
#include <string>
#include <string_view>

namespace game::wire {

inline constexpr std::uint32_t PROTOCOL_VERSION = 10;

// The 12 hexadecimal digits fixed at build time.
std::string_view build_id();

// "0123456789ab protocol 10".
std::string version_text();

}  // namespace game::wire
