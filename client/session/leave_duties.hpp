#pragma once
// The session's row of leaving a track (app/session_flow.cpp's table): the
// session's `leave` over the records it reads and writes, handing the rows
// after it what leaving asks of the game (`Left`).

#include <optional>

#include "client/account/account_records.hpp"
#include "client/audio/game_audio.hpp"
#include "client/menu/menu_records.hpp"
#include "client/session/session.hpp"
#include "client/session/session_flow.hpp"
#include "client/session/session_records.hpp"
#include "client/session/track_arrival.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::session {

// The scene the session's cars leave: the game scene, when there is one.
struct LeaveTarget {
    kelvane_impl::scene::Scene* scene = nullptr;
};

// The session ended (`leave`); always what leaving asks of the game.
std::optional<Left> end_session(std::optional<Session>& session, SessionRecords& records, TrackArrival& arrival,
                                const LeaveTarget& target, client::menu::MenuRecords& menus,
                                client::account::AccountRecords& account_records, client::audio::GameAudio& sound);

}  // namespace client::session
