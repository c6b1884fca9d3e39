#include "client/app/settings_sharing.hpp"

namespace client::app {

client::net::NetworkClient* session_link(std::optional<client::session::Session>& session) {
    return session && session->room.net ? &*session->room.net : nullptr;
}

}  // namespace client::app
