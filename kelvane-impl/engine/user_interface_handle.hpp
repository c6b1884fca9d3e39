#pragma once
// The name of one of the engine's user interfaces (user_interfaces.hpp),
// for headers that only pass it on.

#include "kelvane-core/pool/handle.hpp"

namespace kelvane_impl::engine {

struct EngineUserInterface;
using UserInterfaceHandle = kelvane_core::pool::Handle<EngineUserInterface>;

}  // namespace kelvane_impl::engine
