// Built by the compile check of common/tests/step_rows_compile/CMakeLists.txt:
// case 0 is a table in its order and must compile; every other case breaks
// the table in one way the compiler must refuse.
#include <optional>
#include <variant>
#include <vector>

#include "common/step_rows.hpp"

namespace rows_check {

using common::steps::gate;
using common::steps::row;
using common::steps::rows;

struct Slot {
    std::optional<int> loaded;
};
struct Loaded {
    int number = 0;
};

[[maybe_unused]] static std::optional<Loaded> loaded(const Slot& slot) {
    if (!slot.loaded) return std::nullopt;
    return Loaded{*slot.loaded};
}
[[maybe_unused]] static void drive(const Loaded& track) { (void)track; }
[[maybe_unused]] static void look(const Slot& slot) { (void)slot; }
[[maybe_unused]] static void twice(const Loaded& seen, Loaded& written) { written.number = seen.number + 1; }
using Both = common::steps::Records<Slot, Loaded>;
[[maybe_unused]] static void both(const Both& records) { (void)records; }

// Asks of two kinds, each carried out by its duty.
struct Drive {};
struct Look {};
struct Asks {
    using Ask = std::variant<Drive, Look>;
    std::vector<Ask> waiting;
    std::optional<Ask> take() {
        if (waiting.empty()) return std::nullopt;
        Ask next = waiting.front();
        waiting.erase(waiting.begin());
        return next;
    }
};
[[maybe_unused]] static void drive_asked(Drive, const Slot& slot) { (void)slot; }
[[maybe_unused]] static void look_asked(Look, const Slot& slot) { (void)slot; }
[[maybe_unused]] static void look_again(Look, const Slot& slot) { (void)slot; }
using Over = common::steps::Records<Slot, Asks>;
struct DriveAndLook : common::steps::DutyList<Asks, Over, &drive_asked, &look_asked> {};
struct DriveOnly : common::steps::DutyList<Asks, Over, &drive_asked> {};
struct LookTwice : common::steps::DutyList<Asks, Over, &drive_asked, &look_asked, &look_again> {};

#if ROWS_CASE == 0
constexpr auto TABLE = rows(common::steps::carry<DriveAndLook>, gate<&loaded>, row<&drive>,
                            row<&look>, row<&both>);
#elif ROWS_CASE == 1
// The row that needs the loaded track above the gate that loads it.
constexpr auto TABLE = rows(row<&drive>, gate<&loaded>, row<&look>);
#elif ROWS_CASE == 2
// A duty taking one record twice, once to read as if it held still and
// once to write.
constexpr auto TABLE = rows(gate<&loaded>, row<&twice>);
#elif ROWS_CASE == 3
// A bundle holding the loaded track taken above the gate that loads it.
constexpr auto TABLE = rows(row<&both>, gate<&loaded>);
#elif ROWS_CASE == 4
// A kind of ask nobody carries out.
constexpr auto TABLE = rows(common::steps::carry<DriveOnly>);
#elif ROWS_CASE == 5
// A kind of ask carried out twice over.
constexpr auto TABLE = rows(common::steps::carry<LookTwice>);
#endif

void run_the_table(Slot& slot, Asks& asks);
void run_the_table(Slot& slot, Asks& asks) { common::steps::run(TABLE, common::steps::Records{slot, asks}); }

}  // namespace rows_check
