#pragma once
// The panic path runs nothing of the panicking thread before its report, so
// a step whose failure must first leave something behind runs with panics
// turned into an exception on this thread: a caught one runs
// `before_report` and then goes on down the panic path with the same
// message, so the program still ends with the report and status 1.

#include <string>
#include <utility>

#include "common/panic.hpp"

namespace game::pilot::seams {

template <class Step, class Before>
auto guarded_step(Step&& step, Before&& before_report) {
    std::string message;
    {
        common::PanicCatcher catcher;
        try {
            return std::forward<Step>(step)();
        } catch (const common::PanicCaught& caught) {
            message = caught.what();
        }
    }
    std::forward<Before>(before_report)();
    common::panic(message);
}

}  // namespace game::pilot::seams
