#include "client/app/settings_sharing.hpp"

namespace client::app {

client::net::NetworkClient* session_link(client::session::RoomSide* room) {
    return room && room->net ? &*room->net : nullptr;
}

}  // namespace client::app
