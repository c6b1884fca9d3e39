#include "client/net/network_client.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"

namespace client::net {

namespace {

constexpr std::string_view LINK_LOG = "velarkin_client::network_client";

}  // namespace

// What the owner and the reader thread hold together. The channel is a
// locked inbox that only grows on the reader's side, so the reader never
// waits for the owner beyond the lock.
struct NetworkClient::Shared {
    explicit Shared(game::wire::NetworkSocket s) : socket(std::move(s)) {}
    game::wire::NetworkSocket socket;
    std::atomic<bool> running{true};
    std::mutex lock;
    Inbox inbox;
    // The reader acknowledges each reliable message as it arrives, so that a
    // long frame on the owner's side (a first capture of the track's
    // reflections, say) never reads to the server as a driver gone away.
    // Off under a conditioner, whose losses and delays stand between the
    // socket and the owner.
    bool acks_on_arrival = false;
    std::atomic<std::uint64_t> bytes_sent{0};  // by the reader
    // When anything last went to the server, by either thread, in ticks of
    // the steady clock: the reader's keep-alive reads it.
    std::atomic<Instant::rep> last_sent{std::chrono::steady_clock::now().time_since_epoch().count()};

    // When the owner last ticked the link, 0 before its first tick: only a
    // link whose owner pings (the play link's `tick`) is kept alive, the
    // menu's status probe asks on its own clock and never pings.
    std::atomic<Instant::rep> last_ticked{0};

    void note_sent(Instant at) { last_sent.store(at.time_since_epoch().count()); }
    Instant sent_at() const { return Instant(Instant::duration(last_sent.load())); }
    std::optional<Instant> ticked_at() const {
        const Instant::rep at = last_ticked.load();
        if (at == 0) return std::nullopt;
        return Instant(Instant::duration(at));
    }
};

bool reader_pings(Instant now, Instant last_sent, std::optional<Instant> last_ticked) {
    if (!last_ticked) return false;
    return now - last_sent >= KEEP_ALIVE_AFTER && now - *last_ticked < KEEP_ALIVE_FOR;
}

std::uint64_t wall_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
    return static_cast<std::uint64_t>(whole.count()) * 1000 +
           static_cast<std::uint64_t>(nanos.count()) / 1'000'000;
}

common::Result<game::wire::SocketAddress> resolve_ipv4(std::string_view text) {
    auto found = game::wire::resolve_socket_addresses(text);
    if (!found) return common::fail(fmt::format("Cannot look up {}: {}", text, found.error().message));
    for (const game::wire::SocketAddress& address : *found)
        if (address.family == game::wire::SocketAddress::Family::v4) return address;
    return common::fail(fmt::format("{} resolved to no address", text));
}

namespace {

void read_datagrams(std::shared_ptr<NetworkClient::Shared> shared, game::wire::SocketAddress server);

}  // namespace

namespace {

// Any local IPv4 address, on a port the system chooses.
common::Result<game::wire::NetworkSocket> bind_socket() {
    auto socket = game::wire::NetworkSocket::bind("0.0.0.0:0");
    if (!socket) return common::fail(fmt::format("cannot bind a UDP socket: {}", socket.error().message));
    return socket;
}

// Blocking reads that give up after 100 ms, so that the reader looks at its
// running flag at least that often.
common::Result<void> read_with_timeout(const game::wire::NetworkSocket& socket) {
    const int fd = socket.socket();
    const int flags = ::fcntl(fd, F_GETFL);
    timeval timeout{0, 100'000};
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) < 0)
        return common::fail(fmt::format("socket read timeout: {}", std::strerror(errno)));
    return {};
}

// The detached "net-reader" thread; nothing ever joins it.
common::Result<void> spawn_reader(std::shared_ptr<NetworkClient::Shared> shared,
                                  const game::wire::SocketAddress& server) {
    try {
        std::thread(read_datagrams, std::move(shared), server).detach();
    } catch (const std::system_error& error) {
        return common::fail(fmt::format("spawn net reader: {}", error.what()));
    }
    return {};
}

}  // namespace

common::Result<NetworkClient> NetworkClient::connect(
    const game::wire::SocketAddress& server, std::optional<game::wire::net_sim::NetSimProfile> conditioner,
    std::uint64_t conditioner_seed) {
    auto socket = bind_socket();
    if (!socket) return std::unexpected(socket.error());
    if (auto waits = read_with_timeout(*socket); !waits) return std::unexpected(waits.error());
    NetworkClient client;
    client.shared_ = std::make_shared<Shared>(std::move(*socket));
    client.shared_->acks_on_arrival = !conditioner;
    client.server_ = server;
    if (auto reader = spawn_reader(client.shared_, server); !reader) return std::unexpected(reader.error());
    if (conditioner) client.conditioner_.emplace(*conditioner, conditioner_seed);
    client.last_datagram_at = std::chrono::steady_clock::now();
    return client;
}

NetworkClient::NetworkClient(NetworkClient&&) noexcept = default;

NetworkClient& NetworkClient::operator=(NetworkClient&& other) noexcept {
    if (this != &other) {
        if (shared_) shared_->running = false;
        shared_ = std::move(other.shared_);
        pending_ = std::move(other.pending_);
        seen_ids_ = std::move(other.seen_ids_);
        round_trips_ = std::move(other.round_trips_);
        taken_ = std::move(other.taken_);
        conditioner_ = std::move(other.conditioner_);
        server_ = other.server_;
        next_reliable_id_ = other.next_reliable_id_;
        ping_in_ = other.ping_in_;
        lines_ = std::move(other.lines_);
        last_datagram_at = other.last_datagram_at;
        bytes_received = other.bytes_received;
        bytes_sent = other.bytes_sent;
    }
    return *this;
}

NetworkClient::~NetworkClient() {
    if (shared_) shared_->running = false;
}

namespace {

// The sequence number of a reliable message from the server, if that is what
// the datagram holds.
std::optional<std::uint32_t> reliable_seq(std::span<const std::uint8_t> bytes) {
    auto plain = game::wire::unframe_message(bytes);
    if (!plain) return std::nullopt;
    auto decoded = game::wire::messages::decode_server_message(*plain);
    if (!decoded) return std::nullopt;
    if (auto* reliable = std::get_if<ServerMessage::Reliable>(&decoded->value)) return reliable->seq;
    return std::nullopt;
}

// One message from the reader thread, counted for the owner to fold in.
void send_from_reader(NetworkClient::Shared& shared, const ClientMessage& message,
                      const game::wire::SocketAddress& server) {
    auto bytes = game::wire::NetworkSocket::serialize_message(message);
    if (!bytes) common::panic(fmt::format("message failed to serialize: {}", bytes.error().message));
    shared.bytes_sent += bytes->size();
    shared.note_sent(std::chrono::steady_clock::now());
    if (auto sent = shared.socket.send_bytes_to(*bytes, server); !sent)
        common::log::warn(LINK_LOG, "send failed: {}", sent.error().message);
}

void acknowledge(NetworkClient::Shared& shared, std::uint32_t seq, const game::wire::SocketAddress& server) {
    send_from_reader(shared, ClientMessage{ClientMessage::Ack{seq}}, server);
}

// The owner has sent nothing for a while: the server hears a ping, which it
// counts as the driver's word like any other and answers as the owner's.
void keep_alive(NetworkClient::Shared& shared, const game::wire::SocketAddress& server) {
    if (!reader_pings(std::chrono::steady_clock::now(), shared.sent_at(), shared.ticked_at())) return;
    send_from_reader(shared, ClientMessage{ClientMessage::Ping{wall_ms()}}, server);
}

// One datagram into the reader's own buffer, as `NetworkSocket::recv_bytes`
// takes it (at most a whole datagram, the sender named), without the fresh
// 64 KiB buffer and copy that makes for every datagram: its length, nothing
// when the read timed out.
common::Result<std::optional<std::size_t>> receive_into(const game::wire::NetworkSocket& socket,
                                                        std::span<std::uint8_t> buffer,
                                                        game::wire::SocketAddress& from) {
    sockaddr_storage os{};
    socklen_t length = sizeof os;
    const ssize_t received = ::recvfrom(socket.socket(), buffer.data(), buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&os), &length);
    if (received < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) return std::optional<std::size_t>();
        return common::fail(
            fmt::format("could not receive a datagram: {}", std::system_category().message(error)));
    }
    auto sender = game::wire::from_os_address(os);
    if (!sender) return std::unexpected(sender.error());
    from = *sender;
    return std::optional<std::size_t>(static_cast<std::size_t>(received));
}

void read_datagrams(std::shared_ptr<NetworkClient::Shared> shared, game::wire::SocketAddress server) {
    common::set_thread_name("net-reader");
    std::vector<std::uint8_t> buffer(game::wire::max_datagram_size);
    game::wire::SocketAddress from;
    while (shared->running.load()) {
        // At least every receive time-out, however busy the owner is.
        keep_alive(*shared, server);
        auto got = receive_into(shared->socket, buffer, from);
        if (!got) {
            common::log::warn(LINK_LOG, "receive thread error: {}", got.error().message);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (!*got) continue;
        // Only the server is heard: anyone can send to an open port.
        if (!(from == server)) continue;
        const std::span<const std::uint8_t> bytes(buffer.data(), **got);
        const Instant at = std::chrono::steady_clock::now();
        // The owner holds the other reference; once it is gone nobody reads.
        if (shared.use_count() == 1) return;
        if (shared->acks_on_arrival)
            if (const auto seq = reliable_seq(bytes)) acknowledge(*shared, *seq, server);
        std::lock_guard guard(shared->lock);
        Inbox& inbox = shared->inbox;
        inbox.bytes.insert(inbox.bytes.end(), bytes.begin(), bytes.end());
        inbox.sizes.push_back(bytes.size());
        inbox.received.push_back(at);
    }
}

}  // namespace

void NetworkClient::send_bytes(std::span<const std::uint8_t> bytes) {
    if (!shared_) return;
    shared_->note_sent(std::chrono::steady_clock::now());
    if (auto sent = shared_->socket.send_bytes_to(bytes, server_); !sent)
        common::log::warn(LINK_LOG, "send failed: {}", sent.error().message);
}

void NetworkClient::send(const ClientMessage& message) {
    auto bytes = game::wire::NetworkSocket::serialize_message(message);
    if (!bytes) common::panic(fmt::format("message failed to serialize: {}", bytes.error().message));
    bytes_sent += bytes->size();
    send_bytes(*bytes);
}

void NetworkClient::send_reliable(const ClientMessage& message) {
    const std::uint32_t id = next_reliable_id_++;
    const ClientMessage wrapped{ClientMessage::Reliable{id, message}};
    auto bytes = game::wire::NetworkSocket::serialize_message(wrapped);
    if (!bytes) common::panic(fmt::format("message serializes: {}", bytes.error().message));
    bytes_sent += bytes->size();
    send_bytes(*bytes);
    pending_.push_back(Pending{std::move(*bytes), id, RELIABLE_RESEND_S, 1});
}

void NetworkClient::tick(float dt) {
    if (shared_) shared_->last_ticked = std::chrono::steady_clock::now().time_since_epoch().count();
    for (Pending& entry : pending_) {
        entry.resend_in -= dt;
        if (entry.resend_in <= 0.0f && entry.sends < RELIABLE_SENDS) {
            send_bytes(entry.bytes);
            ++entry.sends;
            entry.resend_in = RELIABLE_RESEND_S;
        }
    }
    std::erase_if(pending_, [](const Pending& entry) { return entry.sends >= RELIABLE_SENDS; });
    ping_in_ -= dt;
    if (ping_in_ <= 0.0f) {
        ping_in_ = PING_EVERY_S;
        send(ClientMessage{ClientMessage::Ping{wall_ms()}});
    }
}

std::vector<ServerMessage> NetworkClient::receive_all() {
    std::vector<ServerMessage> out;
    if (!shared_) return out;
    const Instant now = std::chrono::steady_clock::now();
    lines_.report(now);
    // Last call's inbox goes back to the reader empty, its room kept.
    taken_.clear();
    {
        std::lock_guard guard(shared_->lock);
        std::swap(taken_, shared_->inbox);
    }
    bytes_sent += shared_->bytes_sent.exchange(0);
    const std::vector<std::size_t>& sizes = taken_.sizes;
    // A busy room hands over hundreds of datagrams at once: the list grows once.
    out.reserve(sizes.size());
    bytes_received += taken_.bytes.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto bytes = std::span<const std::uint8_t>(taken_.bytes).subspan(start, sizes[i]);
        start += sizes[i];
        if (conditioner_)
            conditioner_->ingest(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), server_,
                                 taken_.received[i]);
        else
            take(bytes, out);
    }
    if (!conditioner_) {
        if (!sizes.empty()) last_datagram_at = now;
        return out;
    }
    for (const auto& due : conditioner_->pop_due(now)) {
        last_datagram_at = now;
        take(due.bytes, out);
    }
    return out;
}

void NetworkClient::take(std::span<const std::uint8_t> bytes, std::vector<ServerMessage>& out) {
    auto plain = game::wire::unframe_message(bytes);
    if (!plain) {
        common::log::limited(lines_, common::log::Level::warn, std::chrono::steady_clock::now(),
                             "undecodable datagram: {}", plain.error().message);
        return;
    }
    auto decoded = game::wire::messages::decode_server_message(*plain);
    if (!decoded) {
        common::log::limited(lines_, common::log::Level::warn, std::chrono::steady_clock::now(),
                             "unparseable server message: {}", decoded.error().message);
        return;
    }
    ServerMessage& message = *decoded;
    if (auto* pong = std::get_if<ServerMessage::Pong>(&message.value)) {
        const std::uint64_t wall = wall_ms();
        const std::uint64_t sample = wall > pong->sent_ms ? wall - pong->sent_ms : 0;
        round_trips_.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(sample, UINT32_MAX)));
        while (round_trips_.size() > ROUND_TRIP_SAMPLES) round_trips_.pop_front();
        out.push_back(ServerMessage{ServerMessage::Pong{pong->sent_ms, 0, {}, {}}});
    } else if (auto* reliable = std::get_if<ServerMessage::Reliable>(&message.value)) {
        if (!shared_ || !shared_->acks_on_arrival) send(ClientMessage{ClientMessage::Ack{reliable->seq}});
        if (std::find(seen_ids_.begin(), seen_ids_.end(), reliable->seq) != seen_ids_.end()) return;
        seen_ids_.push_back(reliable->seq);
        while (seen_ids_.size() > SEEN_RELIABLE_IDS) seen_ids_.pop_front();
        out.push_back(std::move(*reliable->message));
    } else if (auto* ack = std::get_if<ServerMessage::Ack>(&message.value)) {
        std::erase_if(pending_, [id = ack->seq](const Pending& entry) { return entry.id == id; });
    } else {
        out.push_back(std::move(message));
    }
}

std::size_t NetworkClient::waiting_count() const {
    if (!shared_) return 0;
    std::lock_guard guard(shared_->lock);
    return shared_->inbox.sizes.size();
}

std::uint32_t NetworkClient::ping_ms() const {
    if (round_trips_.empty()) return 0;
    return *std::min_element(round_trips_.begin(), round_trips_.end());
}

}  // namespace client::net
