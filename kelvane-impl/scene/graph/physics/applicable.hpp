#pragma once
// Values a physics node must not hand the engine (a NaN velocity, a
// negative mass) poison its solver or stop the program on its checks. Such
// a value stays on the node, the engine keeps what it had, and the log says
// "{owner}: {field} is not applied" once for each change.

#include <string_view>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::scene::graph::physics {

// Whether a node's value may go to the engine; when not, says so: the node
// keeps the value, the engine keeps what it had. `owner` names the node
// ("Rigid body Crate").
inline bool applicable(bool ok, std::string_view owner, std::string_view field) {
    if (!ok) {
        kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Warning,
                                        fmt::format("{}: {} is not applied", owner, field));
    }
    return ok;
}

}  // namespace kelvane_impl::scene::graph::physics
