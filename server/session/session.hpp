#pragma once
// The room server's session: everything the server knows, owned by the
// server loop and touched only on its thread. It holds the socket, the
// served track, one `Client` per admitted driver keyed by the address its
// datagrams come from, the rooms' member lists, and the marks of when each
// periodic duty last ran.
//
// The operations live in files of their own: admission and removal
// (admission.cpp), the message dispatch (dispatch.cpp), reliable delivery,
// the sweep and the advance (reliable.cpp), room membership and broadcasts
// (membership.cpp), the input relay (relay.hpp).

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "game/race/race_time.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/most_drivers.hpp"
#include "game/wire/net_sim/net_sim.hpp"
#include "game/wire/network_socket.hpp"
#include "game/wire/socket_address.hpp"
#include "server/identity/board_read.hpp"
#include "server/ladder/ladder.hpp"
#include "server/ladder/writer.hpp"
#include "server/official/claims.hpp"
#include "server/official/official.hpp"
#include "server/rooms/member.hpp"
#include "server/rooms/ranked_calls.hpp"
#include "server/rooms/room_key.hpp"
#include "server/rooms/rooms.hpp"
#include "server/session/address_map.hpp"
#include "server/session/channel.hpp"
#include "server/session/guards.hpp"
#include "server/session/ranked_calls.hpp"

namespace server::session {

using Instant = std::chrono::steady_clock::time_point;
using game::race::RaceTime;
using game::wire::PlayerId;
using game::wire::SocketAddress;
using game::wire::WireInput;
using game::wire::messages::ClientMessage;
using game::wire::messages::ServerMessage;
using game::wire::messages::server::UNKNOWN_DRIVER;
using rooms::RoomKey;

// The track being served, as start-up (or a track load) hands it over.
struct LoadedTrack {
    std::shared_ptr<const game::track::Track> track;
    std::string key;         // the name clients are told: the map path with forward slashes
    std::uint64_t size = 0;  // bytes of the map file
};

// A driver's finish claim as the server keeps it.
struct RunClaim {
    std::vector<RaceTime> splits;
    RaceTime time;
    std::uint64_t received_ms = 0;  // game clock when it arrived
    std::uint32_t finish_tick = 0;
    std::uint32_t respawns = 0;
};

// One run of a driver as the server holds it: its inputs from tick 0
// without gaps, its reported car-state hashes and its claim.
struct ClientRun {
    std::vector<WireInput> inputs;                        // at most MAX_RUN_INPUTS
    std::vector<game::wire::messages::StateHash> hashes;  // ticks strictly increasing, at most MAX_RUN_HASHES
    std::optional<RunClaim> claim;
    std::uint64_t started_ms = 0;  // game clock when the server first saw the run
    std::uint32_t number = 0;
    bool accepted = false;   // the claim counts in the standings
    bool verifying = false;  // a re-drive of the claim is under way
    bool settled = false;    // the claim is refused, trusted or re-driven to a result
    bool confirmed = false;  // the claimed time stands

    // A claim that is neither being verified nor settled.
    bool claim_open() const { return claim && !verifying && !settled; }
};

// Each client's queued relays go out once every this long, every client at
// an instant of its own within the period (see `Client::relayed_at`).
inline constexpr auto RELAY_EVERY = std::chrono::milliseconds(100);
// Each client gets its room's progress once every this long, on a grid of
// its own as with the relays.
inline constexpr auto PROGRESS_EVERY = std::chrono::milliseconds(500);

// A turn reads at most this many datagrams, so that a flood cannot keep the
// loop from its other duties; the rest wait in the socket for the next turn.
inline constexpr std::size_t DATAGRAMS_PER_TURN = 1024;
// A turn also stops reading once what it read has queued this many reliable
// messages, some five milliseconds of sends: a crowd that connects at once
// (each admission tells the whole room) or finishes at once (each finish
// too) is taken over a few short turns instead of one long one, and the
// resends of what it was sent fall due spread the same way. What was not
// read waits in the socket.
inline constexpr std::uint64_t RELIABLE_PER_TURN = 1024;

inline constexpr std::size_t MAX_RUN_INPUTS = 720'000;  // an hour at 200 ticks a second
inline constexpr std::size_t MAX_RUN_HASHES = 65'536;

// One reliable message to one client, waiting for its acknowledgement.
struct Pending {
    std::vector<std::uint8_t> bytes;  // the framed envelope, sent again unchanged
    Instant due;                      // the next send unless acknowledged first
    Instant queued;                   // when it was first sent (or held back)
    std::uint32_t seq = 0;
    std::uint8_t attempts = 0;  // sends so far
};

// How many inputs of one followed driver an asker was sent again in the
// current second.
struct ResendWindow {
    Instant start;
    std::uint32_t inputs = 0;
};

// One admitted driver.
struct Client {
    std::string name;
    std::string car;
    std::string flag;  // a code of COUNTRIES, or empty
    game::wire::style::CarStyle car_style;
    game::sim::car::CarParams car_params;
    std::optional<std::set<PlayerId>> follows;             // at most 12
    std::vector<game::wire::messages::InputRelay> relays;  // queued for the next relay flush
    // The instant of this client's last relay flush, on its own 100 ms grid:
    // admission staggers the clients' grids over the period, so that one
    // loop turn sends a few clients' relays and not every client's at once.
    Instant relayed_at;
    // The instant the client was last sent its room's progress, on its own
    // 500 ms grid, staggered the same way.
    Instant progressed_at;
    std::optional<ClientRun> run;
    // Ordered by due time, the earliest first (equal ones in the order
    // they were queued), so that the sweep looks at what is due and no
    // further.
    std::deque<Pending> pending;
    std::deque<std::uint32_t> seen_seqs;       // the last 256 reliable envelopes handled, oldest first
    std::optional<std::uint32_t> highest_seq;  // the highest envelope number handled
    std::optional<RaceTime> best;
    Instant last_heard;
    SocketAddress addr;
    std::optional<game::wire::messages::CarProgress> progress;
    std::optional<game::wire::messages::InputsHeld> inputs_ack;
    RoomKey room;
    PlayerId id;
    std::uint32_t room_number = 0;
    std::uint32_t ping_ms = 0;
    std::uint32_t next_seq = 1;
    bool playing = false;
    // Until an address has acknowledged something it may be a forged sender:
    // the server sends it at most three times what it received from it.
    SendBudget budget;
    std::map<PlayerId, ResendWindow> resends;

    game::wire::messages::PlayerInfo info() const;
};

// At most this many connects wait for their tickets at once, each with a
// thread of its own.
inline constexpr std::size_t MAX_PARKED = 16;

// A connect waiting for its sign-in ticket to be redeemed.
struct Parked {
    game::sim::car::CarParams car_params;
    std::string ticket;
    std::string car;
    game::wire::style::CarStyle car_style;
    game::wire::messages::Mode mode = game::wire::messages::Mode::TimeAttack;
};

// The records service's answer about one ticket.
struct Identity {
    std::string username;
    std::string flag;
};
struct TicketFailure {
    bool unreachable = false;  // not reached, or its answer unusable; false: it refused the ticket
    std::string message;
};
struct TicketAnswer {
    std::string ticket;
    std::variant<Identity, TicketFailure> result;
    SocketAddress addr;
};

// The kept board of the served track.
struct TrackBoard {
    std::string track;
    game::wire::messages::TrackHash hash{};
    std::vector<game::wire::messages::BoardRow> rows;
};

// Limits that keep one address, or a flood, from taking the server over.
struct Limits {
    std::uint32_t max_clients = static_cast<std::uint32_t>(game::wire::MOST_DRIVERS);
    std::size_t clients_per_ip = 40;                // loopback is exempt
    std::size_t admissions_per_ip = 4;              // in any ADMISSION_WINDOW; loopback is exempt
    std::uint32_t resend_inputs_per_second = 3000;  // per followed driver per asker
    std::size_t stranger_answers_per_second = 100;  // Pong and Status to unconnected addresses
    // Notices to addresses that drive or report as drivers the server holds
    // no record of, apart from the answers above.
    std::size_t stranger_notices_per_second = 100;
    // Many drivers share loopback (host mode, tests, load runs); tests of the
    // per-address limits turn this off.
    bool loopback_exempt = true;
};

// A room's members: addresses in seating order (a removal moves the last
// into the gap).
using MemberLists = std::map<RoomKey, std::vector<SocketAddress>>;
using Clients = AddressMap<Client>;

class Session {
public:
    Session(game::wire::NetworkSocket socket, std::string server_name, LoadedTrack served,
            std::optional<game::wire::net_sim::NetSim> net_sim, Instant now);

    // --- admission (admission.cpp)
    // The datagrams waiting in the socket, handled in the order they came,
    // as many as one turn takes (reliable.cpp).
    void receive(Instant now);
    void handle_datagram(std::vector<std::uint8_t> bytes, const SocketAddress& from, Instant now);
    void handle_connect(const SocketAddress& from, ClientMessage::Connect connect, Instant now);
    void admit(const SocketAddress& from, std::string name, std::string_view flag, std::string car,
               game::wire::style::CarStyle style, game::sim::car::CarParams params,
               game::wire::messages::Mode mode, Instant now);
    ServerMessage accepted_message(PlayerId id, Instant now) const;
    void remove_client(const SocketAddress& addr, std::string_view reason);
    // The same for a driver the server gives up on, or stops for: it is told
    // why first, in one plain rejection.
    void drop_client(const SocketAddress& addr, std::string_view reason);

    // --- dispatch (dispatch.cpp)
    void dispatch(ClientMessage message, const SocketAddress& from, Instant received);

    // --- reliable delivery and the advance (reliable.cpp)
    void send_reliable(const SocketAddress& to, const ServerMessage& message, Instant now);
    // The same with the message's record encoding made already (see
    // encoded_message), so that a broadcast encodes its message once.
    void send_reliable_encoded(const SocketAddress& to, std::span<const std::uint8_t> inner, Instant now);
    // Resends what is due and notes who is unreachable or silent; then removes them.
    void sweep(Instant now);
    void advance(Instant now);
    // Steps every room and tells their members what changed; takes in the
    // ranked answers, runs the ranked step, moves the drivers it names and
    // starts its calls (room_step.cpp).
    void step_rooms(Instant now);
    // Every client's queued relays and input acknowledgement, sent.
    void flush_relays();
    // The same for each client whose 100 ms since its last flush are up.
    void flush_due_relays(Instant now);
    // Every room's progress rows, sent to its playing members.
    void send_progress();
    // The same for each client whose 500 ms since its last progress are up.
    void send_due_progress(Instant now);
    // The standings of every room that admitted drivers, saw drivers start
    // playing or took finishes since the last call, once per room.
    void send_due_standings(Instant now);
    // The status line of every driver with a run.
    void log_status() const;

    // --- membership (membership.cpp)
    void seat_in(const RoomKey& key, const SocketAddress& addr);
    void unseat(const RoomKey& key, const SocketAddress& addr);
    std::vector<RoomKey> occupied_rooms() const;
    void broadcast_room(const RoomKey& key, const ServerMessage& message, std::optional<SocketAddress> skip,
                        Instant now);
    void send_room_state(const RoomKey& key, Instant now);
    void send_room_state_to(const SocketAddress& addr, Instant now);
    void send_standings(const RoomKey& key, Instant now);
    void send_roster(const SocketAddress& addr, Instant now);

    // --- claims, their re-drives and the ladder (claims.cpp)
    // Judges the driver's stored claim once its inputs reach the finish.
    void judge_claim(const SocketAddress& from, Instant now);
    // The fastest time known for the track in memory: the ladder's best and
    // the slot's (or the campaign track's) author time.
    std::optional<RaceTime> fastest_known() const;
    void trust_claim(const SocketAddress& addr, std::uint32_t run, const std::string& name, RaceTime time);
    // Offers the time to the ladder of that track build: the one in memory,
    // or the file's, which the ladder writer reads and writes.
    void record_time(std::string_view track, const game::wire::messages::TrackHash& hash,
                     std::string_view name, RaceTime time);
    // Hands the ladder in memory to the writer when it changed, unless it
    // stays in memory. The loop calls it once a turn, so that a burst of
    // improvements is written out once.
    void save_ladder();
    // Moves on to the ladder of another track build, which the writer reads;
    // times recorded until it arrives join it then. `track_hash` becomes
    // the build's hash.
    void switch_ladder(std::string track, const game::wire::messages::TrackHash& hash);
    void take_loaded_ladder();
    // At a stop: the ladder's latest times handed over, and the writer
    // waited for (at most ladder::STOP_WAIT).
    void finish_ladders();
    void start_verification(const SocketAddress& from, Instant now);
    void verify_now(official::VerifyJob job);
    void take_verdict(const official::Verdict& verdict, Instant now);
    // Re-drives here every held-back check whose deadline passed (all of
    // them when given no instant).
    void release_deferred(std::optional<Instant> now);
    // Board answers taken in, then the next read started (official only).
    void take_board_answers(Instant now);
    void start_board_read(Instant now);

    // --- sending: every datagram to a client goes through here, so that an
    // address that never acknowledged anything gets no more than its budget.
    void send_plain(const SocketAddress& to, const ServerMessage& message);
    void send_bytes(const SocketAddress& to, std::span<const std::uint8_t> bytes);

    // The first room copy of a kind with space.
    RoomKey first_copy_with_space(rooms::RoomKind kind) const;

    game::wire::NetworkSocket socket;
    std::shared_ptr<const game::track::Track> track;
    std::string track_name;
    std::string server_name;
    std::optional<game::wire::net_sim::NetSim> net_sim;
    Clients clients;
    official::Verification verification;
    std::map<std::pair<PlayerId, std::uint32_t>, official::PendingClaim> claims;
    std::vector<official::DeferredCheck> deferred;  // in the order they were held back
    ladder::Ladder ladder;
    std::string ladder_track;  // the track build `ladder` belongs to: this name and `track_hash`
    // The file of `ladder` being read: until then `ladder` holds only the
    // times recorded meanwhile, and is not written.
    std::optional<std::future<ladder::Ladder>> ladder_loading;
    bool ladder_changed = false;  // since it was last handed to the writer
    ladder::Writer ladder_writer;
    Ends<identity::BoardAnswer> board_answers;
    std::optional<std::shared_ptr<const official::Official>> official;
    AddressMap<Parked> parked;
    Sender<TicketAnswer> ticket_tx;
    Receiver<TicketAnswer> ticket_rx;
    rooms::Rooms rooms;
    // Answers of the ranked calls, which the rooms' step takes.
    Sender<rooms::RankedAnswer> ranked_tx;
    Receiver<rooms::RankedAnswer> ranked_rx;
    MemberLists members;
    // Rooms that admitted drivers, saw drivers start playing or took
    // finishes this turn: their standings go out once, after the turn's
    // datagrams, rather than once per driver or finish.
    std::set<RoomKey> standings_due;
    std::uint64_t reliable_queued = 0;  // reliable messages queued since the session began
    std::optional<TrackBoard> board;
    Instant logged_at;
    Instant standings_at;
    Instant stepped_at;
    Instant board_due;
    std::optional<Instant> slot_ends;
    std::uint64_t track_size = 0;
    game::wire::messages::TrackHash track_hash{};
    std::uint32_t next_id = 1;
    std::optional<game::wire::messages::TrackHash> previous_track_hash;
    bool board_stale = false;  // a board read is wanted
    bool board_busy = false;   // a board read is in flight

    // Ranked calls (room_step.cpp): the answers' channel, and on an official
    // server the caller that makes each call on a thread of its own.
    RankedAnswers ranked_answers;
    RankedCaller ranked_caller;

    Limits limits;
    LineLimiter lines;
    AdmissionLog admissions;
    RateWindow stranger_answers;
    RecentConnects connecting;
    NoticeRation stranger_notices;

private:
    Session(game::wire::NetworkSocket socket, std::string server_name, LoadedTrack served,
            std::optional<game::wire::net_sim::NetSim> net_sim, Instant now,
            std::pair<Sender<TicketAnswer>, Receiver<TicketAnswer>> tickets,
            std::pair<Sender<rooms::RankedAnswer>, Receiver<rooms::RankedAnswer>> ranked);
    void reject(const SocketAddress& to, const std::string& reason, Instant now);
    void flush_relays_of(const SocketAddress& addr, Client& c);
    std::vector<std::vector<std::uint8_t>> progress_datagrams(const RoomKey& key,
                                                              const std::vector<SocketAddress>& list) const;
    void handle_inputs(const SocketAddress& from, ClientMessage::Inputs inputs, Instant now);
    void handle_resend(const SocketAddress& from, const ClientMessage::ResendInputs& ask, Instant now);
    void handle_reliable(const SocketAddress& from, ClientMessage::Reliable envelope, Instant now);
    void handle_status(const SocketAddress& from, std::uint64_t sent_ms);
    void handle_track_loaded(const SocketAddress& from, const game::wire::messages::TrackHash& hash,
                             Instant now);
    void handle_car_style(const SocketAddress& from, game::wire::style::CarStyle style, Instant now);
    bool answer_stranger(const SocketAddress& to, Instant now);
    // A driver's message from an address with no record here: a driver the
    // server dropped or never had (it restarted) is told to join again.
    void tell_stranger(const SocketAddress& to, Instant now);

    std::uint64_t received_bytes_ = 0;  // of the datagram being handled
};

// The room's connected members, sorted by player number. A listed address
// without a client stops the server.
std::vector<rooms::Member> members_in(const Clients& clients, const MemberLists& members, const RoomKey& key);

// Writes the warning that the driver's open claim is refused, and why.
void refuse_open_claim(const Client& c, std::string_view why);

// A message's record encoding, unframed.
std::vector<std::uint8_t> encoded_message(const ServerMessage& message);

// The Board message for the kept board: the leading rows that fit a
// datagram's budget.
ServerMessage board_message(const TrackBoard& board);

}  // namespace server::session
