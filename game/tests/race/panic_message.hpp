#pragma once
// The message a call panics with, or "<no panic>".

#include <string>

#include "common/panic.hpp"

namespace game::race::test_support {

template <class F>
std::string panic_message(F&& call) {
    common::PanicCatcher catcher;
    try {
        call();
    } catch (const common::PanicCaught& caught) {
        return caught.what();
    }
    return "<no panic>";
}

}  // namespace game::race::test_support
