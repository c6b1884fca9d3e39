#pragma once
// Once per drawn frame every remote player's run of a room session is
// stepped, in parallel, in the order of the remote-player table.

#include <cstdint>
#include <functional>
#include <optional>

#include "client/session/session.hpp"

namespace client::session::remote {

// The prediction lead for a remote player, none for no prediction; the
// car drawing decides it.
using LeadOf = std::function<std::optional<std::uint64_t>(PlayerId id)>;

// Steps the runs at `now` with the shared clock's `rate`, and with the
// sound `knobs` each car's wheel effects after every confirmed tick (none
// without knobs). Nothing without a loaded track.
void step_remotes(Session& s, const game::sim::car::CarParams& params, Instant now, std::uint32_t rate,
                  const LeadOf& lead = {}, const client::audio::SoundTune* knobs = nullptr);

}  // namespace client::session::remote
