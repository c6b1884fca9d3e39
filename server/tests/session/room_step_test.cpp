// The step of all rooms as the session runs it: the ranked step's moves seat
// drivers in their match room and tell them so, answers of the records
// service are taken in, and calls run on threads of their own only on an
// official server.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "common/panic.hpp"
#include "game/race/circuit.hpp"
#include "game/race/clock.hpp"
#include "game/wire/version.hpp"
#include "server/tests/support/log_lines.hpp"
#include "server/tests/support/progress.hpp"
#include "server/tests/support/session_fixture.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::messages::Mode;
using server::rooms::RankedAnswer;
using server::rooms::RankedCall;
using server::rooms::RatedDriver;
using server::rooms::RoomKey;
using server::rooms::RoomKind;

// The rotation's slot of the game clock's present moment.
server::rooms::SlotInfo current_slot() {
    const std::uint64_t now = game::race::clock::current().now_ms();
    const std::uint64_t day = now / 86400000;
    const auto& tiers = game::race::circuit::tiers();
    auto slot = server::rooms::SlotInfo::make(day, now % 86400000 / 600000,
                                              {{day, game::race::circuit::neutral(day, tiers)},
                                               {day + 1, game::race::circuit::neutral(day + 1, tiers)}});
    if (!slot) throw std::runtime_error(slot.error().message);
    return *slot;
}

struct RankedRooms : SessionFixture {
    RankedRooms() { session.rooms.slot = current_slot(); }

    // Connects the driver asking for ranked play.
    void queue(TestDriver& driver, const std::string& name) {
        driver.aim(*session.socket.local_address());
        ClientMessage::Connect hello;
        hello.name = name;
        hello.version = game::wire::version_text();
        hello.car = "gt_v10";
        hello.mode = Mode::Ranked;
        deliver(driver, ClientMessage{hello}, t0);
        driver.id = session.clients.at(driver.address()).id;
        // An address that acknowledged something is sent all it is due.
        ack_all(driver, t0);
    }
};

template <class T>
std::ptrdiff_t index_of(const std::vector<ServerMessage>& inbox, const std::function<bool(const T&)>& match) {
    for (std::size_t k = 0; k < inbox.size(); ++k)
        if (const T* m = std::get_if<T>(&inbox[k].value); m && match(*m))
            return static_cast<std::ptrdiff_t>(k);
    return -1;
}

TEST(RoomStep, NeutralRankedDriversAreMovedIntoTheirMatchAndToldInOrder) {
    RankedRooms f;
    std::atomic<int> calls{0};
    f.session.ranked_caller = [&calls](RankedCall, server::session::Sender<RankedAnswer>) { ++calls; };
    TestDriver d3, d2, d1, d4;
    f.queue(d3, "d3");
    f.queue(d2, "d2");
    f.queue(d1, "d1");
    f.queue(d4, "d4");
    ASSERT_EQ(f.session.members.at(RoomKey{RoomKind::RankedQueue, 0}).size(), 4u);

    LogLines log;
    f.session.step_rooms(f.t0 + 100ms);
    EXPECT_EQ(f.session.stepped_at, f.t0 + 100ms);
    const RoomKey match{RoomKind::Match(1), 0};
    ASSERT_EQ(f.session.members.at(match).size(), 4u);
    EXPECT_FALSE(f.session.members.contains(RoomKey{RoomKind::RankedQueue, 0}));
    EXPECT_EQ(f.session.clients.at(d1.address()).room, match);
    const auto moves = log.of("server::session");
    EXPECT_NE(std::find(moves.begin(), moves.end(),
                        "#3 'd1' moves from RoomKey { kind: RankedQueue, copy: 0 } to RoomKey { kind: "
                        "Match(1), copy: 0 }"),
              moves.end());

    ASSERT_TRUE(d1.wait_for<ServerMessage::RoomState>(
        [](const auto& m) { return m.state.note.starts_with("Ranked match of 4"); }));
    const auto changed =
        index_of<ServerMessage::RoomChanged>(d1.inbox, [](const auto& m) { return m.room_number == 1; });
    const auto roster =
        index_of<ServerMessage::RosterEntry>(d1.inbox, [](const auto& m) { return m.room_number == 1; });
    const auto state = index_of<ServerMessage::RoomState>(
        d1.inbox, [](const auto& m) { return m.state.note.starts_with("Ranked match of 4"); });
    ASSERT_GE(changed, 0);
    EXPECT_LT(changed, roster) << "the new room number before the roster";
    EXPECT_LT(roster, state) << "the match's state once the driver joined it";
    EXPECT_EQ(d1.find<ServerMessage::RoomState>([](const auto& m) {
                    return m.state.note.starts_with("Ranked match of 4");
                })->state.mode,
              4);

    // A driver who connects again while the match runs goes back to it.
    f.session.remove_client(d2.address(), "disconnected");
    TestDriver again;
    f.queue(again, "d2");
    EXPECT_EQ(f.session.clients.at(again.address()).room, match);

    // A result answer reaches the match's room at the next step.
    const std::string key = f.session.rooms.ranked.matches.at(1).match_key;
    server::rooms::RatingChange change{
        "d1", {"d1", 25.0, 8.0, "Silver", 1500}, {"d1", 26.0, 7.0, "Gold", 1520}};
    f.session.ranked_answers.tx.send(RankedAnswer{RankedAnswer::Result{key, {change}}});
    f.session.step_rooms(f.t0 + 200ms);
    EXPECT_TRUE(d1.wait_for<ServerMessage::RoomState>(
        [](const auto& m) { return m.state.note == "Match over. Ratings: d1 1520 (+20) Gold"; }));

    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 0) << "a neutral server starts no ranked call";
}

TEST(RoomStep, WithoutASlotAnswersAreTakenInButNothingIsStepped) {
    SessionFixture f;
    f.session.rooms.ranked.queue.emplace("z", server::rooms::Queued{});
    f.session.ranked_answers.tx.send(
        RankedAnswer{RankedAnswer::Ratings{{RatedDriver{"z", 30.0, 1.0, "", 0}}}});
    f.session.step_rooms(f.t0 + 100ms);
    ASSERT_TRUE(f.session.rooms.ranked.queue.contains("z")) << "the ranked step does not run";
    EXPECT_EQ(f.session.rooms.ranked.queue.at("z").rating, (server::rooms::Rating{30.0, 1.0}));
}

// A caller that answers each ratings call once the test lets it.
struct HeldCaller {
    std::mutex lock;
    std::vector<std::string> threads;
    std::vector<RankedCall> calls;
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::promise<void> answered;
};

TEST(RoomStep, OfficialRatingsComeBackFromARankedCallThread) {
    RankedRooms f;
    auto held = std::make_shared<HeldCaller>();
    f.session.ranked_caller = [held](RankedCall call, server::session::Sender<RankedAnswer> answers) {
        {
            std::lock_guard guard(held->lock);
            held->threads.push_back(common::current_thread_name());
            held->calls.push_back(call);
        }
        const auto* ratings = std::get_if<RankedCall::Ratings>(&call.call);
        if (ratings == nullptr) return;
        held->released.wait();
        RankedAnswer::Ratings answer;
        double mu = 20.0;
        for (const std::string& name : ratings->names)
            answer.drivers.push_back(RatedDriver{name, mu++, 2.0, "Gold", 1500});
        answers.send(RankedAnswer{answer});
        held->answered.set_value();
    };
    struct Release {
        std::shared_ptr<HeldCaller> held;
        ~Release() {
            try {
                held->go.set_value();
            } catch (const std::future_error&) {
            }
        }
    } release{held};

    TestDriver a, b, c;
    f.queue(a, "a");
    f.queue(b, "b");
    f.queue(c, "c");
    // Official from here on: tickets are not what this test is about.
    f.session.official = std::make_shared<const server::official::Official>();
    f.session.step_rooms(f.t0 + 100ms);
    // c leaves the queue before the answer comes.
    f.session.remove_client(c.address(), "disconnected");
    f.session.step_rooms(f.t0 + 200ms);
    EXPECT_TRUE(f.session.rooms.ranked.matches.empty()) << "nobody is grouped before their rating";

    auto answered = held->answered.get_future();
    held->go.set_value();
    // The answer is the only progress of the rating thread.
    ASSERT_EQ(answered.wait_for(NO_PROGRESS), std::future_status::ready);
    f.session.step_rooms(f.t0 + 300ms);
    const auto& queue = f.session.rooms.ranked.queue;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.at("a").rating, (server::rooms::Rating{20.0, 2.0}));
    EXPECT_EQ(queue.at("b").rating, (server::rooms::Rating{21.0, 2.0}));

    std::lock_guard guard(held->lock);
    ASSERT_EQ(held->calls.size(), 1u) << "asked once";
    EXPECT_EQ(held->calls[0], (RankedCall{RankedCall::Ratings{{"a", "b", "c"}}}));
    EXPECT_EQ(held->threads, std::vector<std::string>{"ranked-call"});
}

}  // namespace
