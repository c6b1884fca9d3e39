// The run submission queue: each queued run is uploaded, polled while the
// records service holds it in its line, retried with back-off while the
// service is busy or out of reach, and ends in exactly one event.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/account/account.hpp"
#include "client/content/records.hpp"
#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "game/race/replay/replay.hpp"

namespace client::account {
namespace submission_detail {

constexpr std::string_view RUNS_LOG = "velarkin_client::account";

// Consecutive failures and busy answers after which a run is given up.
constexpr std::uint32_t MOST_FAILURES = 5;
constexpr std::uint32_t MOST_BUSY = 12;
constexpr double LONGEST_WAIT_SECS = 300;
constexpr double SHORTEST_POLL_SECS = 2;
constexpr double LONGEST_POLL_SECS = 60;

double back_off(std::uint32_t n) {
    return std::min(5.0 * std::ldexp(1.0, static_cast<int>(std::min(n, 30u))), LONGEST_WAIT_SECS);
}

}  // namespace submission_detail

using namespace submission_detail;

void Account::queue_run(std::string_view track, https::Bytes replay, double now, bool saved) {
    std::optional<std::uint64_t> time;
    if (auto decoded = game::race::Replay::try_from_bytes(replay); decoded && decoded->finish)
        time = decoded->finish->units;
    if (time) {
        const bool faster_queued = std::any_of(runs.begin(), runs.end(), [&](const Submission& s) {
            return s.track == track && s.time && *s.time < *time;
        });
        if (faster_queued) {
            if (saved) {
                common::log::info(
                    RUNS_LOG, "not sending the saved best of track {}: a faster run is still being checked",
                    track);
            } else {
                common::log::info(
                    RUNS_LOG, "not sending the run on track {}: a faster one is still being checked", track);
            }
            return;
        }
    }
    Submission s;
    s.track = std::string(track);
    s.replay = std::move(replay);
    s.time = time;
    s.due = now;
    s.saved = saved;
    runs.push_back(std::move(s));
}

void Account::submit_run(std::string_view track, https::Bytes replay, double now) {
    queue_run(track, std::move(replay), now, false);
}

void Account::submit_saved_best(std::string_view track, https::Bytes replay, double now) {
    queue_run(track, std::move(replay), now, true);
}

void Account::pump_runs(std::vector<Event>& events, double now) {
    if (runs.empty()) return;
    const auto flying =
        std::find_if(runs.begin(), runs.end(), [](const Submission& s) { return s.call.has_value(); });
    if (flying != runs.end()) {
        auto outcome = flying->call->poll();
        if (!outcome) return;
        flying->call.reset();
        take_run(static_cast<std::size_t>(flying - runs.begin()), std::move(*outcome), events, now);
        return;
    }
    if (!signed_in()) return;
    auto chosen = std::find_if(runs.begin(), runs.end(),
                               [&](const Submission& s) { return s.due <= now && !(s.saved && !s.id); });
    if (chosen == runs.end()) {
        if (now < next_saved_run) return;
        chosen = std::find_if(runs.begin(), runs.end(),
                              [&](const Submission& s) { return s.saved && s.due <= now; });
    }
    if (chosen == runs.end()) return;
    if (chosen->id) {
        chosen->call = get(fmt::format("/api/game/run?id={}", *chosen->id));
    } else {
        std::string path = "/api/game/run?track=" + https::form_encode(chosen->track);
        if (chosen->saved) path += "&saved=1";
        chosen->call = post(path, "application/octet-stream", chosen->replay);
    }
}

void Account::take_run(std::size_t index, https::Outcome outcome, std::vector<Event>& events, double now) {
    Submission& run = runs[index];
    const auto drop = [&] { runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(index)); };
    const auto given_up = [&] {
        events.emplace_back(event::RunNotRecorded{run.track, "the Velarkin server could not be reached"});
        drop();
    };
    const auto failure = [&] {
        const std::uint32_t n = run.failures++;
        if (n >= MOST_FAILURES) return given_up();
        run.due = now + back_off(n);
    };
    const auto refused = [&](const https::Answer& a) {
        events.emplace_back(event::RunNotRecorded{run.track, a.error()});
        drop();
    };
    const auto unreadable = [&](const common::Error& e) {
        events.emplace_back(
            event::RunNotRecorded{run.track, "the server's answer did not parse: " + e.message});
        drop();
    };

    if (run.saved && !run.id) next_saved_run = now + SAVED_RUN_GAP_SECS;
    if (!outcome) {
        common::log::warn(RUNS_LOG, "a run on track {} did not reach the records service: {}", run.track,
                          common::log::outside_text(outcome.error(), 200));
        return failure();
    }
    const https::Answer& a = *outcome;
    const BodyView body(a.body.data(), a.body.size());
    if (a.status == 404 && run.id) {
        common::log::warn(RUNS_LOG, "the records service no longer knows run {} on track {}: {}", *run.id,
                          run.track, common::log::outside_text(a.error(), 200));
        events.emplace_back(event::RunForgotten{run.track});
        return drop();
    }
    if (a.status == 202) {
        auto line = read_in_line(body);
        if (!line) return unreadable(line.error());
        if (!run.id && line->ahead > 0) events.emplace_back(event::RunInLine{run.track, line->ahead});
        run.id = line->queued;
        run.failures = 0;
        run.due = now + std::clamp(std::isnan(line->wait_secs) ? SHORTEST_POLL_SECS : line->wait_secs,
                                   SHORTEST_POLL_SECS, LONGEST_POLL_SECS);
        return;
    }
    if (a.status >= 200 && a.status <= 299) {
        auto recorded = read_run_outcome(body);
        if (!recorded) return unreadable(recorded.error());
        events.emplace_back(event::RunRecorded{run.track, *recorded});
        return drop();
    }
    if (a.status == 429 || a.status == 503) {
        const std::uint32_t n = run.busy++;
        const double asked = std::min(std::max(a.retry_after.value_or(0.0), 0.0), LONGEST_WAIT_SECS);
        const double wait = std::max(back_off(n), std::isnan(asked) ? 0.0 : asked);
        common::log::info(RUNS_LOG,
                          "the records service is busy ({}), the run on track {} goes again in {:.0f} s: {}",
                          a.status, run.track, wait, a.error());
        if (run.busy >= MOST_BUSY) return given_up();
        run.due = now + wait;
        return;
    }
    // An interim or redirect answer, or a proxy's time-out, says nothing of
    // the run itself: it is tried again rather than remembered as refused.
    const bool passing = a.status < 200 || (a.status >= 300 && a.status < 400) || a.status == 408;
    if (a.status >= 500 || passing) {
        common::log::warn(RUNS_LOG, "the records service answered {} to a run on track {}: {}", a.status,
                          run.track, common::log::outside_text(a.error(), 200));
        return failure();
    }
    if (a.status == 401 || a.status == 403) return refused(a);
    content::records::note_refused(settings_folder, run.replay);
    refused(a);
}

}  // namespace client::account
