// A step's table runs its rows in order, ends where a duty or an empty gate
// ends it, and hands the rows after a gate what it established.
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/step_rows.hpp"

namespace {

using common::steps::gate;
using common::steps::Goes;
using common::steps::Records;
using common::steps::row;
using common::steps::rows;

struct Trace {
    std::string seen;
};
struct Slot {
    std::optional<int> loaded;
};
struct Loaded {
    int number = 0;
};
struct Limit {
    int most = 0;
};

void first(Trace& trace) { trace.seen += "a"; }
Goes stop_when_full(Trace& trace, Limit limit) {
    trace.seen += "b";
    return trace.seen.size() >= static_cast<std::size_t>(limit.most) ? Goes::ends : Goes::on;
}
std::optional<Loaded> loaded(const Slot& slot) {
    if (!slot.loaded) return std::nullopt;
    return Loaded{*slot.loaded};
}
void after_gate(Trace& trace, const Loaded& track) { trace.seen += std::to_string(track.number); }
int* pointer_gate(Slot& slot) { return slot.loaded ? &*slot.loaded : nullptr; }
void through_pointer(Trace& trace, int& number) {
    trace.seen += "p";
    ++number;
}
Goes nested_end(Trace& trace) {
    trace.seen += "n";
    return Goes::ends;
}

constexpr auto TABLE = rows(row<&first>, row<&stop_when_full>, gate<&loaded>,
                            row<&after_gate>, rows(row<&nested_end>, row<&first>),
                            gate<&pointer_gate>, row<&through_pointer>);

TEST(StepRows, RunsInOrderAndGatesHandOnWhatTheyEstablish) {
    struct Case {
        std::optional<int> loaded;
        int limit;
        std::string seen;
        Goes went;
        std::optional<int> after;
    };
    const Case cases[] = {
        // Through every row: the nested end ends only the nested rows; the
        // pointer gate's record is the slot's own.
        {7, 10, "ab7np", Goes::on, 8},
        // A duty's end stops the rest.
        {7, 2, "ab", Goes::ends, 7},
        // An empty gate ends the step before the rows that need it.
        {std::nullopt, 10, "ab", Goes::ends, std::nullopt},
    };
    for (const Case& c : cases) {
        Trace trace;
        Slot slot{c.loaded};
        Limit limit{c.limit};
        const Goes went = common::steps::run(TABLE, Records{trace, slot, limit});
        EXPECT_EQ(trace.seen, c.seen) << c.limit;
        EXPECT_EQ(went, c.went) << c.limit;
        EXPECT_EQ(slot.loaded, c.after) << c.limit;
    }
}

// A duty doing work of several records takes them as one bundle: made
// from any bigger set, and from the step's records where its row stands,
// the gate's record included.
using Bundle = Records<Trace, Loaded>;
void bundled(const Bundle& both) {
    both.get<Trace>().seen += "q" + std::to_string(both.get<Loaded>().number);
    both.get<Loaded>().number += 1;
}

TEST(StepRows, ABundleIsMadeOfTheRecordsWhereItsRowStands) {
    Trace trace;
    Slot slot{4};
    Limit limit{10};
    constexpr auto WITH_BUNDLE = rows(row<&first>, gate<&loaded>, row<&bundled>,
                                      row<&after_gate>);
    EXPECT_EQ(common::steps::run(WITH_BUNDLE, Records{trace, slot, limit}), Goes::on);
    // The bundle's records are the step's own: what it wrote, the next row read.
    EXPECT_EQ(trace.seen, "aq45");

    Loaded loaded_track{9};
    const Records bigger{limit, loaded_track, trace};
    bundled(bigger);
    EXPECT_EQ(trace.seen, "aq45q9");
    EXPECT_EQ(loaded_track.number, 10);

    // Joined bundles hold each record once, in their order.
    static_assert(std::is_same_v<common::steps::Joined<Bundle, Records<Limit, Trace>, Records<Slot>>,
                                 Records<Trace, Loaded, Limit, Slot>>);
}

// A record made of the step's records where its row stands: the number the
// slot holds at that row, none while it holds none. A row before it that
// fills or empties the slot is seen by the next row's made record.
struct SlotNumber {
    using MadeOfTheStep = void;
    int* number;
    template <class Set>
    explicit SlotNumber(const Set& records)
        : number(records.template get<Slot>().loaded ? &*records.template get<Slot>().loaded : nullptr) {}
};
void read_made(Trace& trace, SlotNumber made) { trace.seen += made.number ? std::to_string(*made.number) : "-"; }
void fill(Slot& slot) { slot.loaded = 7; }
void empty(Slot& slot) { slot.loaded.reset(); }
// A gate may hand on a bundle: each of its records, for the rows after it
// (the parts of a record the step holds whole, while the slot is full).
struct Pair {
    Loaded loaded_track;
    Limit limit;
};
std::optional<Records<Loaded, Limit>> parts_of(const Slot& slot, Pair& pair) {
    if (!slot.loaded) return std::nullopt;
    return Records<Loaded, Limit>{pair.loaded_track, pair.limit};
}
void after_parts(Trace& trace, Loaded& track, const Limit& limit) {
    trace.seen += std::to_string(track.number) + "/" + std::to_string(limit.most);
    ++track.number;
}

TEST(StepRows, AMadeRecordIsMadeAfreshAtEachRowAndAGateHandsOnABundlesRecords) {
    Trace trace;
    Slot slot;
    constexpr auto MADE = rows(row<&read_made>, row<&fill>, row<&read_made>, row<&empty>, row<&read_made>);
    EXPECT_EQ(common::steps::run(MADE, Records{trace, slot}), Goes::on);
    EXPECT_EQ(trace.seen, "-7-");

    Pair pair{Loaded{3}, Limit{5}};
    constexpr auto HANDED = rows(gate<&parts_of>, row<&after_parts>, row<&after_parts>);
    trace.seen.clear();
    EXPECT_EQ(common::steps::run(HANDED, Records{trace, slot, pair}), Goes::ends);  // the slot is empty
    EXPECT_EQ(trace.seen, "");
    slot.loaded = 1;
    EXPECT_EQ(common::steps::run(HANDED, Records{trace, slot, pair}), Goes::on);
    // The rows wrote the pair's own record: the second saw the first's write.
    EXPECT_EQ(trace.seen, "3/54/5");
    EXPECT_EQ(pair.loaded_track.number, 5);
}

// A queue of asks as the `carry` entry takes it: in order, and an ask
// raised while another is carried out before those that waited.
struct Say {
    char letter;
};
struct Echo {
    char letter;
};
struct Queue {
    using Ask = std::variant<Say, Echo>;
    std::vector<Ask> asks;
    std::size_t next = 0;
    std::size_t at = 0;
    void ask(Ask a) { asks.insert(asks.begin() + static_cast<std::ptrdiff_t>(at++), a); }
    std::optional<Ask> take() {
        if (next == asks.size()) return std::nullopt;
        at = next + 1;
        return asks[next++];
    }
};
void say(Say a, Trace& trace) { trace.seen += a.letter; }
// Said twice, each after the echo's own mark.
void echo(Echo a, Queue& queue, Trace& trace) {
    trace.seen += '<';
    queue.ask(Say{a.letter});
    queue.ask(Say{a.letter});
}
void ask_more(Queue& queue) { queue.ask(Say{'z'}); }
// The same duties listed in either order.
struct SayEcho : common::steps::DutyList<Queue, Records<Trace, Queue>, &say, &echo> {};
struct EchoSay : common::steps::DutyList<Queue, Records<Queue, Trace>, &echo, &say> {};

TEST(StepRows, CarriesOutEachAskByItsKindsDutyWhatItRaisedFirst) {
    constexpr auto CARRYING =
        rows(common::steps::carry<SayEcho>, row<&ask_more>, common::steps::carry<EchoSay>, row<&first>);
    struct Case {
        std::vector<Queue::Ask> asked;
        std::string seen;
    };
    const std::vector<Case> cases{
        {{}, "za"},
        {{Say{'x'}, Say{'y'}}, "xyza"},
        {{Echo{'e'}, Say{'y'}}, "<eeyza"},
        {{Say{'x'}, Echo{'e'}, Echo{'f'}}, "x<ee<ffza"},
    };
    for (const Case& c : cases) {
        Trace trace;
        Queue queue;
        for (const Queue::Ask& a : c.asked) queue.ask(a);
        EXPECT_EQ(common::steps::run(CARRYING, Records{trace, queue}), Goes::on);
        EXPECT_EQ(trace.seen, c.seen);
    }
}

}  // namespace
