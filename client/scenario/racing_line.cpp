#include "client/scenario/racing_line.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::scenario {

namespace racing_line_parts {

constexpr std::string_view LINE_LOG = "velarkin_client::scenario";

std::string skill_debug(const std::optional<game::pilot::Skill>& skill) {
    if (!skill) return "None";
    return fmt::format(
        "Some(Skill {{ corners: {}, braking: {}, racing_line: {}, lane: {}, reaction_secs: {} }})",
        skill->corners.to_f64(), skill->braking.to_f64(), skill->racing_line.to_f64(), skill->lane.to_f64(),
        skill->reaction_secs);
}

}  // namespace racing_line_parts

std::string drive_summary(const std::optional<game::pilot::Skill>& skill,
                          const std::optional<game::race::RaceTime>& finish) {
    std::string time = "no time";
    if (finish) {
        const std::uint64_t t = finish->units;
        time = fmt::format("{}:{:02}.{:04}", t / 600000, t / 10000 % 60, t % 10000);
    }
    return fmt::format("{} in {}", racing_line_parts::skill_debug(skill), time);
}

std::optional<std::size_t> slower_drive(game::race::RaceTime kept,
                                        std::span<const game::pilot::Pooled> others) {
    if (kept.units > std::numeric_limits<std::uint64_t>::max() / 5)
        common::panic("attempt to multiply with overflow");
    const std::uint64_t threshold = kept.units + kept.units * 5 / 100;
    std::vector<std::size_t> order(others.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& fa = others[a].drive.finish;
        const auto& fb = others[b].drive.finish;
        if (!fa || !fb) return !fa && fb;
        return fa->units < fb->units;
    });
    for (const std::size_t i : order)
        if (others[i].drive.finish && others[i].drive.finish->units >= threshold) return i;
    return std::nullopt;
}

std::optional<RacingLine> RacingLine::load(const std::filesystem::path& map_path,
                                           const game::track::Track& track,
                                           const game::sim::car::CarParams& params, bool learn) {
    using racing_line_parts::LINE_LOG;
    const std::filesystem::path folder = map_path.parent_path();
    if (folder.empty()) return std::nullopt;
    auto routes = game::pilot::routes_beside_map(folder);
    if (!routes) return std::nullopt;
    if (!*routes) {
        common::log::error(LINE_LOG, "the racing line beside {} is refused: {}", map_path.string(),
                           routes->error().message);
        return std::nullopt;
    }
    const std::vector<game::pilot::RouteGuide>& guides = **routes;

    if (!learn) {
        if (guides.empty()) common::panic("a racing line file has a route");
        game::pilot::Line line = guides.front().line;
        if (auto read = game::pilot::Line::read_road(line, track, params); !read) {
            common::log::error(LINE_LOG, "the racing line of {} does not read onto its road: {}",
                               common::log::outside_text(track.name), read.error().message);
            return std::nullopt;
        }
        return RacingLine{Plan{std::move(line), std::nullopt}, std::nullopt};
    }

    const auto start = std::chrono::steady_clock::now();
    auto learned = game::pilot::learn_map(guides, track, params);
    if (!learned) {
        common::log::error(LINE_LOG, "the racing line of {} cannot be learned: {}",
                           common::log::outside_text(track.name), learned.error().message);
        return std::nullopt;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string& route = guides[learned->route].name;
    RacingLine result = plans_of(*learned, guides, track, params);
    const auto& kept = learned->driver.drive.finish;
    if (!kept) {
        common::log::error(LINE_LOG,
                           "learned {} in {:.1f} s on route '{}': no driver of the pool finishes it, "
                           "the furthest ({}) drives",
                           common::log::outside_text(track.name), secs, route,
                           racing_line_parts::skill_debug(learned->driver.skill));
        return result;
    }
    std::string slower = "none";
    if (const auto index = slower_drive(*kept, learned->others)) {
        const game::pilot::Pooled& drive = learned->others[*index];
        slower = drive_summary(drive.skill, drive.drive.finish);
    }
    common::log::info(LINE_LOG, "learned {} in {:.1f} s on route '{}': fastest {}, slower {}",
                      common::log::outside_text(track.name), secs, route,
                      drive_summary(learned->driver.skill, kept), slower);
    return result;
}

RacingLine plans_of(const game::pilot::Learned& learned, std::span<const game::pilot::RouteGuide> guides,
                    const game::track::Track& track, const game::sim::car::CarParams& params) {
    RacingLine result{Plan{learned.driver.line, learned.driver.skill}, std::nullopt};
    const auto& kept = learned.driver.drive.finish;
    if (!kept) return result;
    const auto index = slower_drive(*kept, learned.others);
    if (!index) return result;
    const game::pilot::Pooled& drive = learned.others[*index];
    game::pilot::Line line = guides[learned.route].line;
    if (auto read = game::pilot::Line::read_road(line, track, params); !read)
        common::panic(fmt::format("a route read once reads again: {}", read.error().message));
    if (drive.skill) {
        auto skilled = game::pilot::Line::skilled(line, track, params, *drive.skill);
        if (!skilled)
            common::panic(fmt::format("a learned skill lays its line: {}", skilled.error().message));
        line = std::move(*skilled);
    }
    result.campaign_plan = Plan{std::move(line), drive.skill};
    return result;
}

}  // namespace client::scenario
