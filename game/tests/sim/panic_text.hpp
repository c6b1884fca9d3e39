#pragma once
// The simulation tests' name for the shared panic catcher.

#include "common/tests/support/panic_text.hpp"

namespace game::sim::testing {

using common::testing::panic_text;

}  // namespace game::sim::testing
