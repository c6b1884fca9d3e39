#include "client/session/remote/remote_run.hpp"
#include "client/session/remote/session_remotes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/tick.hpp"

namespace client::session::remote {

namespace {

constexpr std::string_view LOG = "velarkin_client::remote";

double tick_seconds(std::uint32_t rate) {
    return 0.005 / static_cast<double>(rate == 0 ? 1 : rate);
}

std::uint64_t budget_of(std::uint32_t rate) {
    return 40ull * (rate == 0 ? 1 : rate);
}

// `to − from` in seconds, negative when `to` is earlier.
double signed_seconds(Instant from, Instant to) {
    return std::chrono::duration<double>(to - from).count();
}

// Rounded down: 0 when negative or not a number, the largest tick when too large.
std::uint64_t whole_ticks(double ticks) {
    if (!(ticks > 0.0)) return 0;
    if (ticks >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ticks);
}

float buffer_for(float lag) {
    return std::clamp(lag + BUFFER_HEADROOM_S, LEAST_BUFFER_S, MOST_BUFFER_S);
}

const game::wire::WireInput& input_at(const RemoteRun& r, std::uint64_t tick) {
    return r.received_inputs[static_cast<std::size_t>(tick)];
}

// Re-simulates `inputs` on the copied run, stopping where the race step says
// the run cannot go on.
game::race::RunState caught_up(game::race::RunState run, const std::vector<game::wire::WireInput>& inputs,
                               const game::sim::car::CarParams& params, const game::track::Track& track) {
    for (const game::wire::WireInput& input : inputs)
        if (game::race::tick(params, track, run, input.decode())) break;
    return run;
}

// Starts a catch-up thread over the inputs from `run`'s tick up to `until`.
// A system that gives no thread now may give one next frame.
void start_catch_up(RemoteRun& r, const Frame& frame, std::uint64_t until) {
    auto slot = std::make_shared<CatchUpSlot>();
    const auto from = static_cast<std::ptrdiff_t>(r.run.ticks);
    std::vector<game::wire::WireInput> inputs(r.received_inputs.begin() + from,
                                              r.received_inputs.begin() + static_cast<std::ptrdiff_t>(until));
    std::function<void()> work = [slot, run = r.run, inputs = std::move(inputs), params = *frame.params,
                                  track = frame.track]() mutable {
        try {
            slot->run = caught_up(std::move(run), inputs, params, *track);
        } catch (...) {
            slot->failed = true;
        }
        slot->done.store(true, std::memory_order_release);
    };
    std::optional<std::thread> thread = frame.spawn(fmt::format("catch-up-{}", r.id), std::move(work));
    if (!thread) {
        common::log::warn(LOG, "no thread could be started to catch run {} up; trying again next frame",
                          r.id);
        return;
    }
    r.catch_up.emplace(std::move(*thread), std::move(slot));
}

// Step 3: a run too far behind waits for its thread, takes its result, and
// is stepped frame by frame again once it is within reach of the target.
void follow_catch_up(RemoteRun& r, const Frame& frame, std::uint64_t target) {
    if (r.catch_up) {
        if (!r.catch_up->slot->done.load(std::memory_order_acquire)) return;
        CatchUp finished = std::move(*r.catch_up);
        r.catch_up.reset();
        finished.thread.join();
        if (finished.slot->failed || !finished.slot->run)
            common::panic(fmt::format("the thread catching up run {} panicked", r.id));
        r.run = std::move(*finished.slot->run);
    }
    const std::uint64_t received = r.received_inputs.size();
    const std::uint64_t until = std::min(received, target);
    if (r.run.ticks + CATCH_UP_TICKS < until) {
        start_catch_up(r, frame, until);
        return;
    }
    if (received + CATCH_UP_TICKS >= target) {
        r.catching_up = false;
        r.previous = TickStart::of(r.run);
    }
}

// Step 4: the confirmed run toward the target with the received inputs.
void step_confirmed(RemoteRun& r, const Frame& frame, std::uint64_t target, const AfterTick& after) {
    const std::uint64_t budget = budget_of(frame.rate);
    const std::uint64_t received = r.received_inputs.size();
    for (std::uint64_t n = 0; n < budget && r.run.ticks < target; ++n) {
        if (r.run.ticks >= received) {
            // The driver's inputs are late: wait at the last one and play
            // further behind from now on.
            r.lag = std::min(r.lag + STARVED_LAG_STEP_S, MOST_STARVED_LAG_S);
            r.buffer = buffer_for(r.lag);
            r.position = static_cast<double>(r.run.ticks);
            r.anchor = frame.now;
            return;
        }
        r.previous = TickStart::of(r.run);
        if (game::race::tick(*frame.params, *frame.track, r.run, input_at(r, r.run.ticks).decode())) return;
        if (r.run.car.impact.bumper) r.bumper_hits.push_back(*r.run.car.impact.bumper);
        if (after) after(r.run);
    }
    // A run that cannot keep up drops the backlog instead of racing ahead.
    if (r.run.ticks + budget < target) {
        r.position = static_cast<double>(r.run.ticks);
        r.anchor = frame.now;
    }
}

bool prediction_contradicted(const RemoteRun& r) {
    const std::uint64_t received = r.received_inputs.size();
    if (!r.predicted || received < r.predicted_consumed) return true;
    for (std::uint64_t t = r.predicted_consumed; t < received; ++t)
        if (input_at(r, t) != r.held_input) return true;
    return false;
}

// Step 5: the run extended past the newest input on the last one.
void step_prediction(RemoteRun& r, const Frame& frame, std::uint64_t lead) {
    const std::uint64_t received = r.received_inputs.size();
    if (prediction_contradicted(r)) {
        r.held_input = received == 0 ? game::wire::WireInput{} : r.received_inputs.back();
        game::race::RunState copy = r.run;
        TickStart previous = TickStart::of(copy);
        while (copy.ticks < received + lead) {
            const game::wire::WireInput& input =
                copy.ticks < received ? input_at(r, copy.ticks) : r.held_input;
            previous = TickStart::of(copy);
            if (game::race::tick(*frame.params, *frame.track, copy, input.decode())) break;
        }
        r.predicted_position = copy.ticks;
        r.predicted_anchor = frame.now;
        r.predicted_consumed = received;
        // The frame blends the car in from where it was drawn last (from the
        // run it showed before its first frame).
        r.rebuilt_pose = r.drawn ? *r.drawn : DrawnPose::of(r.predicted ? *r.predicted : r.run);
        r.rebuilt_at = frame.now;
        r.predicted_previous = previous;
        r.predicted = std::move(copy);
        return;
    }
    r.predicted_consumed = received;
    const double along = static_cast<double>(r.predicted_position) +
                         signed_seconds(r.predicted_anchor, frame.now) / tick_seconds(frame.rate);
    const std::uint64_t target = std::min(received + MOST_PREDICTED_TICKS, whole_ticks(along));
    const std::uint64_t budget = budget_of(frame.rate);
    game::race::RunState& p = *r.predicted;
    const game::sim::CarInput held = r.held_input.decode();
    for (std::uint64_t n = 0; n < budget && p.ticks < target; ++n) {
        r.predicted_previous = TickStart::of(p);
        if (game::race::tick(*frame.params, *frame.track, p, held)) return;
    }
    if (p.ticks + budget < target) {
        r.predicted_position = p.ticks;
        r.predicted_anchor = frame.now;
    }
}

}  // namespace

TickStart TickStart::of(const game::race::RunState& run) {
    return {run.car.position, run.car.orientation};
}

DrawnPose DrawnPose::of(const game::race::RunState& run) {
    const game::sim::Vec3& p = run.car.position;
    const game::sim::Quat& q = run.car.orientation;
    return {{static_cast<float>(p.x.to_f64()), static_cast<float>(p.y.to_f64()),
             static_cast<float>(p.z.to_f64())},
            glm::normalize(glm::quat(static_cast<float>(q.w.to_f64()), static_cast<float>(q.x.to_f64()),
                                     static_cast<float>(q.y.to_f64()), static_cast<float>(q.z.to_f64())))};
}

CatchUp& CatchUp::operator=(CatchUp&& other) noexcept {
    if (this != &other) {
        if (thread.joinable()) thread.detach();
        thread = std::move(other.thread);
        slot = std::move(other.slot);
    }
    return *this;
}

CatchUp::~CatchUp() {
    // The thread works on copies and a slot it shares: it may end alone.
    if (thread.joinable()) thread.detach();
}

std::optional<std::thread> spawn_thread(const std::string& name, std::function<void()> work) {
    try {
        return std::thread([name, work = std::move(work)] {
            common::set_thread_name(name);
            work();
        });
    } catch (const std::system_error& error) {
        common::log::warn(LOG, "the system gave no thread {}: {}", name, error.what());
        return std::nullopt;
    }
}

RemoteRun RemoteRun::fresh(const game::sim::car::CarParams& params, const game::track::Track& track,
                           std::uint32_t id, std::uint64_t first_tick, Instant now) {
    RemoteRun r;
    r.id = id;
    r.run = game::race::RunState::at_start(params, track);
    r.catching_up = first_tick >= LATE_START_TICK;
    r.position = r.catching_up ? static_cast<double>(first_tick) : 0.0;
    // 0.27 s exactly: the float constant is for reading, not for the clock.
    r.anchor = now + std::chrono::milliseconds(270);
    r.previous = TickStart::of(r.run);
    r.predicted_previous = r.previous;
    return r;
}

Arrival receive(RemoteRun& r, std::uint64_t first, std::span<const game::wire::WireInput> inputs, Instant now,
                std::uint32_t rate) {
    const std::uint64_t count = r.received_inputs.size();
    if (first > count) {
        if (r.last_request && signed_seconds(*r.last_request, now) < RESEND_GAP_S) return Arrival::GapAsked;
        r.last_request = now;
        return Arrival::Gap;
    }
    const std::uint64_t skip = count - first;
    if (skip >= inputs.size()) return Arrival::Known;
    const std::size_t added = inputs.size() - static_cast<std::size_t>(skip);
    r.received_inputs.insert(r.received_inputs.end(), inputs.begin() + static_cast<std::ptrdiff_t>(skip),
                             inputs.end());
    if (r.last_arrival) {
        const double expected_late = signed_seconds(*r.last_arrival, now) - static_cast<double>(r.last_span);
        const float late_now = expected_late > 0.0 ? static_cast<float>(expected_late) : 0.0f;
        // A late chunk raises the lag at once; punctual ones bring it down slowly.
        r.lag = late_now >= r.lag ? late_now : r.lag + (late_now - r.lag) * 0.05f;
        r.buffer = buffer_for(r.lag);
    }
    r.last_arrival = now;
    r.last_span = static_cast<float>(static_cast<double>(added) * tick_seconds(rate));
    return Arrival::Appended;
}

void step(RemoteRun& r, const Frame& frame, std::optional<std::uint64_t> lead, const AfterTick& after) {
    const double tick_s = tick_seconds(frame.rate);
    const double elapsed = signed_seconds(r.anchor, frame.now);
    const std::uint64_t received = r.received_inputs.size();
    std::uint64_t target = 0;
    if (lead) {
        target = received;
    } else {
        double s = r.position + elapsed / tick_s;
        if (s < 0.0) return;
        const double behind = r.buffer / tick_s;
        if (!r.catching_up && static_cast<double>(received) > s + behind + 1.0) {
            // Drift toward the newest input less the buffer, a tick a frame at most.
            s += std::min(1.0, 0.25 * (static_cast<double>(received) - s - behind));
            r.position = s;
            r.anchor = frame.now;
        }
        target = whole_ticks(s);
    }
    if (r.catching_up) {
        follow_catch_up(r, frame, target);
        return;
    }
    step_confirmed(r, frame, target, after);
    if (lead) {
        step_prediction(r, frame, *lead);
    } else {
        r.predicted.reset();
        r.rebuilt_at.reset();
    }
}

void step_all(std::span<Item> items, const Frame& frame) {
    tbb::parallel_for(std::size_t{0}, items.size(), [&](std::size_t i) {
        Item& item = items[i];
        if (item.run) step(*item.run, frame, item.lead, item.after);
    });
}

std::uint64_t prediction_lead(std::uint32_t mine_ms, std::uint32_t theirs_ms, std::uint32_t rate) {
    const double one_way_s = (static_cast<double>(mine_ms) + static_cast<double>(theirs_ms)) / 2000.0;
    return 30 + std::min<std::uint64_t>(40, whole_ticks(one_way_s / tick_seconds(rate)));
}

void step_remotes(Session& s, const game::sim::car::CarParams& params, Instant now, std::uint32_t rate,
                  const LeadOf& lead, const client::audio::SoundTune* knobs) {
    if (!s.track) return;
    std::vector<Item> items;
    const game::track::Track& track = *s.track;
    for (auto& [id, player] : s.room.remotes) {
        if (!player.run) continue;
        AfterTick after;
        // Each item touches only its own car's effects.
        if (player.effects && knobs)
            after = [world = &player.effects->world, &track, &params,
                     knobs](const game::race::RunState& run) { world->step_run(run, track, params, *knobs); };
        items.push_back({&*player.run, lead ? lead(id) : std::nullopt, std::move(after)});
    }
    if (items.empty()) return;
    step_all(items, Frame{now, &params, s.track, rate, spawn_thread});
}

}  // namespace client::session::remote
