#include "server/rooms/time_attack.hpp"

#include <algorithm>

namespace server::rooms {

using game::wire::messages::DriverStatus;
using game::wire::messages::StandingRow;

bool TimeAttack::finish(const FinishedRun& run) {
    return enter_time(runs, best, run.name, run.time);
}

bool TimeAttack::retract(std::string_view name, game::race::RaceTime time) {
    return withdraw_time(runs, best, name, time);
}

std::vector<StandingRow> TimeAttack::rows(std::span<const Member> members) const {
    std::vector<StandingRow> out;
    out.reserve(members.size());
    for (const Member& m : members) {
        StandingRow row;
        row.player = m.player;
        row.name = m.name;
        row.flag = m.flag;
        row.ping_ms = m.ping;
        if (const auto held = best.find(m.name); held != best.end()) row.time = held->second;
        if (m.loading)
            row.status.kind = DriverStatus::Kind::Loading;
        else
            row.status.kind = m.run == 0 ? DriverStatus::Kind::Driving : DriverStatus::Kind::Finished;
        out.push_back(std::move(row));
    }
    std::stable_sort(out.begin(), out.end(), faster_then_by_name);
    return out;
}

bool faster_then_by_name(const StandingRow& a, const StandingRow& b) {
    if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
    if (a.time && *a.time != *b.time) return *a.time < *b.time;
    return a.name < b.name;
}

}  // namespace server::rooms
