#include "server/tests/support/session_fixture.hpp"

#include <filesystem>
#include <stdexcept>

#include "server/tests/support/test_server.hpp"

namespace server::testing {

std::shared_ptr<const game::track::Track> shared_test_track() {
    static const std::shared_ptr<const game::track::Track> track = [] {
        auto loaded = game::track::Track::load(test_map());
        if (!loaded) throw std::runtime_error(loaded.error().message);
        return std::make_shared<const game::track::Track>(std::move(*loaded));
    }();
    return track;
}

namespace {

game::wire::NetworkSocket loopback_socket() {
    auto socket = game::wire::NetworkSocket::bind("127.0.0.1:0");
    if (!socket) throw std::runtime_error(socket.error().message);
    return std::move(*socket);
}

}  // namespace

SessionFixture::SessionFixture()
    : session(loopback_socket(), "Test server",
              session::LoadedTrack{shared_test_track(), "data/maps/test_loop/map.glb",
                                   std::filesystem::file_size(test_map())},
              std::nullopt, t0) {}

SessionFixture::SessionFixture(session::LoadedTrack served)
    : session(loopback_socket(), "Test server", std::move(served), std::nullopt, t0) {}

void SessionFixture::deliver_bytes(TestDriver& driver, const std::vector<std::uint8_t>& bytes,
                                   session::Instant at) {
    driver.aim(*session.socket.local_address());
    session.handle_datagram(bytes, driver.address(), at);
}

void SessionFixture::deliver(TestDriver& driver, const ClientMessage& message, session::Instant at) {
    auto bytes = game::wire::NetworkSocket::serialize_message(message);
    if (!bytes) throw std::runtime_error(bytes.error().message);
    deliver_bytes(driver, *bytes, at);
}

game::wire::PlayerId SessionFixture::join(TestDriver& driver, const std::string& name, session::Instant at) {
    driver.ack_reliable = false;
    driver.aim(*session.socket.local_address());
    ClientMessage::Connect hello;
    hello.name = name;
    hello.version = game::wire::version_text();
    hello.car = "gt_v10";
    deliver(driver, ClientMessage{hello}, at);
    const auto found = session.clients.find(driver.address());
    if (found == session.clients.end()) throw std::runtime_error("the driver was not admitted");
    driver.id = found->second.id;
    return found->second.id;
}

game::wire::PlayerId SessionFixture::join_playing(TestDriver& driver, const std::string& name,
                                                  session::Instant at,
                                                  std::vector<game::wire::PlayerId> follows) {
    const auto id = join(driver, name, at);
    deliver(driver, ClientMessage{ClientMessage::TrackLoaded{session.track_hash}}, at);
    deliver(driver, ClientMessage{ClientMessage::Follow{std::move(follows)}}, at);
    return id;
}

void SessionFixture::ack_all(TestDriver& driver, session::Instant at) {
    auto& client = session.clients.at(driver.address());
    std::vector<std::uint32_t> seqs;
    for (const auto& p : client.pending) seqs.push_back(p.seq);
    for (auto seq : seqs) deliver(driver, ClientMessage{ClientMessage::Ack{seq}}, at);
}

void SessionFixture::settle_ladders() {
    session.save_ladder();
    if (!session.ladder_writer.flush(std::chrono::seconds(10)))
        throw std::runtime_error("the ladder writer did not finish within 10 s");
}

}  // namespace server::testing
