#include "client/scenario/seams.hpp"

#include <algorithm>

#include "client/app/game.hpp"

namespace client::scenario {

namespace link_seam {

struct Sent {
    const game::track::Track* track = nullptr;
    std::uint32_t claimed_run = 0;
};
Sent sent;

}  // namespace link_seam

void room_run_upkeep(velarkin_client::Game& game) {
    using game::wire::messages::ClientMessage;
    if (game.state != velarkin_client::GameState::Playing) return;
    if (!game.session || !game.session->net || !game.session->track || game.session->backdrop) return;
    session::Session& s = *game.session;
    link_seam::Sent& sent = link_seam::sent;
    if (sent.track != s.track.get()) {
        sent = {s.track.get(), 0};
        s.net->send_reliable(ClientMessage{ClientMessage::TrackLoaded{s.track_hash}});
    }
    if (!s.run) return;
    // A message carries at most 64 frames.
    while (s.first_unsent < s.run_inputs.size()) {
        const std::size_t upto = std::min<std::size_t>(s.run_inputs.size(), std::size_t{s.first_unsent} + 64);
        ClientMessage::Inputs inputs;
        inputs.run = s.run_number;
        inputs.first_tick = s.first_unsent;
        inputs.frames.assign(s.run_inputs.begin() + s.first_unsent,
                             s.run_inputs.begin() + static_cast<std::ptrdiff_t>(upto));
        s.net->send(ClientMessage{std::move(inputs)});
        s.first_unsent = static_cast<std::uint32_t>(upto);
    }
    const game::race::RunState& run = *s.run;
    if (run.finish_time && run.finish_tick && sent.claimed_run != s.run_number) {
        sent.claimed_run = s.run_number;
        ClientMessage::Finished claim;
        claim.run = s.run_number;
        claim.finish_tick = static_cast<std::uint32_t>(*run.finish_tick);
        claim.time = *run.finish_time;
        for (const auto& split : run.checkpoint_times)
            if (split) claim.splits.push_back(*split);
        claim.respawns = run.respawns;
        s.net->send_reliable(ClientMessage{std::move(claim)});
    }
}

}  // namespace client::scenario
