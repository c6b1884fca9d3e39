#include "client/scenario/drivers.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace client::scenario {

namespace driver_parts {

const RacingLine& needed_line(const DriveContext& context) {
    if (!context.line) common::panic("scenario needs racing_line.json next to the track");
    return *context.line;
}

const Plan& campaign_plan(const DriveContext& context) {
    const RacingLine& line = needed_line(context);
    if (!line.campaign_plan)
        common::panic(
            fmt::format("the campaign driver drives a run of its own, and no driver of this track's "
                        "pool finished {}% slower than the author or more",
                        5));
    return *line.campaign_plan;
}

}  // namespace driver_parts

game::sim::Controls drive_as(DriveContext& context, const Plan& plan) {
    if (context.run.ticks == 0) context.pilot = game::pilot::Pilot(plan.skill);
    game::sim::Controls out;
    context.pilot.drive(out, plan.line, context.car, context.run);
    return out;
}

game::sim::Controls line_driver(DriveContext& context) {
    return drive_as(context, driver_parts::needed_line(context).main);
}

game::sim::Controls campaign_driver(DriveContext& context) {
    if (context.run.phase == game::race::Phase::Finished) return {};
    return drive_as(context, driver_parts::campaign_plan(context));
}

game::sim::Controls campaign_driver_restarting(DriveContext& context) {
    if (context.run.phase == game::race::Phase::Finished) {
        game::sim::Controls out;
        out.flag_4 = context.player.flag_4;
        return out;
    }
    game::sim::Controls out = drive_as(context, driver_parts::campaign_plan(context));
    out.flag_4 = out.flag_4 || context.player.flag_4;
    return out;
}

game::sim::Controls parked(DriveContext&) {
    return {};
}

}  // namespace client::scenario
