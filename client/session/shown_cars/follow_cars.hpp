#pragma once
// The pass that keeps a room session's shown cars: at most four times a
// second it works out the player's progress, picks the cars to show, and
// when the set changed tells the server and takes the cars no longer shown
// out of the scene.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "client/session/session.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/standings.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/scene/container.hpp"

namespace client::net {
struct RoomRecords;
}

namespace client::session::shown_cars {

// What the room tells of its drivers, as the pass reads it.
struct RoomView {
    std::span<const std::uint32_t> players;  // in the room's list order
    const game::wire::messages::Standings* standings = nullptr;
    const std::map<std::uint32_t, std::uint32_t>* progress = nullptr;  // as the drivers reported it
    std::uint32_t cars_shown = 12;                                     // the setting; 0 for no limit
};

// The player's own progress without a racing line: 10000 a checkpoint passed.
std::uint32_t checkpoint_progress(const game::race::RunState& run);

// One pass of a room session (the caller holds the room link) at `now`
// (s). `send` gets the shown cars message when the set
// changed or was never sent; `graph` loses the nodes of cars dropped.
void follow_cars(Session& s, double now, const RoomView& room, kelvane_impl::scene::graph::Graph& graph,
                 const std::function<void(const game::wire::messages::ClientMessage&)>& send);

// The pass of a room session with the room as the link knows it (`room`,
// the `standings` it last sent and the player's `cars_shown` setting), the
// shown cars message sent over the session's link and the dropped cars taken
// out of the game's `scene`; nothing solo, behind the menu or without that
// scene.
void follow_game_cars(std::optional<Session>& session, const net::RoomRecords& room,
                      const std::optional<game::wire::messages::Standings>& standings,
                      std::uint32_t cars_shown, double now, kelvane_impl::scene::SceneContainer& scenes,
                      std::optional<kelvane_impl::scene::SceneHandle> scene);

}  // namespace client::session::shown_cars
