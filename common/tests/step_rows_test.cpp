// A step's table runs its rows in order, ends where a duty or an empty gate
// ends it, and hands the rows after a gate what it established.
#include <optional>
#include <string>
#include <type_traits>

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

constexpr auto TABLE = rows(row<&first, Trace>, row<&stop_when_full, Trace, Limit>, gate<&loaded, Slot>,
                            row<&after_gate, Trace, Loaded>, rows(row<&nested_end, Trace>, row<&first, Trace>),
                            gate<&pointer_gate, Slot>, row<&through_pointer, Trace, int>);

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
    constexpr auto WITH_BUNDLE = rows(row<&first, Trace>, gate<&loaded, Slot>, row<&bundled, Bundle>,
                                      row<&after_gate, Trace, Loaded>);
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

}  // namespace
