#include "client/session/remote/relay.hpp"

#include "client/net/network_client.hpp"
#include "client/session/upload.hpp"
#include "common/log.hpp"

namespace client::session::remote {

std::optional<game::wire::messages::ClientMessage::ResendInputs> take_relay(
    Session& s, const game::sim::car::CarParams& params, const game::wire::messages::InputRelay& relay,
    Instant now, std::uint32_t rate) {
    if (!s.track) return std::nullopt;
    const PlayerId id = relay.player.value;
    if (s.room.own_id && *s.room.own_id == id) return std::nullopt;
    RemotePlayer& player = s.room.remotes[id];
    if (player.run && relay.run < player.run->id) return std::nullopt;
    if (!player.run || relay.run > player.run->id) {
        player.run = RemoteRun::fresh(params, *s.track, relay.run, relay.first_tick, now);
        // The old run's marks and dust do not carry into the new one.
        if (player.effects) player.effects->world.reset();
    }
    RemoteRun& run = *player.run;
    if (receive(run, relay.first_tick, relay.inputs, now, rate) != Arrival::Gap) return std::nullopt;
    // Ask again from the count held; what has arrived since is kept then.
    return game::wire::messages::ClientMessage::ResendInputs{
        relay.player, relay.run, static_cast<std::uint32_t>(run.received_inputs.size())};
}

void take_relays(Session& s, client::net::RoomRecords& room, const game::sim::car::CarParams& params,
                 const game::wire::messages::server::Relay& relayed, Instant now, std::uint32_t rate) {
    if (relayed.ack) take_inputs_held(s, *relayed.ack);
    for (const auto& relay : relayed.relays) {
        const bool own = s.room.own_id && *s.room.own_id == relay.player.value;
        if (!own && !s.room.remotes.contains(relay.player.value) && !room.player(relay.player)) {
            common::log::limited(room.lines, common::log::Level::info, std::chrono::steady_clock::now(),
                                 "{} is relaying before the room said who they are, waiting for them",
                                 relay.player);
            continue;
        }
        const auto again = take_relay(s, params, relay, now, rate);
        if (again && s.room.net) s.room.net->send({*again});
        const auto kept = s.room.remotes.find(relay.player.value);
        if (kept == s.room.remotes.end() || !kept->second.name.empty()) continue;
        if (const auto* info = room.player(relay.player)) kept->second.name = info->name;
    }
}

}  // namespace client::session::remote
