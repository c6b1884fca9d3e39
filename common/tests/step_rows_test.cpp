// A step's table runs its rows in order, ends where a duty or an empty gate
// ends it, and hands the rows after a gate what it established.
#include <optional>
#include <string>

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

}  // namespace
