#pragma once
// A remote driver's run as this client plays it: the run confirmed by the
// inputs the room relayed so far, optionally a prediction that drives on past
// the newest input, and where along each should be at the present moment.
//
//   RemoteRun r = RemoteRun::fresh(params, track, run_number, first_tick, now);
//   receive(r, first_tick, inputs, now, rate);        // as relayed chunks arrive
//   step(r, frame, lead);                             // once per drawn frame
//
// A run that joined far behind is re-simulated on a "catch-up-{id}" thread of
// its own, so that no frame has to drive seconds of ticks. Each step touches
// only its own run, so the frame steps every remote run in parallel
// (`step_all`) and the results never depend on the number of threads.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"
#include "game/wire/wire_input.hpp"

namespace client::session::remote {

using Instant = std::chrono::steady_clock::time_point;

// A first relayed tick this far in means the driver started more than 1 s
// before this client saw the run.
inline constexpr std::uint64_t LATE_START_TICK = 201;
// A new run is shown this far behind its first arrival.
inline constexpr float START_DELAY_S = 0.27f;
inline constexpr float START_BUFFER_S = 0.27f;
inline constexpr float LEAST_BUFFER_S = 0.19f;
inline constexpr float MOST_BUFFER_S = 0.3f;
// The buffer is the lag plus this much headroom for jitter.
inline constexpr float BUFFER_HEADROOM_S = 0.15f + 0.035f;
inline constexpr float STARVED_LAG_STEP_S = 0.02f;
inline constexpr float MOST_STARVED_LAG_S = 0.115f;
// More missing ticks than this go to a catch-up thread.
inline constexpr std::uint64_t CATCH_UP_TICKS = 20;
// The prediction drives at most this far past the newest input.
inline constexpr std::uint64_t MOST_PREDICTED_TICKS = 70;
// Requests for missing inputs are at least this far apart.
inline constexpr float RESEND_GAP_S = 0.15f;

// Where the car stood before the last step, for drawing between ticks.
struct TickStart {
    game::sim::Vec3 position;
    game::sim::Quat orientation;
    static TickStart of(const game::race::RunState& run);
    bool operator==(const TickStart&) const = default;
};

// Where the frame drew the car (world, m): a rebuilt prediction eases the
// drawn car in from here.
struct DrawnPose {
    glm::vec3 position{0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    static DrawnPose of(const game::race::RunState& run);
    bool operator==(const DrawnPose&) const = default;
};

// What a catch-up thread hands back; the frame looks at `done` only.
struct CatchUpSlot {
    std::atomic<bool> done{false};
    bool failed = false;  // the re-simulation threw
    std::optional<game::race::RunState> run;
};

// A catch-up thread and its result. Dropping one that still runs lets it
// finish on its own copies; nobody waits for it.
struct CatchUp {
    std::thread thread;
    std::shared_ptr<CatchUpSlot> slot;

    CatchUp() = default;
    CatchUp(std::thread t, std::shared_ptr<CatchUpSlot> s) : thread(std::move(t)), slot(std::move(s)) {}
    CatchUp(CatchUp&&) = default;
    CatchUp& operator=(CatchUp&& other) noexcept;
    ~CatchUp();
};

// Starts `work` on a thread named `name`; none when the system refuses a
// thread. Tests hand in one that refuses.
using Spawn = std::function<std::optional<std::thread>(const std::string& name, std::function<void()> work)>;
std::optional<std::thread> spawn_thread(const std::string& name, std::function<void()> work);

struct RemoteRun {
    std::uint32_t id = 0;  // the driver's run number
    game::race::RunState run;
    std::vector<game::wire::WireInput> received_inputs;  // index = tick
    double position = 0.0;                               // ticks of `run` at `anchor`
    Instant anchor{};
    float lag = 0.0f;               // s, measured lateness of the relayed inputs
    float buffer = START_BUFFER_S;  // s, how far behind the newest input `run` plays
    bool catching_up = false;
    std::optional<CatchUp> catch_up;

    std::optional<game::race::RunState> predicted;
    std::uint64_t predicted_position = 0;
    Instant predicted_anchor{};
    std::uint64_t predicted_consumed = 0;
    game::wire::WireInput held_input{};
    DrawnPose rebuilt_pose;
    std::optional<Instant> rebuilt_at;
    // Where the frame last drew the car, none before its first frame.
    std::optional<DrawnPose> drawn;

    TickStart previous;            // of `run` before its last step
    TickStart predicted_previous;  // of `predicted` likewise
    std::vector<game::sim::car::BumperHit> bumper_hits;

    // Kept as chunks arrive: the last arrival that added inputs, the time its
    // inputs cover, and the last request for missing inputs.
    std::optional<Instant> last_arrival;
    float last_span = 0.0f;  // s
    std::optional<Instant> last_request;

    // A run at the start line for a run number first seen with a chunk
    // starting at `first_tick`, arriving `now`.
    static RemoteRun fresh(const game::sim::car::CarParams& params, const game::track::Track& track,
                           std::uint32_t id, std::uint64_t first_tick, Instant now);
};

// What became of a relayed chunk.
enum class Arrival : std::uint8_t {
    Appended,  // new inputs were added
    Known,     // every input was held already
    Gap,       // it starts past the inputs held: ask for them again
    GapAsked,  // the same, but asked too recently to ask again
};

// Keeps the inputs of a chunk of this run whose first input is tick `first`;
// measures its lateness against the previous arrival and sets `buffer` from it.
Arrival receive(RemoteRun& run, std::uint64_t first, std::span<const game::wire::WireInput> inputs,
                Instant now, std::uint32_t rate);

// The arguments of every remote step of a frame.
struct Frame {
    Instant now{};
    const game::sim::car::CarParams* params = nullptr;
    std::shared_ptr<const game::track::Track> track;  // shared with catch-up threads
    std::uint32_t rate = 1;                           // the shared clock's rate; 0 counts as 1
    Spawn spawn = spawn_thread;
};

// A run's wheel effects, stepped after each confirmed tick; may be empty.
using AfterTick = std::function<void(const game::race::RunState&)>;

// Steps one remote run for the frame: the confirmed run toward the newest
// input less the buffer (or right up to it with a `lead`, in ticks, when the
// drawn car is the prediction), the prediction `lead` ticks beyond it.
void step(RemoteRun& run, const Frame& frame, std::optional<std::uint64_t> lead, const AfterTick& after = {});

// One remote run of the frame's parallel step.
struct Item {
    RemoteRun* run = nullptr;
    std::optional<std::uint64_t> lead;
    AfterTick after;
};

// Steps every item in parallel on the data-parallel pool and returns once
// all are done.
void step_all(std::span<Item> items, const Frame& frame);

// 30 ticks plus the one-way latency (half of both round trips, ms), at most 40.
std::uint64_t prediction_lead(std::uint32_t mine_ms, std::uint32_t theirs_ms, std::uint32_t rate);

}  // namespace client::session::remote
