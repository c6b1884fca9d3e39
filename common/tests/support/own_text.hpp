#pragma once
// Any bytes as own text, for a test that hands a sink what it must cope
// with (a line past the window, a control character) without the cut in
// between. Only the tests have this: the game's own code reaches the
// screen through literals, formats and the cut alone.
//
//   hud.set(ui, "notice", common::testing::own("a\nb"));

#include <string>
#include <string_view>

#include "common/own_text.hpp"

namespace common {

struct OwnTextForTests {
    static OwnText make(std::string_view bytes) { return OwnText(std::string(bytes)); }
};

namespace testing {

inline OwnText own(std::string_view bytes) {
    return OwnTextForTests::make(bytes);
}

}  // namespace testing
}  // namespace common
