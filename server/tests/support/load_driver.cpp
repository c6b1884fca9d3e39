#include "server/tests/support/load_driver.hpp"

#include <poll.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "game/wire/datagram.hpp"
#include "game/wire/record.hpp"
#include "game/wire/version.hpp"

namespace server::testing::load {
namespace {

using game::wire::messages::InputRelay;
using game::wire::messages::StateHash;

constexpr auto CONNECT_EVERY = 250ms;
constexpr auto RELIABLE_EVERY = 250ms;
constexpr auto PING_EVERY = 1s;
constexpr auto REPORT_EVERY = 3s;
constexpr auto FOLLOWS_EVERY = 100ms;
constexpr auto ASK_EVERY = 150ms;
constexpr auto SETTLE_RESEND_EVERY = 300ms;
constexpr std::uint32_t SETTLE_MESSAGES = 16;  // Inputs sent again in one settling pass

SocketAddress loopback(std::uint16_t port) {
    return SocketAddress::v4({127, 0, 0, 1}, port);
}

game::wire::NetworkSocket bind_loopback() {
    auto bound = game::wire::NetworkSocket::bind("127.0.0.1:0");
    if (!bound) throw std::runtime_error(bound.error().message);
    return std::move(*bound);
}

std::vector<std::uint8_t> framed(const ClientMessage& message) {
    auto bytes = game::wire::NetworkSocket::serialize_message(message);
    if (!bytes) throw std::runtime_error(bytes.error().message);
    return std::move(*bytes);
}

std::uint64_t mix(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Whether a server message carries a car look, which may make its datagram
// larger than the limit the others keep.
bool carries_a_look(const ServerMessage& message) {
    const ServerMessage* m = &message;
    if (const auto* envelope = std::get_if<ServerMessage::Reliable>(&m->value)) m = &*envelope->message;
    return std::holds_alternative<ServerMessage::RosterEntry>(m->value) ||
           std::holds_alternative<ServerMessage::PlayerJoined>(m->value) ||
           std::holds_alternative<ServerMessage::CarStyleChanged>(m->value);
}

std::optional<ServerMessage> decode(const std::vector<std::uint8_t>& bytes) {
    const auto content = game::wire::unframe_message(bytes);
    if (!content) return std::nullopt;
    auto message = game::wire::messages::decode_server_message(*content);
    if (!message) return std::nullopt;
    return std::move(*message);
}

std::uint64_t micros_since(Instant epoch, Instant at) {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(at - epoch).count()));
}

void pin_to(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    (void)pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

}  // namespace

WireInput input_of(std::uint32_t player, std::uint32_t run, std::uint32_t tick) {
    const std::uint64_t z = mix((std::uint64_t{player} << 40) ^ (std::uint64_t{run} << 24) ^ tick);
    WireInput input;
    for (std::size_t i = 0; i < input.bytes.size(); ++i)
        input.bytes[i] = static_cast<std::uint8_t>(z >> (8 * i));
    input.bytes[6] = static_cast<std::uint8_t>(input.bytes[6] & 0x1E);  // flags in bits 1 to 4
    // Neighbouring ticks always differ in their first byte.
    input.bytes[0] = static_cast<std::uint8_t>((input.bytes[0] & 0xFE) | (tick & 1));
    return input;
}

std::uint32_t claimed_finish_tick(std::uint32_t run_ticks, std::uint32_t run) {
    const std::uint32_t latest = run_ticks - COUNTDOWN_TICKS - SEND_EVERY;
    return latest - std::min(run, latest / 2);
}

// --- one driver

LoadDriver::LoadDriver(Fleet& fleet, std::uint32_t index)
    : fleet_(fleet),
      socket_(bind_loopback()),
      server_(loopback(fleet.port)),
      name_(fmt::format("{}{}", fleet.name_prefix, index)),
      index_(index) {
    if (fleet.net_sim) net_sim_.emplace(*fleet.net_sim, fleet.net_sim_seed * 7919 + index);
}

void LoadDriver::send(const ClientMessage& message) {
    (void)socket_.send_bytes_to(framed(message), server_);
}

void LoadDriver::send_reliable(const ClientMessage& message, Instant now) {
    const std::uint32_t seq = next_seq_++;
    auto bytes = framed(ClientMessage{ClientMessage::Reliable{seq, message}});
    (void)socket_.send_bytes_to(bytes, server_);
    unacked_[seq] = Outgoing{std::move(bytes), now + RELIABLE_EVERY};
}

void LoadDriver::receive(Instant now) {
    for (int n = 0; n < 256; ++n) {
        auto got = socket_.recv_bytes();
        if (!got || !*got) return;
        auto& datagram = **got;
        if (net_sim_) {
            net_sim_->ingest(std::move(datagram.bytes), datagram.from, now);
        } else {
            take(std::move(datagram.bytes), now);
        }
    }
}

void LoadDriver::take(std::vector<std::uint8_t> bytes, Instant now) {
    ++tally_.datagrams;
    tally_.bytes += bytes.size();
    tally_.largest = std::max(tally_.largest, bytes.size());
    const auto message = decode(bytes);
    if (!message) {
        ++tally_.undecodable;
        return;
    }
    if (!carries_a_look(*message)) {
        tally_.largest_plain = std::max(tally_.largest_plain, bytes.size());
        if (bytes.size() > DATAGRAM_LIMIT) ++tally_.over_limit;
    }
    if (const auto* envelope = std::get_if<ServerMessage::Reliable>(&message->value)) {
        // Every copy is acknowledged, since an acknowledgement may be lost;
        // the message inside is taken once.
        send(ClientMessage{ClientMessage::Ack{envelope->seq}});
        if (!taken_.insert(envelope->seq).second) {
            ++tally_.reliable_repeats;
            return;
        }
        ++tally_.reliable_taken;
        handle(*envelope->message, now);
        return;
    }
    handle(*message, now);
}

void LoadDriver::handle(const ServerMessage& message, Instant now) {
    using M = ServerMessage;
    const auto on_held = [&](const game::wire::messages::InputsHeld& held) {
        if (held.run != run_ || held.held <= held_) return;
        held_ = std::min(held.held, recorded_);
        deadline_ = recorded_ + RESEND_MARGIN;
    };
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, M::ConnectAccepted>) {
                if (id_) return;
                id_ = m.you;
                track_hash_ = m.track_hash;
                send_reliable(ClientMessage{ClientMessage::TrackLoaded{track_hash_}}, now);
                track_reported_ = true;
            } else if constexpr (std::is_same_v<T, M::ConnectRejected>) {
                if (!id_ && !rejected_) rejected_ = m.reason;
                rejections.push_back(m.reason);
            } else if constexpr (std::is_same_v<T, M::Ack>) {
                unacked_.erase(m.seq);
            } else if constexpr (std::is_same_v<T, M::RosterEntry>) {
                if (!id_ || m.player.id != *id_) mates_.insert(m.player.id.value);
            } else if constexpr (std::is_same_v<T, M::PlayerJoined>) {
                if (!id_ || m.player.id != *id_) mates_.insert(m.player.id.value);
            } else if constexpr (std::is_same_v<T, M::PlayerLeft>) {
                mates_.erase(m.player.value);
                tally_.left.insert(m.player.value);
            } else if constexpr (std::is_same_v<T, M::InputsReceived>) {
                on_held(m.held);
            } else if constexpr (std::is_same_v<T, M::Relay>) {
                if (m.ack) on_held(*m.ack);
                for (const InputRelay& relay : m.relays) take_relay(relay, now);
            } else if constexpr (std::is_same_v<T, M::Pong>) {
                ++tally_.pongs;
            } else if constexpr (std::is_same_v<T, M::Finished>) {
                finishes.emplace_back(m.player.value, m.run);
            } else if constexpr (std::is_same_v<T, M::Standings>) {
                standings = m.standings;
            }
        },
        message.value);
}

constexpr std::size_t MAX_AHEAD = 256;  // pieces kept past a gap, per followed run

bool LoadDriver::hold(Followed& f, std::uint32_t player, std::uint32_t run, std::uint32_t first,
                      const std::vector<WireInput>& inputs) {
    const std::uint32_t end = first + static_cast<std::uint32_t>(inputs.size());
    if (first > f.held || end <= f.held) return false;
    // Only the fleet's drivers drive `input_of`; others in the room (a test's
    // own drivers) drive what they like.
    const bool ours = player < MAX_IDS && fleet_.runs[player].load(std::memory_order_acquire) != 0;
    for (std::uint32_t t = f.held; ours && t < end; ++t) {
        if (inputs[t - first] != input_of(player, run, t)) ++tally_.relay_mismatches;
    }
    tally_.relayed_ticks += end - f.held;
    f.held = end;
    return true;
}

void LoadDriver::take_relay(const InputRelay& relay, Instant now) {
    const std::uint32_t player = relay.player.value;
    Followed& f = followed_[{player, relay.run}];
    if (relay.first_tick > f.held) {
        ++tally_.relay_gaps;
        if (f.ahead.size() < MAX_AHEAD) f.ahead.emplace(relay.first_tick, relay.inputs);
        ask_again(player, relay.run, f.held, now);
        return;
    }
    if (!hold(f, player, relay.run, relay.first_tick, relay.inputs)) return;
    const std::uint32_t end = f.held;
    // Pieces that came early continue it now.
    while (!f.ahead.empty() && f.ahead.begin()->first <= f.held) {
        const auto piece = f.ahead.extract(f.ahead.begin());
        hold(f, player, relay.run, piece.key(), piece.mapped());
    }
    // Latency: from the instant the last of these frames was recorded by its
    // driver to now.
    if (player < MAX_IDS) {
        const std::uint64_t entry = fleet_.runs[player].load(std::memory_order_acquire);
        if (entry != 0 && (entry & 0xFFFF) == (relay.run & 0xFFFF)) {
            const Instant recorded =
                fleet_.epoch + std::chrono::microseconds(entry >> 16) + TICK * static_cast<std::int64_t>(end);
            tally_.latency.add(std::chrono::duration_cast<std::chrono::microseconds>(now - recorded));
        }
    }
}

void LoadDriver::ask_again(std::uint32_t player, std::uint32_t run, std::uint32_t from, Instant now) {
    Followed& f = followed_[{player, run}];
    if (now - f.asked < ASK_EVERY) return;
    f.asked = now;
    ++tally_.resend_asks;
    send(ClientMessage{ClientMessage::ResendInputs{PlayerId{player}, run, from}});
}

std::uint32_t LoadDriver::expected_frames(std::uint32_t player, std::uint32_t run) const {
    if (player >= MAX_IDS) return 0;
    const std::uint64_t entry = fleet_.runs[player].load(std::memory_order_acquire);
    const std::uint32_t current = static_cast<std::uint32_t>(entry & 0xFFFF);
    if (entry == 0) return 0;
    if ((run & 0xFFFF) != current) return fleet_.run_ticks;
    const std::uint32_t final = fleet_.final_frames[player].load(std::memory_order_acquire);
    return final == 0 ? 0 : final - 1;
}

void LoadDriver::update_follows(Instant now) {
    if (!id_ || now - follows_checked_ < FOLLOWS_EVERY) return;
    follows_checked_ = now;
    // The mates after this driver's own number, round the room.
    std::vector<PlayerId> wanted;
    const auto start = mates_.upper_bound(id_->value);
    for (auto it = start; it != mates_.end() && wanted.size() < MAX_FOLLOWS; ++it)
        wanted.push_back(PlayerId{*it});
    for (auto it = mates_.begin(); it != start && wanted.size() < MAX_FOLLOWS; ++it)
        wanted.push_back(PlayerId{*it});
    if (wanted == follows_) return;
    follows_ = wanted;
    send_reliable(ClientMessage{ClientMessage::Follow{wanted}}, now);
}

void LoadDriver::start_run(std::uint32_t number, Instant start) {
    run_ = number;
    run_start_ = start;
    recorded_ = 0;
    sent_ = 0;
    held_ = 0;
    deadline_ = RESEND_MARGIN;
    next_send_tick_ = SEND_EVERY;
    claimed_ = false;
    if (id_ && id_->value < MAX_IDS) {
        const std::uint64_t entry = (micros_since(fleet_.epoch, start) << 16) | (number & 0xFFFF);
        fleet_.runs[id_->value].store(entry, std::memory_order_release);
    }
}

void LoadDriver::send_frames(std::uint32_t from, std::uint32_t to, bool with_hashes) {
    ClientMessage::Inputs inputs;
    inputs.run = run_;
    inputs.first_tick = from;
    for (std::uint32_t t = from; t < to; ++t) {
        inputs.frames.push_back(input_of(id_->value, run_, t));
        if (with_hashes && t % HASH_EVERY == 0)
            inputs.hashes.push_back(StateHash{run_, t, mix(std::uint64_t{id_->value} << 32 | t)});
    }
    inputs.progress = to;
    send(ClientMessage{std::move(inputs)});
}

void LoadDriver::drive(Instant now) {
    if (!id_ || !fleet_.driving.load(std::memory_order_acquire)) return;
    const bool frozen = fleet_.frozen.load(std::memory_order_acquire);
    if (run_ == 0) {
        if (frozen) return;
        // Drivers start a few ticks apart, so that their sends spread over a tenth tick.
        const Instant start = fleet_.go_at + TICK * static_cast<std::int64_t>(index_ % SEND_EVERY);
        if (now < start) return;
        start_run(1, start);
    }
    if (frozen) {
        if (fleet_.final_frames[id_->value].load(std::memory_order_relaxed) == 0)
            fleet_.final_frames[id_->value].store(recorded_ + 1, std::memory_order_release);
        return;
    }

    const auto elapsed = std::max<Instant::duration>(Instant::duration(0), now - run_start_);
    recorded_ = std::min<std::uint32_t>(fleet_.run_ticks, static_cast<std::uint32_t>(elapsed / TICK));

    if (recorded_ >= next_send_tick_) {
        next_send_tick_ = (recorded_ / SEND_EVERY + 1) * SEND_EVERY;
        if (held_ >= sent_) deadline_ = recorded_ + RESEND_MARGIN;
        const std::uint32_t to = std::min(recorded_, sent_ + MAX_FRAMES);
        if (to > sent_) send_frames(sent_, to, true);
        sent_ = std::max(sent_, to);
    }
    if (recorded_ >= deadline_ && held_ < sent_) {
        sent_ = held_;
        deadline_ = recorded_ + RESEND_MARGIN;
    }

    const std::uint32_t finish = claimed_finish_tick(fleet_.run_ticks, run_);
    if (!claimed_ && recorded_ > finish + COUNTDOWN_TICKS) {
        claimed_ = true;
        ++tally_.claims;
        const game::race::RaceTime time{std::uint64_t{finish} * game::race::RaceTime::units_per_tick};
        send_reliable(ClientMessage{ClientMessage::Finished{run_, finish, time, {}, 0}}, now);
    }
    if (recorded_ >= fleet_.run_ticks) {
        // The run is over: what the server does not hold yet goes first.
        for (std::uint32_t from = held_; from < recorded_; from += MAX_FRAMES)
            send_frames(from, std::min(recorded_, from + MAX_FRAMES), false);
        start_run(run_ + 1, run_start_ + TICK * static_cast<std::int64_t>(fleet_.run_ticks));
    }
}

void LoadDriver::turn(Instant now) {
    if (net_sim_) {
        for (auto& due : net_sim_->pop_due(now)) take(std::move(due.bytes), now);
    }
    if (rejected_) return;
    if (!id_) {
        if (now >= next_connect_) {
            next_connect_ = now + CONNECT_EVERY;
            ClientMessage::Connect hello;
            hello.name = name_;
            hello.version = game::wire::version_text();
            hello.car = "gt_v10";
            if (fleet_.official) hello.ticket = "ticket-" + name_;
            send(ClientMessage{std::move(hello)});
        }
        return;
    }
    for (auto& [seq, out] : unacked_) {
        if (out.due > now) continue;
        (void)socket_.send_bytes_to(out.bytes, server_);
        out.due = now + RELIABLE_EVERY;
    }
    if (now >= next_ping_) {
        next_ping_ = now + PING_EVERY;
        send(ClientMessage{ClientMessage::Ping{micros_since(fleet_.epoch, now) / 1000}});
    }
    if (now >= next_report_) {
        next_report_ = now + REPORT_EVERY;
        send(ClientMessage{ClientMessage::PingReport{1}});
    }
    update_follows(now);
    drive(now);

    if (!fleet_.frozen.load(std::memory_order_acquire)) return;
    // Settling: the server is sent again what it does not hold of the last
    // run, and every followed driver's last run is asked for where short.
    if (run_ != 0 && held_ < recorded_) {
        // Whatever the server does not hold yet goes again, a bounded batch at a time.
        if (now - settle_sent_ >= SETTLE_RESEND_EVERY) {
            settle_sent_ = now;
            std::uint32_t messages = 0;
            for (std::uint32_t from = held_; from < recorded_ && messages < SETTLE_MESSAGES;
                 from += MAX_FRAMES, ++messages)
                send_frames(from, std::min(recorded_, from + MAX_FRAMES), false);
        }
    }
    for (const PlayerId& p : follows_) {
        if (p.value >= MAX_IDS) continue;
        const std::uint64_t entry = fleet_.runs[p.value].load(std::memory_order_acquire);
        if (entry == 0) continue;
        const auto run = static_cast<std::uint32_t>(entry & 0xFFFF);
        const std::uint32_t expected = expected_frames(p.value, run);
        const std::uint32_t held = followed_[{p.value, run}].held;
        if (held < expected) ask_again(p.value, run, held, now);
    }
}

bool LoadDriver::warm() const {
    if (!id_) return false;
    if (!unacked_.empty()) return false;
    const std::size_t wanted = std::min(MAX_FOLLOWS, mates_.size());
    return follows_.size() == wanted;
}

bool LoadDriver::settled() const {
    if (!id_) return true;
    if (run_ != 0 && held_ < recorded_) return false;
    if (reliable_gaps() != 0 || !unacked_.empty()) return false;
    for (const PlayerId& p : follows_) {
        if (p.value >= MAX_IDS) continue;
        const std::uint64_t entry = fleet_.runs[p.value].load(std::memory_order_acquire);
        if (entry == 0) continue;
        const auto run = static_cast<std::uint32_t>(entry & 0xFFFF);
        const std::uint32_t expected = expected_frames(p.value, run);
        if (expected == 0 && fleet_.final_frames[p.value].load(std::memory_order_acquire) == 0) return false;
        const auto found = followed_.find({p.value, run});
        if ((found == followed_.end() ? 0 : found->second.held) < expected) return false;
    }
    return true;
}

std::vector<HeldRun> LoadDriver::held_runs() const {
    std::vector<HeldRun> out;
    for (const PlayerId& p : follows_) {
        if (p.value >= MAX_IDS) continue;
        const std::uint64_t entry = fleet_.runs[p.value].load(std::memory_order_acquire);
        if (entry == 0) continue;
        const auto last = static_cast<std::uint32_t>(entry & 0xFFFF);
        for (std::uint32_t run = 1; run <= last; ++run) {
            const auto found = followed_.find({p.value, run});
            out.push_back(HeldRun{p.value, run, found == followed_.end() ? 0 : found->second.held,
                                  expected_frames(p.value, run)});
        }
    }
    return out;
}

// --- driver threads

DriverThreads::DriverThreads(Fleet& fleet, std::uint32_t count, std::uint32_t threads, std::vector<int> cpus,
                             std::uint32_t first_index)
    : fleet_(fleet) {
    threads = std::max<std::uint32_t>(1, std::min(threads, count));
    for (std::uint32_t i = 0; i < count; ++i)
        drivers_.push_back(std::make_unique<LoadDriver>(fleet, first_index + i));
    for (std::uint32_t t = 0; t < threads; ++t) locks_.push_back(std::make_unique<std::mutex>());
    for (std::uint32_t t = 0; t < threads; ++t) {
        std::vector<LoadDriver*> mine;
        for (std::uint32_t i = t; i < count; i += threads) mine.push_back(drivers_[i].get());
        const int cpu = cpus.empty() ? -1 : cpus[t % cpus.size()];
        threads_.emplace_back([this, mine, cpu, lock = locks_[t].get()] {
            if (cpu >= 0) pin_to(cpu);
            std::vector<pollfd> fds;
            for (LoadDriver* d : mine) fds.push_back(pollfd{d->fd(), POLLIN, 0});
            while (!stop_.load(std::memory_order_acquire)) {
                for (auto& fd : fds) fd.revents = 0;
                ::poll(fds.data(), fds.size(), 2);
                std::lock_guard guard(*lock);
                const Instant now = Clock::now();
                for (std::size_t i = 0; i < mine.size(); ++i) {
                    if (fds[i].revents & POLLIN) mine[i]->receive(now);
                }
                for (LoadDriver* d : mine) d->turn(now);
            }
        });
    }
}

DriverThreads::~DriverThreads() {
    stop();
}

void DriverThreads::stop() {
    stop_ = true;
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

bool DriverThreads::wait_for(const std::function<bool(const LoadDriver&)>& done,
                             std::chrono::milliseconds stall) {
    const std::size_t threads = locks_.size();
    // How far the drivers have come: drivers done, and what they took in
    // that a settling run needs (reliable messages and relayed ticks).
    std::uint64_t finished = 0;
    std::uint64_t taken = 0;
    const auto count = [&] {
        finished = 0;
        taken = 0;
        for (std::size_t t = 0; t < threads; ++t) {
            std::lock_guard guard(*locks_[t]);
            for (std::size_t i = t; i < drivers_.size(); i += threads) {
                const LoadDriver& d = *drivers_[i];
                finished += done(d) ? 1 : 0;
                const DriverTally& tally = d.tally();
                taken += tally.reliable_taken + tally.relayed_ticks;
            }
        }
    };
    return wait_on_progress(
        [&] {
            count();
            return finished == drivers_.size();
        },
        [&] { return (finished << 40) + taken; }, stall, [] { std::this_thread::sleep_for(20ms); });
}

bool DriverThreads::wait_until_warm(std::chrono::milliseconds stall) {
    const auto warm = [](const LoadDriver& d) { return d.rejected().has_value() || d.warm(); };
    // Warm twice, 300 ms apart: the follows settle once every mate has joined.
    if (!wait_for(warm, stall)) return false;
    std::this_thread::sleep_for(300ms);
    return wait_for(warm, stall);
}

bool DriverThreads::wait_until_settled(std::chrono::milliseconds stall) {
    return wait_for([](const LoadDriver& d) { return d.settled(); }, stall);
}

bool DriverThreads::wait_until_rejected(std::chrono::milliseconds stall) {
    return wait_for([](const LoadDriver& d) { return d.rejected().has_value(); }, stall);
}

void DriverThreads::with(std::size_t index, const std::function<void(const LoadDriver&)>& look) const {
    std::lock_guard guard(*locks_[index % locks_.size()]);
    look(*drivers_[index]);
}

std::size_t DriverThreads::admitted() const {
    std::size_t n = 0;
    const std::size_t threads = locks_.size();
    for (std::size_t t = 0; t < threads; ++t) {
        std::lock_guard guard(*locks_[t]);
        for (std::size_t i = t; i < drivers_.size(); i += threads) n += drivers_[i]->admitted() ? 1 : 0;
    }
    return n;
}

DriverTally DriverThreads::tally() const {
    DriverTally sum;
    const std::size_t threads = locks_.size();
    for (std::size_t t = 0; t < threads; ++t) {
        std::lock_guard guard(*locks_[t]);
        for (std::size_t i = t; i < drivers_.size(); i += threads) {
            const DriverTally& d = drivers_[i]->tally();
            sum.datagrams += d.datagrams;
            sum.bytes += d.bytes;
            sum.largest = std::max(sum.largest, d.largest);
            sum.largest_plain = std::max(sum.largest_plain, d.largest_plain);
            sum.over_limit += d.over_limit;
            sum.undecodable += d.undecodable;
            sum.reliable_taken += d.reliable_taken;
            sum.reliable_repeats += d.reliable_repeats;
            sum.reliable_gaps += drivers_[i]->reliable_gaps();
            sum.relayed_ticks += d.relayed_ticks;
            sum.relay_mismatches += d.relay_mismatches;
            sum.relay_gaps += d.relay_gaps;
            sum.resend_asks += d.resend_asks;
            sum.pongs += d.pongs;
            sum.claims += d.claims;
            sum.left.insert(d.left.begin(), d.left.end());
            sum.latency.merge(d.latency);
        }
    }
    return sum;
}

// --- silent crowd

SilentCrowd::SilentCrowd(std::uint16_t port, std::uint32_t count, std::string name_prefix)
    : server_(loopback(port)), prefix_(std::move(name_prefix)) {
    members_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) members_.push_back(Member{bind_loopback(), false});
}

void SilentCrowd::connect_all() {
    connect_all(members_.size(), 0ms);
}

void SilentCrowd::connect_one(std::size_t i) {
    ClientMessage::Connect hello;
    hello.name = fmt::format("{}{}", prefix_, i);
    hello.version = game::wire::version_text();
    hello.car = "gt_v10";
    const auto bytes = framed(ClientMessage{std::move(hello)});
    (void)members_[i].socket.send_bytes_to(bytes, server_);
    bytes_sent += bytes.size();
}

void SilentCrowd::connect_all(std::size_t burst, std::chrono::milliseconds pause) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i > 0 && burst > 0 && i % burst == 0) std::this_thread::sleep_for(pause);
        connect_one(i);
    }
}

bool SilentCrowd::connect_in_waves(std::size_t wave, std::chrono::milliseconds again,
                                   std::chrono::milliseconds stall) {
    for (std::size_t first = 0; first < members_.size();) {
        const std::size_t end = std::min(members_.size(), first + std::max<std::size_t>(1, wave));
        const auto wave_answered = [&] {
            return std::all_of(members_.begin() + static_cast<std::ptrdiff_t>(first),
                               members_.begin() + static_cast<std::ptrdiff_t>(end),
                               [](const Member& m) { return m.answered; });
        };
        // A Connect the kernel dropped before the server read it (its
        // buffer full while the server was busy) is said again, `again`
        // apart; whatever reaches the crowd (answers, the admitted ones'
        // resends) shows the server is still at work.
        Instant next = Clock::now();
        const bool answered = wait_on_progress(
            wave_answered, [&] { return bytes_received; }, stall,
            [&] {
                if (Clock::now() >= next) {
                    for (std::size_t i = first; i < end; ++i) {
                        if (!members_[i].answered) connect_one(i);
                    }
                    next = Clock::now() + again;
                }
                drain(5ms);
            });
        if (!answered) return false;
        first = end;
    }
    return true;
}

std::size_t SilentCrowd::answered() const {
    return static_cast<std::size_t>(
        std::count_if(members_.begin(), members_.end(), [](const Member& m) { return m.answered; }));
}

void SilentCrowd::drain(std::chrono::milliseconds span) {
    std::vector<pollfd> fds;
    for (const Member& m : members_) fds.push_back(pollfd{m.socket.socket(), POLLIN, 0});
    const Instant until = Clock::now() + span;
    do {
        for (auto& fd : fds) fd.revents = 0;
        ::poll(fds.data(), fds.size(), 5);
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            for (int n = 0; n < 256; ++n) {
                auto got = members_[i].socket.recv_bytes();
                if (!got || !*got) break;
                bytes_received += (*got)->bytes.size();
                const auto message = decode((*got)->bytes);
                if (!message || members_[i].answered) continue;
                if (std::holds_alternative<ServerMessage::ConnectAccepted>(message->value)) {
                    members_[i].answered = true;
                    ++accepted;
                } else if (const auto* no = std::get_if<ServerMessage::ConnectRejected>(&message->value)) {
                    members_[i].answered = true;
                    ++rejected[no->reason];
                }
            }
        }
    } while (Clock::now() < until);
}

// --- flood

const char* flood_kind_name(FloodKind kind) {
    switch (kind) {
        case FloodKind::random_bytes:
            return "random bytes";
        case FloodKind::under_four_bytes:
            return "under 4 bytes";
        case FloodKind::huge_size_prefix:
            return "a 4 GiB size prefix";
        case FloodKind::zero_match_offset:
            return "a zero match offset";
        case FloodKind::nested_reliables:
            return "nested Reliables";
        case FloodKind::frames_past_caps:
            return "run-coded frames past the caps";
        case FloodKind::strangers_messages:
            return "strangers' valid messages";
        case FloodKind::control_characters:
            return "names with control characters";
    }
    return "?";
}

std::vector<std::uint8_t> flood_datagram(FloodKind kind, std::mt19937& random, std::uint32_t n) {
    const auto frame = [](std::span<const std::uint8_t> content) {
        auto bytes = game::wire::frame_message(content);
        if (!bytes) throw std::runtime_error(bytes.error().message);
        return std::move(*bytes);
    };
    switch (kind) {
        case FloodKind::random_bytes: {
            std::vector<std::uint8_t> junk(1 + random() % 600);
            for (auto& b : junk) b = static_cast<std::uint8_t>(random());
            return junk;
        }
        case FloodKind::under_four_bytes: {
            std::vector<std::uint8_t> junk(n % 4);
            for (auto& b : junk) b = static_cast<std::uint8_t>(random());
            return junk;
        }
        case FloodKind::huge_size_prefix: {
            std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xF0};
            bytes.resize(5 + random() % 200, 0);
            return bytes;
        }
        case FloodKind::zero_match_offset: {
            // A literal, then a match that points nowhere (offset 0).
            std::vector<std::uint8_t> bytes = {64, 0, 0, 0, 0x1F, 0x08, 0, 0, 0, 0x00, 0x00, 0xFF};
            bytes.resize(bytes.size() + random() % 32, 0x11);
            return bytes;
        }
        case FloodKind::nested_reliables: {
            game::wire::Writer w;
            const std::uint32_t depth = 2 + n % 5000;
            for (std::uint32_t i = 0; i < depth; ++i) {
                w.variant(9);  // Reliable
                w.u32(i);
            }
            w.variant(8);  // Ping
            w.u64(n);
            return frame(w.written());
        }
        case FloodKind::frames_past_caps: {
            game::wire::Writer w;
            w.variant(3);  // Inputs
            w.u32(1);
            w.u32(0);
            const std::uint64_t runs = 100 + n % 2000;
            w.count(runs);
            for (std::uint64_t i = 0; i < runs; ++i) {
                for (int b = 0; b < 7; ++b) w.u8(0);
                w.u16(65535);
            }
            w.count(0);
            w.u32(0);
            return frame(w.written());
        }
        case FloodKind::strangers_messages: {
            std::vector<ClientMessage> valid = {
                ClientMessage{ClientMessage::Inputs{1, 0, {input_of(1, 1, 0)}, {}, 1}},
                ClientMessage{ClientMessage::TrackLoaded{}},
                ClientMessage{ClientMessage::Follow{{PlayerId{1}, PlayerId{2}}}},
                ClientMessage{ClientMessage::Ack{n}},
                ClientMessage{ClientMessage::Chat{"hello"}},
                ClientMessage{ClientMessage::ResendInputs{PlayerId{1}, 1, 0}},
                ClientMessage{ClientMessage::PingReport{5}},
                ClientMessage{ClientMessage::Finished{1, 10, game::race::RaceTime{500}, {}, 0}},
                ClientMessage{ClientMessage::Leave{}},
                ClientMessage{ClientMessage::Reliable{n, ClientMessage{ClientMessage::SwitchTeam{}}}},
                ClientMessage{ClientMessage::Ping{n}},
                ClientMessage{ClientMessage::StatusRequest{n}},
            };
            return framed(valid[n % valid.size()]);
        }
        case FloodKind::control_characters: {
            // A car no server knows, so that the connect is turned away and
            // its texts are written to the log.
            ClientMessage::Connect hello;
            hello.name = fmt::format("Evil\x1b[2J\nName{}", n);
            hello.version = game::wire::version_text();
            hello.car = "gt_v10\x1b[31m\nforged line";
            return framed(ClientMessage{std::move(hello)});
        }
    }
    return {};
}

FloodTally flood(std::uint16_t port, std::uint64_t count, std::uint32_t sockets,
                 const std::vector<FloodKind>& kinds, std::uint64_t per_second, std::uint32_t seed,
                 const std::atomic<bool>* stop) {
    FloodTally tally;
    std::vector<game::wire::NetworkSocket> senders;
    for (std::uint32_t i = 0; i < std::max<std::uint32_t>(1, sockets); ++i)
        senders.push_back(bind_loopback());
    const SocketAddress to = loopback(port);
    std::mt19937 random(seed);
    const Instant start = Clock::now();
    const auto drain = [&] {
        for (const auto& s : senders) {
            for (int n = 0; n < 64; ++n) {
                auto got = s.recv_bytes();
                if (!got || !*got) break;
                tally.bytes_received += (*got)->bytes.size();
            }
        }
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        if (stop && stop->load(std::memory_order_acquire)) break;
        if (per_second > 0) {
            const Instant due = start + std::chrono::microseconds(i * 1'000'000 / per_second);
            if (Clock::now() < due) {
                drain();
                std::this_thread::sleep_until(due);
            }
        }
        const FloodKind kind = kinds[i % kinds.size()];
        const auto bytes = flood_datagram(kind, random, static_cast<std::uint32_t>(i / kinds.size()));
        (void)senders[i % senders.size()].send_bytes_to(bytes, to);
        ++tally.sent;
        if (i % 256 == 0) drain();
    }
    drain();
    return tally;
}

}  // namespace server::testing::load
