#include "client/input/seams.hpp"

namespace velarkin_client::input {

void on_os_event(Game&, const kelvane_impl::engine::OsEvent&) {}
void menu_key(Game&, int) {}
void menu_pads(Game&) {}
void rumble(Game&) {}
void play(Game&) {}

}  // namespace velarkin_client::input
