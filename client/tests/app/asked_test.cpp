// The asks a dispatcher writes are handed out in the order they were asked,
// and an ask raised while another is carried out goes before those that
// waited behind it, as when the old flows called each other in their middle.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/asked.hpp"

namespace {

using client::app::Asked;
namespace asks = client::app::asks;

// One letter per kind the cases use.
char letter(const Asked::Ask& a) {
    if (std::holds_alternative<asks::Leave>(a)) return 'L';
    if (std::holds_alternative<asks::Solo>(a)) return 'S';
    if (std::holds_alternative<asks::MenuRoot>(a)) return 'R';
    if (std::holds_alternative<asks::Connect>(a)) return 'C';
    if (std::holds_alternative<asks::Exit>(a)) return 'X';
    return '?';
}

Asked::Ask of(char c) {
    switch (c) {
        case 'L':
            return asks::Leave{};
        case 'S':
            return asks::Solo{2};
        case 'R':
            return asks::MenuRoot{};
        case 'C':
            return asks::Connect{};
        default:
            return asks::Exit{1};
    }
}

// Takes every ask; carrying out the first ask of kind `raises_on` asks
// `raised` in its middle.
std::string carried(Asked& asked, char raises_on, const std::string& raised) {
    std::string seen;
    bool done = false;
    while (std::optional<Asked::Ask> a = asked.take()) {
        seen += letter(*a);
        if (letter(*a) != raises_on || std::exchange(done, true)) continue;
        for (const char c : raised) asked.ask(of(c));
    }
    return seen;
}

TEST(Asked, HandsOutInOrderWithWhatACarriedAskRaisesFirst) {
    struct Case {
        std::string asked;
        char raises_on;
        std::string raised;
        std::string seen;
    };
    const std::vector<Case> cases{
        {"", '-', "", ""},
        {"LS", '-', "", "LS"},
        // A menu action that leaves and joins a room: the leave, the root screen, then the join.
        {"XC", 'X', "LR", "XLRC"},
        // What the first raised goes before the second, and its own asks before what it raised next.
        {"XS", 'X', "LC", "XLCS"},
        {"LXS", 'X', "XR", "LXXRS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Asked asked;
        for (const char k : c.asked) asked.ask(of(k));
        EXPECT_EQ(carried(asked, c.raises_on, c.raised), c.seen);
        EXPECT_TRUE(asked.empty());
        // Drained, it starts afresh.
        asked.ask(asks::Connect{});
        EXPECT_EQ(carried(asked, '-', ""), "C");
    }
}

}  // namespace
