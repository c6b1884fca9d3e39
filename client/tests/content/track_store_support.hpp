#pragma once
// Fixtures of the track download tests: a campaign track's six files built in
// code (the map of the server's campaign maps, medal recordings carrying its
// drive hash), served by the site stand-in as the website and the records
// service would, plus a log collector that the worker thread may write to.

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/content/campaign.hpp"
#include "client/content/track_files.hpp"
#include "client/content/track_store.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/content/content_support.hpp"
#include "common/log.hpp"
#include "game/race/tick.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/track.hpp"
#include "server/tests/support/campaign_maps.hpp"

namespace client::track_store_tests {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The four medal recordings of a map, each a short run driven on it by the
// race step (the medals differ in how long they hold the throttle), so each
// carries the drive hash of that very map. Made once per map.
inline std::vector<std::pair<std::string, Bytes>> medal_recordings(const std::string& id, const Bytes& map) {
    static std::mutex lock;
    static std::map<Bytes, std::vector<std::pair<std::string, Bytes>>> made;
    std::lock_guard guard(lock);
    if (const auto it = made.find(map); it != made.end()) return it->second;
    auto track = game::track::Track::from_glb(map, id, "built in the test");
    if (!track) throw std::runtime_error(id + ": " + track.error().message);
    const auto params = game::sim::car::CarParams::gt_v10();
    std::vector<std::pair<std::string, Bytes>> out;
    std::uint64_t held = 60;
    for (const char* medal : {"author.replay", "gold.replay", "silver.replay", "bronze.replay"}) {
        game::race::RunState run = game::race::RunState::at_start(params, *track);
        std::vector<game::wire::WireInput> inputs;
        for (std::uint64_t i = 0; i < game::race::countdown_ticks + held; ++i) {
            const game::wire::WireInput input{
                {0, 0, static_cast<std::uint8_t>(i < game::race::countdown_ticks ? 0 : 220), 0, 0, 0, 0}};
            if (game::race::tick(params, *track, run, input.decode())) break;
            inputs.push_back(input);
        }
        const auto replay =
            game::race::Replay::of_run(run, *track, "gt_v10", "Medal Driver", "0123456789ab", inputs);
        out.emplace_back(medal, replay.to_bytes());
        held += 20;
    }
    made[map] = out;
    return out;
}

// One build of a campaign track: what each of its six files holds.
struct TrackBuild {
    std::string id;
    std::string folder;
    Bytes map;
    game::track::DriveHash drive{};
    std::vector<std::pair<std::string, Bytes>> files;  // in the store's order, map.glb last

    // The build of campaign track `index`; `variant` makes another build of
    // the same track (another map, other recordings).
    static TrackBuild of(std::size_t index, std::string_view variant = "") {
        TrackBuild b;
        const content::CampaignMap& entry = content::campaign::maps().at(index);
        b.id = entry.id;
        b.folder = entry.folder;
        b.map = server::testing::campaign_map(fmt::format("{}{}", entry.id, variant));
        auto gathered = game::track::Track::gather(b.map, b.id, "built in the test");
        if (!gathered) throw std::runtime_error(gathered.error().message);
        b.drive = game::track::DriveHasher::of(*gathered);
        for (const auto& [medal, bytes] : medal_recordings(b.id, b.map)) b.files.emplace_back(medal, bytes);
        b.files.emplace_back("racing_line.json",
                             bytes_of(fmt::format(R"({{"points":[],"build":"{}"}})", variant)));
        b.files.emplace_back("map.glb", b.map);
        return b;
    }

    Bytes& file(std::string_view name) {
        for (auto& [n, bytes] : files) {
            if (n == name) return bytes;
        }
        throw std::runtime_error("no such file");
    }
    const Bytes& file(std::string_view name) const { return const_cast<TrackBuild*>(this)->file(name); }

    std::string rel(std::string_view name) const { return fmt::format("data/maps/{}/{}", folder, name); }
    std::string served(std::string_view name) const {
        return name == "map.glb" ? fmt::format("/game/{}.zst", rel(name))
                                 : fmt::format("/game/{}", rel(name));
    }

    // The records service's description of this build.
    nlohmann::json description() const {
        nlohmann::json files_json = nlohmann::json::array();
        for (const auto& [name, bytes] : files)
            files_json.push_back({{"name", name},
                                  {"sha256", content::sha_hex(game::track::sha256(bytes))},
                                  {"bytes", bytes.size()}});
        return {{"track", id}, {"folder", folder}, {"files", files_json}};
    }

    // Scripts the stand-in with this build: the description and each file
    // (the map packed).
    void serve(testing::SiteStandIn& site) const { serve(site, description()); }
    void serve(testing::SiteStandIn& site, const nlohmann::json& described) const {
        site.records().script("GET", "/api/game/track", {{.status = 200, .body = described.dump()}});
        for (const auto& [name, bytes] : files) {
            const Bytes body = name == "map.glb" ? server::testing::zstd_pack(bytes) : bytes;
            site.website().script("GET", served(name), {{.status = 200, .body = text_of(body)}});
        }
    }

    // Writes the six files where a working tree keeps them.
    void write_here(const std::filesystem::path& root = ".") const {
        for (const auto& [name, bytes] : files) content_tests::write_file(root / rel(name), text_of(bytes));
    }
};

// Log lines from any thread.
class SharedLog {
public:
    SharedLog() { common::log::set_test_sink(&collect, this); }
    ~SharedLog() { common::log::set_test_sink(nullptr, nullptr); }
    SharedLog(const SharedLog&) = delete;
    SharedLog& operator=(const SharedLog&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }
    std::size_t count_starting(std::string_view start) const {
        std::size_t n = 0;
        for (const auto& l : lines()) n += l.starts_with(start) ? 1 : 0;
        return n;
    }
    bool has(std::string_view line) const {
        for (const auto& l : lines()) {
            if (l == line) return true;
        }
        return false;
    }
    // The lines logged at `level`, in order.
    std::vector<std::string> at_level(common::log::Level level) const {
        std::lock_guard guard(lock_);
        std::vector<std::string> found;
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (levels_[i] == level) found.push_back(lines_[i]);
        return found;
    }

private:
    static void collect(std::string_view, common::log::Level level, std::string_view message, void* user) {
        auto* self = static_cast<SharedLog*>(user);
        std::lock_guard guard(self->lock_);
        self->lines_.emplace_back(message);
        self->levels_.push_back(level);
    }
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::vector<common::log::Level> levels_;
};

// Sets an environment variable for the length of a test.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvGuard() {
        if (before_) {
            ::setenv(name_, before_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

// Nothing in these tests takes longer than this on a loaded machine.
inline constexpr std::chrono::seconds PATIENCE{30};

// The fetch's answer, waiting at most PATIENCE; none when none came.
inline std::optional<content::track_store::Answer> answer_of(content::track_files::Fetch& fetch) {
    const auto until = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < until) {
        if (auto answer = fetch.take_answer()) return answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// Drops the fetch and waits until its worker has let go of the store, so no
// worker is left touching the test's folder.
inline bool drop_and_wait(std::optional<content::track_files::Fetch>& fetch) {
    const std::weak_ptr<content::track_store::Shared> shared = fetch->shared();
    fetch.reset();
    const auto until = std::chrono::steady_clock::now() + PATIENCE;
    while (!shared.expired()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs one fetch of the build's track to its answer and waits for its
// worker to end.
inline content::track_store::Answer fetch_to_end(testing::SiteStandIn& site, std::string_view track) {
    std::optional<content::track_files::Fetch> fetch =
        content::track_files::fetch(site.website().base(), site.records().base(), track,
                                    fmt::format("data/maps/campaign/{}/map.glb", track));
    std::optional<content::track_store::Answer> answer = answer_of(*fetch);
    const bool ended = drop_and_wait(fetch);
    if (!answer || !ended) throw std::runtime_error("the fetch did not end in time");
    return std::move(*answer);
}

inline const content::track_store::Failure* failure_of(const content::track_store::Answer& answer) {
    return std::get_if<content::track_store::Failure>(&answer.value);
}

inline std::shared_ptr<const content::track_store::TrackFiles> files_of(
    const content::track_store::Answer& answer) {
    const auto* files = std::get_if<std::shared_ptr<const content::track_store::TrackFiles>>(&answer.value);
    return files ? *files : nullptr;
}

}  // namespace client::track_store_tests
