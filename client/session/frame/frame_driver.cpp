#include "client/session/frame/frame_driver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <tbb/parallel_invoke.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/tick.hpp"

namespace client::session::frame {

namespace {

constexpr std::string_view FRAME_DRIVER_LOG = "velarkin_client::frame";

// Truncated towards zero and saturating: negative or not a number gives 0.
std::uint32_t whole_ticks(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967040.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

std::string hitch_load_text(std::optional<float> load) {
    return load ? fmt::format("{:.1f}", *load) : std::string("n/a");
}

}  // namespace

float hitch_threshold_ms(std::uint32_t frame_cap) {
    if (frame_cap == 0) return 20.0f;
    return std::max(2000.0f / static_cast<float>(frame_cap), 20.0f);
}

std::optional<float> FrameDriver::measure_frame(std::uint32_t frame_cap, CheckFrame check, float draw_ms,
                                                const std::function<std::optional<float>()>& load) {
    const Instant now = clock.now();
    const std::optional<Instant> from = std::exchange(gap_from, now);
    if (!from) return std::nullopt;
    const float gap = now < *from ? 0.0f : kelvane_impl::engine::seconds_between(*from, now) * 1000.0f;
    frame_ms = frame_ms == 0.0f ? gap : 0.1f * gap + 0.9f * frame_ms;
    worst_ms = std::isnan(worst_ms) ? gap : std::max(worst_ms, gap);
    if (gap >= hitch_threshold_ms(frame_cap)) {
        hitches += 1;
        // A run of bad frames says so once, not once a frame.
        if (!hitch_logged_at || kelvane_impl::engine::seconds_between(*hitch_logged_at, now) >= 0.25f) {
            hitch_logged_at = now;
            const float elsewhere = std::max(gap - physics_ms - draw_ms, 0.0f);
            common::log::warn(
                FRAME_DRIVER_LOG,
                "HITCH {:.0f} ms between frames: physics {:.1f} ms x{}, draw {:.1f} ms, elsewhere "
                "{:.0f} ms (waiting for the GPU or the window, or the thread was not scheduled), "
                "load {}",
                gap, physics_ms, physics_ticks, draw_ms, elsewhere,
                hitch_load_text(load ? load() : std::nullopt));
        }
    }
    GraphicsCheck& c = graphics_check;
    if (!c.armed) return gap;
    if (check == CheckFrame::StartOver) {
        c.warmup_ms = 0.0f;
        c.samples.clear();
        return gap;
    }
    if (c.warmup_ms < CHECK_WARMUP_MS) {
        c.warmup_ms += gap;
        return gap;
    }
    c.samples.push_back(gap);
    if (c.samples.size() < CHECK_SAMPLES) return gap;
    c.armed = false;
    std::vector<float> taken = std::exchange(c.samples, {});
    std::sort(taken.begin(), taken.end());
    const float median = taken[taken.size() / 2];
    common::log::info(FRAME_DRIVER_LOG, "graphics check: the menu drew its median frame in {:.1f} ms",
                      median);
    if (median > CHECK_SLOW_MS) {
        c.slow = true;
        c.median_menu_ms = median;
    }
    return gap;
}

Instant client_instant(double seconds) {
    if (!(seconds > 0.0)) return Instant{};
    // Held below what a count of nanoseconds holds: about 292 years.
    const double nanos = std::nearbyint(std::min(seconds, 9.0e9) * 1e9);
    return Instant{} + std::chrono::nanoseconds(static_cast<std::int64_t>(nanos));
}

namespace {

// Where the ticks of a run held until a moment between the last frame held
// (`last_held`) and this one (`now`) count from: the hold's end,
// `ended_ago_s` before now, kept within that frame gap and within the most a
// first tick may lead its frame.
Instant hold_end(Instant last_held, Instant now, double ended_ago_s, std::uint32_t rate) {
    if (now <= last_held || !(ended_ago_s > 0.0)) return now;
    const double gap_s = std::chrono::duration<double>(now - last_held).count();
    const double lead_s = std::min({ended_ago_s, gap_s, FIRST_TICK_LEAD_MOST_S / static_cast<double>(rate)});
    return now - std::chrono::nanoseconds(static_cast<std::int64_t>(std::nearbyint(lead_s * 1e9)));
}

}  // namespace

std::uint32_t FrameDriver::run_due(std::uint32_t rate, bool holding, const std::function<void()>& tick,
                                   std::optional<Instant> paced, double hold_ended_ago_s) {
    const Instant now = paced ? *paced : clock.now();
    if (paced.has_value() != client_paced) {
        client_paced = paced.has_value();
        tick_anchor.reset();
    }
    if (holding) {
        tick_anchor = now;
        tick_fraction = 0.0f;
        held = true;
        return 0;
    }
    if (rate == 0) rate = 1;
    if (std::exchange(held, false) && tick_anchor)
        tick_anchor = hold_end(*tick_anchor, now, hold_ended_ago_s, rate);
    if (!tick_anchor) tick_anchor = now;
    const float tick_s = TICK_S / static_cast<float>(rate);
    const float elapsed = kelvane_impl::engine::seconds_between(*tick_anchor, now);
    const std::uint32_t due = whole_ticks(elapsed / tick_s);
    if (rate > std::numeric_limits<std::uint32_t>::max() / MOST_TICKS_PER_RATE)
        common::panic("attempt to multiply with overflow");
    const std::uint32_t cap = MOST_TICKS_PER_RATE * rate;
    const std::uint32_t count = std::min(cap, due);
    const Instant t0 = clock.now();
    for (std::uint32_t i = 0; i < count; ++i) tick();
    const Instant t1 = clock.now();
    physics_ms = t1 < t0 ? 0.0f : kelvane_impl::engine::seconds_between(t0, t1) * 1000.0f;
    physics_ms_avg = 0.1f * physics_ms + 0.9f * physics_ms_avg;
    physics_ticks = count;
    if (cap < due) {
        tick_anchor = now;
    } else {
        const double nanos = std::nearbyint(static_cast<double>(count) * static_cast<double>(tick_s) * 1e9);
        *tick_anchor += std::chrono::nanoseconds(static_cast<std::int64_t>(nanos));
    }
    tick_fraction = now < *tick_anchor
                        ? 0.0f
                        : std::min(1.0f, kelvane_impl::engine::seconds_between(*tick_anchor, now) / tick_s);
    return count;
}

RestartPress apply_restart_rules(game::wire::WireInput& wire,
                                 std::optional<game::wire::messages::RoomPhase> room,
                                 game::race::Phase run_phase, std::uint64_t run_ticks) {
    using game::wire::messages::RoomPhase;
    std::uint8_t& flags = wire.bytes[6];
    if (!(flags & RESTART_BIT)) return RestartPress::None;
    if (room && (*room == RoomPhase::Grid || *room == RoomPhase::Race || *room == RoomPhase::Results)) {
        // The room's clock decides when a race starts again, not the driver.
        flags &= static_cast<std::uint8_t>(~RESTART_BIT);
        if (*room == RoomPhase::Race && run_phase == game::race::Phase::Racing) {
            flags |= BACK_TO_START_BIT;
            return RestartPress::BackToStart;
        }
        return RestartPress::Refused;
    }
    if (run_ticks > RESTART_GRACE_TICKS) return RestartPress::StartOver;
    flags &= static_cast<std::uint8_t>(~RESTART_BIT);
    return RestartPress::Dropped;
}

std::optional<game::race::RaceTime> race_closed_time(const game::wire::messages::RoomState& room,
                                                     game::race::GameMs received_ms,
                                                     game::race::GameMs now_ms, std::uint64_t racing_ticks) {
    using game::wire::messages::RoomPhase;
    const std::uint64_t elapsed = received_ms.until(now_ms);
    std::uint64_t overrun_ms = 0;
    if (room.phase == RoomPhase::Race) {
        if (elapsed < room.phase_left_ms) return std::nullopt;
        overrun_ms = elapsed - room.phase_left_ms;
    } else if (room.phase != RoomPhase::Results) {
        return std::nullopt;
    }
    // The run went on past the close by the overrun; its time is taken back
    // to the moment the race ran out.
    const std::uint64_t overrun_ticks = overrun_ms / 1000 * 200 + overrun_ms % 1000 * 200 / 1000;
    return game::race::RaceTime::from_ticks(racing_ticks > overrun_ticks ? racing_ticks - overrun_ticks : 0);
}

game::wire::WireInput input_at(const std::vector<game::wire::WireInput>& inputs, std::uint64_t tick) {
    return tick < inputs.size() ? inputs[static_cast<std::size_t>(tick)] : game::wire::WireInput{};
}

StepAnswers step_runs(const game::sim::car::CarParams& params, const game::track::Track& track,
                      TickRun player, TickRun ghost, TickRun backdrop) {
    StepAnswers answers;
    const auto step = [&params, &track](const TickRun& one, bool& answer) {
        answer = one.run != nullptr && game::race::tick(params, track, *one.run, one.input);
    };
    // With the player's run alone the fork would only add its own cost.
    if (!ghost.run && !backdrop.run) {
        step(player, answers.player);
        return answers;
    }
    tbb::parallel_invoke([&] { step(player, answers.player); },
                         [&] {
                             tbb::parallel_invoke([&] { step(ghost, answers.ghost); },
                                                  [&] { step(backdrop, answers.backdrop); });
                         });
    return answers;
}

std::string replay_file_name(std::string_view track, game::race::RaceTime finish, std::uint32_t run_number) {
    const std::uint64_t units = finish.units;
    const std::uint64_t per_s = game::race::RaceTime::units_per_second;
    const std::uint64_t seconds = units / per_s;
    return fmt::format("{}_{}m{:02}s{:04}_{}.replay", track, seconds / 60, seconds % 60, units % per_s,
                       run_number);
}

common::Result<std::filesystem::path> save_finished_replay(const std::filesystem::path& config_dir,
                                                           const game::race::RunState& run,
                                                           const game::track::Track& track,
                                                           std::vector<game::wire::WireInput> inputs,
                                                           std::string car, std::string driver,
                                                           std::string_view build, std::uint32_t run_number) {
    if (!run.finish_time) return common::fail("the run has not finished");
    const game::race::Replay replay =
        game::race::Replay::of_run(run, track, std::move(car), std::move(driver), build, std::move(inputs));
    const std::filesystem::path path =
        config_dir / "replays" / replay_file_name(track.name, *run.finish_time, run_number);
    if (auto saved = replay.save(path); !saved) return std::unexpected(saved.error());
    return path;
}

}  // namespace client::session::frame
