#pragma once
// The procedural textures every track scene shares, made on a worker thread
// of their own while the menu runs: the sky's cloud noise, and once pretty
// mode is on, the surfaces' detail set with the grass blades and the pool
// caustics. Each lives for the rest of the process in its lazily built
// holder or in the detail cache, where the track build's requests find it.
//
//   textures.ensure(pretty);                // at start and when pretty mode changes
//   if (textures.made(pretty)) ...          // no worker runs any more
//   if (textures.ready_for(needs, pretty))  // this track waits for none of its own
//
// One worker at a time. A worker's part is decided when it starts, so a
// change of pretty mode meanwhile is taken up by the `made` after it ends.
// Both begun flags only ever become true.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "client/app/start/config.hpp"
#include "client/scenario/runner.hpp"
#include "client/scene/texture_needs.hpp"
#include "client/settings/game_settings.hpp"

namespace client::session {
struct TrackIdentity;
}

namespace client::app {

// What one worker makes.
struct TextureWork {
    bool clouds = false;
    bool details = false;
    bool operator==(const TextureWork&) const = default;
};

// One texture of a worker's part.
struct TextureItem {
    enum class Kind : std::uint8_t { Clouds, Detail, Blades, Caustics };
    Kind kind = Kind::Clouds;
    client::scene::detail_textures::Pattern pattern = client::scene::detail_textures::Pattern::Asphalt;
    float relief = 0.0f;  // of a detail texture
};

// A part's textures in their order: the clouds, then the detail set, the
// blades and the caustics.
std::vector<TextureItem> items_of(TextureWork work);
// The next texture to make: the first not yet done that a waiting track
// asks for, else the first not yet done; none when all are done.
std::optional<std::size_t> next_item(std::span<const TextureItem> items, const std::vector<bool>& done,
                                     const client::scene::texture_needs::Needs& wanted);

// What a waiting track asks the running worker to make first; shared by
// the main thread, which sets it, and the worker, which reads it between
// textures.
class WantedFirst {
public:
    void set(const client::scene::texture_needs::Needs& needs) {
        const std::lock_guard guard(lock_);
        needs_ = needs;
    }
    client::scene::texture_needs::Needs get() const {
        const std::lock_guard guard(lock_);
        return needs_;
    }

private:
    mutable std::mutex lock_;
    client::scene::texture_needs::Needs needs_;
};

// The worker's job: makes its part's textures on the data-parallel pool, a
// few at a time, those a waiting track asks for first, and logs how long it
// took.
void make_textures(TextureWork work, const WantedFirst& wanted);

class SharedTextures {
public:
    using Job = std::function<void(TextureWork, const WantedFirst&)>;

    // `job` runs on each worker; tests hand in one they hold back. Without
    // one no worker runs and nothing is made ahead: each holder builds its
    // texture where the track build first asks for it.
    explicit SharedTextures(Job job = {}) : job_(std::move(job)) {}
    // Waits for a worker still running: the textures outlive the game, its
    // thread must not.
    ~SharedTextures();
    SharedTextures(const SharedTextures&) = delete;
    SharedTextures& operator=(const SharedTextures&) = delete;

    void set_job(Job job) { job_ = std::move(job); }

    // Starts a worker when something is still to be made for this pretty
    // mode and none runs.
    void ensure(bool pretty);
    // True when no worker runs any more. A finished worker is joined (what
    // it threw is thrown again here) and what is still due is started, in
    // which case the answer is false.
    bool made(bool pretty);
    // Whether a track with these needs may be built now: when no worker
    // runs, or when every need that a worker has begun is made. A need no
    // worker makes is left to the build.
    bool ready_for(const client::scene::texture_needs::Needs& needs, bool pretty);

    bool running() const { return worker_.has_value(); }
    bool clouds_begun() const { return clouds_begun_; }
    bool details_begun() const { return details_begun_; }

private:
    // What the worker hands back; the worker holds its own share until its
    // job has returned, so a record no longer shared means a finished job.
    struct Outcome {
        std::exception_ptr failure;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<Outcome> outcome;
    };
    // Joins the worker; what its job threw, if anything.
    static std::exception_ptr join(Worker worker);

    Job job_;
    std::optional<Worker> worker_;
    std::shared_ptr<WantedFirst> wanted_ = std::make_shared<WantedFirst>();
    bool clouds_begun_ = false;
    bool details_begun_ = false;
};

// The needs of the last track asked about, by its map path and pretty mode.
struct TrackNeeds {
    std::filesystem::path path;
    bool pretty = false;
    client::scene::texture_needs::Needs needs;
};

// The pretty mode the shared textures are made for: a running scenario's
// own, else --pretty-mode, else the setting.
bool pretty_mode_in_force(const std::optional<client::scenario::ScenarioRunner>& scenario,
                          const ClientConfig& config, const client::settings::GameSettings& settings);

// The shared textures and what the last track asked of them.
struct TextureRecords {
    SharedTextures shared;
    std::optional<TrackNeeds> track_needs;

    // Starts the texture worker when something is still to be made for this
    // pretty mode and none runs.
    void ensure(bool pretty) { shared.ensure(pretty); }
    // True when no texture worker runs any more; joins a finished one and
    // starts the next when one is due.
    bool made(bool pretty) { return shared.made(pretty); }
    // Whether a track whose map lies at `track_path` may be built now, in
    // the pretty mode `built_pretty` its scene is built in: no worker runs,
    // or the textures its map asks for are made. A track waits for none it
    // does not use. `model_loaded` tells that the map's model has loaded;
    // until then there is nothing to build anyway.
    bool track_ready(bool pretty, bool built_pretty, bool model_loaded,
                     const std::filesystem::path& track_path);
};

// Whether the session's track, known by its `identity`, may be built now:
// `TextureRecords::track_ready` for its map, in the pretty mode in force.
bool track_textures_ready(TextureRecords& textures,
                          const std::optional<client::scenario::ScenarioRunner>& scenario,
                          const ClientConfig& config, const client::settings::GameSettings& settings,
                          const client::session::TrackIdentity& identity);

}  // namespace client::app
