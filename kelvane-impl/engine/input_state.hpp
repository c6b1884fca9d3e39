#pragma once
// The engine's keyboard and mouse state for the current step, which the
// window's event loop records before plug-ins and scripts see an event and
// the fixed step resets. Made empty; scripts read it through their context.

namespace kelvane_impl::engine {

struct InputState {};

}  // namespace kelvane_impl::engine
