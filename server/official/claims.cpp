#include "server/official/claims.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/wire/car_state_hash.hpp"

namespace server::official {
namespace {

constexpr std::string_view LOG_TARGET = "server::session";

std::optional<std::uint32_t> narrow(const std::optional<std::uint64_t>& value) {
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

Verdict drive(const VerifyJob& job) {
    Verdict verdict;
    verdict.player = job.player;
    verdict.run = job.run;
    if (!job.track) common::panic("a re-drive has its track");

    game::race::Replay replay;
    replay.track = job.track->name;
    replay.track_hash = job.track->drive_hash;
    replay.inputs = job.inputs;
    std::size_t cursor = 0;
    const auto compare = [&](const game::race::RunState& run) {
        while (cursor < job.hashes.size() && job.hashes[cursor].tick < run.ticks) ++cursor;
        if (cursor < job.hashes.size() && job.hashes[cursor].tick == run.ticks) {
            if (game::wire::hash_car_state(run.car) != job.hashes[cursor].hash && !verdict.first_mismatch) {
                verdict.first_mismatch = job.hashes[cursor].tick;
            }
            ++cursor;
        }
        return run.phase != game::race::Phase::Finished;
    };
    // A restart in the inputs ends the re-drive unfinished.
    auto run = replay.try_simulate(job.car, *job.track, compare);
    if (run) {
        verdict.time = run->finish_time;
        verdict.splits = run->checkpoint_times;
        verdict.finish_tick = narrow(run->finish_tick);
        verdict.respawns = run->respawns;
    }
    return verdict;
}

}  // namespace

std::string optional_text(const std::optional<std::uint32_t>& value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

Verdict redrive(const VerifyJob& job) {
    const auto start = std::chrono::steady_clock::now();
    Verdict verdict;
    try {
        // Outside inputs must not end the server: a fault inside the race
        // step ends this job only.
        common::PanicCatcher catcher;
        verdict = drive(job);
    } catch (const common::PanicCaught& fault) {
        common::log::error(LOG_TARGET, "the re-drive of run {} of {} broke down: {}", job.run, job.player,
                           fault.what());
        verdict = Verdict{};
        verdict.player = job.player;
        verdict.run = job.run;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    common::log::info(LOG_TARGET, "verified run {} of {} in {:.0f} ms: finish {} on race tick {}", job.run,
                      job.player, ms,
                      verdict.time ? game::race::to_string(*verdict.time) : std::string("none"),
                      optional_text(verdict.finish_tick));
    return verdict;
}

Verification start_verify_thread() {
    auto [job_tx, job_rx] = session::channel<VerifyJob>();
    auto [verdict_tx, verdict_rx] = session::channel<Verdict>();
    try {
        std::thread([jobs = std::move(job_rx), verdicts = std::move(verdict_tx)] {
            common::set_thread_name("verify");
            while (auto job = jobs.recv()) verdicts.send(redrive(*job));
        }).detach();
    } catch (const std::system_error&) {
        common::panic("spawn the verification thread");
    }
    return Verification{std::move(job_tx), std::move(verdict_rx)};
}

}  // namespace server::official
