#include "client/app/upkeep.hpp"
#include "client/app/exit_after.hpp"
#include "client/app/settings_sharing.hpp"

#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <sstream>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/net/settings_sync.hpp"
#include "common/log.hpp"
#include "common/whole_file.hpp"
#include "kelvane-graphics-gl/timer.hpp"
#include "kelvane-impl/engine/game_loop.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::app {

namespace upkeep_detail {

constexpr std::string_view UPKEEP_LOG = "velarkin_client";

float ms_of(std::chrono::nanoseconds duration) {
    return static_cast<float>(static_cast<double>(duration.count()) / 1e6);
}

float stage_ms(std::size_t entry) {
    return static_cast<float>(kelvane_impl::engine::STAGE_MICROS[entry].load()) / 1000.0f;
}

std::uint32_t clamp_count(std::size_t count) {
    return count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count);
}

}  // namespace upkeep_detail

std::optional<float> load_average_of(std::string_view text) {
    const std::size_t end = text.find_first_of(" \t\n");
    const std::string_view first = text.substr(0, end);
    float value = 0.0f;
    const auto [rest, error] = std::from_chars(first.data(), first.data() + first.size(), value);
    if (error != std::errc{} || rest != first.data() + first.size() || first.empty()) return std::nullopt;
    return value;
}

std::optional<float> load_average() {
    // Read once a second from the update step: a plain read into a buffer
    // on the stack, not a stream with its own buffer and locale. Opened by
    // the one rule all the same: it is the kernel's regular file.
    const auto opened = common::open_regular_file("/proc/loadavg");
    if (!opened) return std::nullopt;
    std::array<char, 128> text{};
    const ssize_t got = ::read(opened->fd, text.data(), text.size());
    ::close(opened->fd);
    if (got <= 0) return std::nullopt;
    return load_average_of(std::string_view(text.data(), static_cast<std::size_t>(got)));
}

std::string perf_line(const PerfCounters& p) {
    const std::string load = p.load ? fmt::format("{:.1f}", *p.load) : std::string("n/a");
    return fmt::format(
        "PERF frame {:.1f} ms ({:.0f} fps) worst {:.1f} ms, {} hitches | physics {:.2f} ms x{} | draw "
        "{:.2f} ms | gpu {:.2f} ms | ui {:.2f} ms | plugin {:.2f} ms | {} draws {} tris | load {}",
        p.frame_ms, p.fps, p.worst_shown_ms, p.hitches_shown, p.physics_ms, p.physics_ticks, p.draw_ms,
        p.gpu_ms, p.ui_ms, p.plugin_ms, p.draws, p.triangles, load);
}

std::string heartbeat_line(const HeartbeatFacts& facts, float fps) {
    std::uint64_t run_tick = 0;
    std::uint32_t acked = 0;
    float since_packet = 0.0f;
    if (const client::session::SessionView& s = facts.session; s.exists()) {
        if (s.run) run_tick = s.run->ticks;
        acked = s.this_run->acked_inputs;
        if (s.room->net) {
            const auto passed = facts.monotonic() - s.room->net->last_datagram_at;
            if (passed.count() > 0) since_packet = std::chrono::duration<float>(passed).count();
        }
    }
    return fmt::format("heartbeat: state {}, {:.0f} fps, run tick {}, acked {}, {:.1f} s since last packet",
                       facts.state, fps, run_tick, acked, since_packet);
}

ExitAfter exit_after_due(std::optional<float> limit, float elapsed_s, bool scenario_running,
                         bool scenario_has_verdict) {
    if (!limit || elapsed_s < *limit) return ExitAfter::KeepRunning;
    if (scenario_running && !scenario_has_verdict) return ExitAfter::Timeout;
    return ExitAfter::Done;
}

void advance_now(double& now, client::settings::SettingsSaving& saving, GameState state,
                 const client::session::BackdropSide* backdrop, float dt) {
    // The menu shown over a kept session holds its notices and hints where
    // they were.
    const bool menu_over_session = state == GameState::MainMenu && backdrop && !backdrop->on;
    if (!menu_over_session)
        now += dt;
    else if (saving.dirty)
        // A change made in that menu is still written 0.7 s of steps later:
        // its due time comes toward the running time that stands.
        saving.save_at -= dt;
}

void perf_lines(PerfCounters& p, const client::session::frame::FrameDriver& driver, bool gpu_profile,
                const HeartbeatFacts& heartbeat, const kelvane_impl::engine::PluginContext& context,
                float dt) {
    using namespace upkeep_detail;
    p.physics_ticks = driver.physics_ticks;
    p.elapsed += dt;
    if (p.elapsed < 1.0f) return;
    // Restart from nothing, not from the excess: a line per whole second of
    // steps, never two close together.
    p.elapsed = 0.0f;
    p.fps = p.frame_ms > 0.0f ? 1000.0f / p.frame_ms : 0.0f;
    p.worst_shown_ms = std::exchange(p.worst_ms, 0.0f);
    p.hitches_shown = std::exchange(p.hitches, 0u);
    p.load = load_average();
    if (const auto* graphics = context.graphics_context.initialized(); graphics && graphics->renderer) {
        const auto& statistics = graphics->renderer->statistics;
        p.draw_ms = statistics.frame_time * 1000.0f;
        p.draws = clamp_count(statistics.counters.geometry.draw_calls);
        p.triangles = clamp_count(statistics.counters.geometry.triangles_rendered);
    }
    p.gpu_ms = static_cast<float>(kelvane_graphics_gl::GPU_FRAME_MICROS.load()) / 1000.0f;
    p.ui_ms = ms_of(context.performance_statistics.ui_update_time);
    p.plugin_ms = ms_of(context.performance_statistics.plugins_update_time);
    common::log::warn(UPKEEP_LOG, "{}", perf_line(p));
    if (gpu_profile) {
        common::log::warn(UPKEEP_LOG,
                          "PERF stages | updates {:.2f} ms a pass | before rendering {:.2f} ms | render and "
                          "swap {:.2f} ms",
                          stage_ms(0), stage_ms(1), stage_ms(2));
        std::istringstream report(kelvane_graphics_gl::gpu_report_text());
        for (std::string line; std::getline(report, line);) common::log::warn(UPKEEP_LOG, "{}", line);
    }
    p.lines += 1;
    if (p.lines % 5 == 0) common::log::info(UPKEEP_LOG, "{}", heartbeat_line(heartbeat, p.fps));
}

void exit_after(const ExitingAfter& r, Now now, StartedAt started_at) {
    const ClientConfig& config = r.get<ClientConfig>();
    if (!config.exit_after) return;
    const GameHooks& hooks = r.get<GameHooks>();
    const ScenarioSlot& scenario = r.get<ScenarioSlot>();
    const auto passed = hooks.monotonic() - started_at.at;
    const float elapsed = std::chrono::duration<float>(passed).count();
    switch (exit_after_due(config.exit_after, elapsed, scenario.has_value(),
                           scenario && scenario->verdict.has_value())) {
        case ExitAfter::KeepRunning:
            return;
        case ExitAfter::Timeout:
            std::fputs(fmt::format("[TEST] {} TIMEOUT\n", scenario->scenario.name).c_str(), stdout);
            exit_process(hooks, 2);
            return;
        case ExitAfter::Done:
            common::log::info(upkeep_detail::UPKEEP_LOG, "exit-after {} s reached", *config.exit_after);
            client::net::flush_settings(
                {r.get<client::settings::SettingsSaving>(), r.get<client::settings::GameSettings>(),
                 r.get<client::account::AccountRecords>().account, r.get<client::net::RoomLink>().room,
                 session_link(client::session::room_of(r.get<SessionSlot>())),
                 r.get<client::menu::MenuRecords>().status_line},
                now.s);
            r.get<Asked>().ask(asks::Leave{});
            r.get<Asked>().ask(asks::Exit{0});
            return;
    }
}

void room_link_upkeep(client::net::RoomLink& room_link, client::net::NetworkClient* link, float dt,
                      const std::function<bool(client::net::ServerMessage)>& handle) {
    // No link, no messages: only a session has one.
    for (auto& message : room_link.update(link, dt)) {
        // A message may end the session (a rejection, a track change).
        if (!handle(std::move(message))) break;
    }
}

}  // namespace client::app
