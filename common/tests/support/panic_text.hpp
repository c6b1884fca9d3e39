#pragma once
// The message a call stops the program with, caught on the test's thread; ""
// when it returns normally.

#include <string>

#include "common/panic.hpp"

namespace common::testing {

template <class F>
std::string panic_text(F&& action) {
    common::PanicCatcher catcher;
    try {
        action();
    } catch (const common::PanicCaught& caught) {
        return caught.what();
    }
    return "";
}

}  // namespace common::testing
