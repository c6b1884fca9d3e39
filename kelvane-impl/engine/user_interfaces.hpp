#pragma once
// The engine's user interfaces (a pool of the UI toolkit's interfaces, empty
// slots allowed), lent to plug-ins and scripts every call. The executor
// fills it in once the toolkit is there.

namespace kelvane_impl::engine {

class UserInterfaceContainer {};

}  // namespace kelvane_impl::engine
