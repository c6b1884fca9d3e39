#pragma once
// A session on loopback for tests that choose the instants themselves:
// datagrams are handed to it directly, with any `now`, and what it sends
// reaches the test drivers over loopback.

#include <chrono>
#include <memory>

#include "game/track/track.hpp"
#include "game/wire/version.hpp"
#include "server/session/session.hpp"
#include "server/tests/support/test_driver.hpp"

namespace server::testing {

// test_loop, read once for every test.
std::shared_ptr<const game::track::Track> shared_test_track();

struct SessionFixture {
    SessionFixture();
    // A session serving another track.
    explicit SessionFixture(session::LoadedTrack served);

    // Hands the message to the session as if `driver` had sent it at `at`.
    void deliver(TestDriver& driver, const ClientMessage& message, session::Instant at);
    void deliver_bytes(TestDriver& driver, const std::vector<std::uint8_t>& bytes, session::Instant at);
    // Connects the driver under the name at `at`; its id.
    game::wire::PlayerId join(TestDriver& driver, const std::string& name, session::Instant at);
    // Join, report the track, follow the others.
    game::wire::PlayerId join_playing(TestDriver& driver, const std::string& name, session::Instant at,
                                      std::vector<game::wire::PlayerId> follows = {});
    // Acknowledges everything the driver holds as a reliable envelope.
    void ack_all(TestDriver& driver, session::Instant at);
    // What the loop does at a turn's end for the ladder (its changes handed
    // to the writer), then waits until the writer has done everything.
    void settle_ladders();

    session::Instant t0 = std::chrono::steady_clock::now();
    session::Session session;
};

}  // namespace server::testing
