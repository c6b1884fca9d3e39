#pragma once
// An operating-system event (window, device or input) as the window shell
// hands it to plug-ins and scripts. The windowed engine's shell gives it its
// cases; scripts take it by reference in `on_os_event`.

namespace kelvane_impl::engine {

struct OsEvent {};

}  // namespace kelvane_impl::engine
