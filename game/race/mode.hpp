#pragma once
// The room modes a driver can ask for, and the words the command line names
// them by.

#include <cstdint>
#include <optional>
#include <string_view>

namespace game::race::modes {

enum class Mode : std::uint8_t { TimeAttack = 0, Rounds = 1, Teams = 2, Cup = 3, Ranked = 4 };

// "time_attack", "rounds", "teams", "cup", "ranked".
std::string_view word(Mode mode);
// The mode of an exact word; nothing for any other.
std::optional<Mode> mode_named(std::string_view word);

}  // namespace game::race::modes
