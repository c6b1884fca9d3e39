#include "client/session/upload.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/wire/car_state_hash.hpp"

namespace client::session {

void upload_tick(Session& s) {
    using game::wire::messages::ClientMessage;
    if (!s.run) return;
    const std::uint64_t t = s.run->ticks;
    if (t % UPLOAD_EVERY_TICKS == 0) {
        const std::uint64_t n = s.this_run.inputs.size();
        if (s.this_run.acked_inputs >= s.this_run.first_unsent) {
            s.this_run.resend_at = n + RESEND_AFTER_INPUTS;
        } else if (n >= s.this_run.resend_at) {
            // Nothing came back for what went: it goes again from what the
            // server confirmed.
            s.this_run.first_unsent = s.this_run.acked_inputs;
            s.this_run.resend_at = n + RESEND_AFTER_INPUTS;
        }
        if (s.this_run.first_unsent < n) {
            const std::uint64_t end =
                std::min<std::uint64_t>(s.this_run.first_unsent + MOST_INPUTS_A_BATCH, n);
            ClientMessage::Inputs batch;
            batch.run = s.own.number;
            batch.first_tick = s.this_run.first_unsent;
            batch.frames.assign(s.this_run.inputs.begin() + s.this_run.first_unsent,
                                s.this_run.inputs.begin() + static_cast<std::ptrdiff_t>(end));
            batch.hashes = std::exchange(s.this_run.pending_hashes, {});
            batch.progress = s.this_run.own_progress;
            if (s.room.net) s.room.net->send(ClientMessage{std::move(batch)});
            s.this_run.first_unsent = static_cast<std::uint32_t>(end);
        } else if (!s.room.net) {
            s.this_run.pending_hashes.clear();
        }
    }
    // A tuned car's run is never re-driven by a server, so it proves nothing.
    if (t % HASH_EVERY_TICKS == 0 && !s.own.tuned) {
        s.this_run.pending_hashes.push_back({s.own.number, static_cast<std::uint32_t>(t & 0xffff'ffffu),
                                             game::wire::hash_car_state(s.run->car)});
    }
}

void flush_run(Session& s) {
    using game::wire::messages::ClientMessage;
    if (!s.room.net || !s.run) return;
    const std::size_t n = s.this_run.inputs.size();
    for (std::size_t first = s.this_run.acked_inputs; first < n; first += MOST_INPUTS_A_BATCH) {
        const std::size_t end = std::min(first + MOST_INPUTS_A_BATCH, n);
        ClientMessage::Inputs batch;
        batch.run = s.own.number;
        batch.first_tick = static_cast<std::uint32_t>(first);
        batch.frames.assign(s.this_run.inputs.begin() + static_cast<std::ptrdiff_t>(first),
                            s.this_run.inputs.begin() + static_cast<std::ptrdiff_t>(end));
        batch.hashes = std::exchange(s.this_run.pending_hashes, {});
        batch.progress = s.this_run.own_progress;
        s.room.net->send(ClientMessage{std::move(batch)});
    }
}

void take_inputs_held(Session& s, const game::wire::messages::InputsHeld& held) {
    if (held.run != s.own.number || held.held <= s.this_run.acked_inputs) return;
    const std::uint64_t recorded = s.this_run.inputs.size();
    s.this_run.acked_inputs = static_cast<std::uint32_t>(std::min<std::uint64_t>(held.held, recorded));
    s.this_run.first_unsent = std::max(s.this_run.first_unsent, s.this_run.acked_inputs);
    s.this_run.resend_at = recorded + RESEND_AFTER_INPUTS;
}

void claim_finish(Session& s) {
    if (!s.run || s.own.tuned || !s.room.net) return;
    const game::race::RunState& run = *s.run;
    if (!run.finish_tick) common::panic("finish ticks");
    if (!run.finish_time) common::panic("finish time");
    game::wire::messages::ClientMessage::Finished claim;
    claim.run = s.own.number;
    if (*run.finish_tick > std::numeric_limits<std::uint32_t>::max())
        common::panic(fmt::format("finish tick {} does not fit a finish claim", *run.finish_tick));
    claim.finish_tick = static_cast<std::uint32_t>(*run.finish_tick);
    claim.time = *run.finish_time;
    for (const auto& split : run.checkpoint_times) {
        if (!split) common::panic("a finished run has collected every checkpoint");
        claim.splits.push_back(*split);
    }
    claim.respawns = run.respawns;
    s.room.net->send_reliable(game::wire::messages::ClientMessage{std::move(claim)});
}

void report_track_loaded(Session& s) {
    if (!s.room.net || !s.track || s.backdrop.on || s.room.reported_track == s.track.get()) return;
    s.room.reported_track = s.track.get();
    s.room.net->send_reliable(game::wire::messages::ClientMessage{
        game::wire::messages::ClientMessage::TrackLoaded{s.identity.track_hash}});
}

}  // namespace client::session
