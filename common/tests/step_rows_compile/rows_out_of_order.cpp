// Built by the compile check of common/tests/step_rows_compile/CMakeLists.txt:
// case 0 is a table in its order and must compile; every other case breaks
// the table in one way the compiler must refuse.
#include <optional>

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
using Both = common::steps::Records<Slot, Loaded>;
[[maybe_unused]] static void both(const Both& records) { (void)records; }

#if ROWS_CASE == 0
constexpr auto TABLE = rows(gate<&loaded, Slot>, row<&drive, Loaded>, row<&look, Slot>, row<&both, Both>);
#elif ROWS_CASE == 1
// The row that needs the loaded track above the gate that loads it.
constexpr auto TABLE = rows(row<&drive, Loaded>, gate<&loaded, Slot>, row<&look, Slot>);
#elif ROWS_CASE == 2
// A row whose list is not its duty's.
constexpr auto TABLE = rows(gate<&loaded, Slot>, row<&drive, Slot>);
#elif ROWS_CASE == 3
// A bundle holding the loaded track taken above the gate that loads it.
constexpr auto TABLE = rows(row<&both, Both>, gate<&loaded, Slot>);
#endif

void run_the_table(Slot& slot);
void run_the_table(Slot& slot) { common::steps::run(TABLE, common::steps::Records{slot}); }

}  // namespace rows_check
