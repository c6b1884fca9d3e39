#pragma once
// The desktop's clipboard as the window's interface offers it: the text a
// player copies from the menu (the sign-in link) goes to the clipboard of
// the window system the game's window lives on. SDL stays out of this header.
//
//   ui.set_clipboard(desktop_clipboard());   // none without a window system

#include <memory>

#include "kelvane-ui/widget/user_interface.hpp"

namespace client::input {

// The window system's clipboard, or none while SDL's video layer is not up
// (no window, a headless run).
std::unique_ptr<kelvane_ui::Clipboard> desktop_clipboard();

}  // namespace client::input
