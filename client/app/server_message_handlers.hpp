#pragma once
// What `handle_message` does with each kind of server message: one
// handler per kind, named by its type, over the records the room's messages
// carry out their work in (`RoomMessages`). The set is visited through
// `visit_message`, which refuses to compile a message variant with a kind
// the set does not name, so a kind added to the wire cannot be dropped
// without a word: it gets a handler, or a handler saying why it is ignored.
// A kind that merely converts to a named one (a record built on another) is
// refused too: it is not handed to its neighbour's handler.
//
//   visit_message(ServerMessageHandlers{records, now, context}, message.value);
//
// The definitions are in server_messages.cpp; the compile check in
// client/tests/message_handlers_compile/ visits the real set with a variant
// one kind longer.

#include <type_traits>
#include <variant>

#include "client/app/flows.hpp"
#include "client/app/update_values.hpp"
#include "game/wire/messages/server_message.hpp"

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace client::app {

// What the room server's messages change: the room link and what the
// session, the HUD, the announcer and a scenario keep of the room; the
// room's track entered or left on an admission, a refusal or a track
// change, and the room's race followed, are asked for.
using RoomMessages =
    flows::Records<flows::RoomLink, SessionSlot, ScenarioSlot, flows::GameAudio, flows::GameSettings, GameState,
                   flows::HudRecords, SceneSlot, flows::TuningRecords, FrameRecords, ClientConfig,
                   flows::AccountRecords, Asked>;

// The room's next track, the old one left: the announcer tells it, a new
// session around the carried link enters it.
using NextRoomTracking = flows::Joined<RoomTrack, flows::Records<flows::RoomLink, flows::GameAudio>>;
void enter_next_room_track(const NextRoomTracking& records, asks::NextRoomTrack next,
                           const kelvane_resource::ResourceManager& manager);

// One message of the room server, to its handler; nothing without a
// session. Never fails.
void handle_message(const RoomMessages& records, Now now, game::wire::messages::ServerMessage message,
                    kelvane_impl::engine::PluginContext& context);

struct ServerMessageHandlers {
    using SM = game::wire::messages::ServerMessage;

    RoomMessages records;
    Now now;
    kelvane_impl::engine::PluginContext& context;

    void operator()(SM::ConnectAccepted& m) const;
    void operator()(SM::TrackChange& m) const;
    void operator()(SM::ConnectRejected& m) const;
    void operator()(SM::PlayerJoined& m) const;
    void operator()(SM::PlayerLeft& m) const;
    void operator()(SM::InputsReceived& m) const;
    void operator()(SM::Relay& m) const;
    void operator()(SM::Finished& m) const;
    void operator()(SM::RunRejected& m) const;
    void operator()(SM::Standings& m) const;
    void operator()(SM::Chat& m) const;
    void operator()(SM::Pong& m) const;
    void operator()(SM::Reliable& m) const;
    void operator()(SM::Ack& m) const;
    void operator()(SM::CarStyleChanged& m) const;
    void operator()(SM::RoomState& m) const;
    void operator()(SM::Status& m) const;
    void operator()(SM::Progress& m) const;
    void operator()(SM::RoomChanged& m) const;
    void operator()(SM::RosterEntry& m) const;
    void operator()(SM::Board& m) const;

    // Every other type is refused here rather than converted to a kind
    // above: only an exact kind has a handler.
    template <class Kind>
    void operator()(Kind&) const = delete;
};

namespace server_message_handlers_detail {

template <class Handlers, class Variant>
struct HandlesEveryKind : std::false_type {};

template <class Handlers, class... Kinds>
struct HandlesEveryKind<Handlers, std::variant<Kinds...>>
    : std::bool_constant<(std::is_invocable_v<const Handlers&, Kinds&> && ...)> {};

}  // namespace server_message_handlers_detail

// Whether `Handlers` has a handler of its own for every kind of `Variant`.
template <class Handlers, class Variant>
inline constexpr bool handles_every_kind =
    server_message_handlers_detail::HandlesEveryKind<Handlers, Variant>::value;

// Hands `message` to the handler of its kind.
template <class Handlers, class Variant>
void visit_message(const Handlers& handlers, Variant& message) {
    static_assert(handles_every_kind<Handlers, Variant>, "a server message kind has no handler of its own");
    // Only the assertion speaks when a kind is missing, not the visit too.
    if constexpr (handles_every_kind<Handlers, Variant>) std::visit(handlers, message);
}

}  // namespace client::app
