#include "client/tests/scenarios/runs/campaign_site.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/content/track_files.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/pilot/drive.hpp"
#include "game/race/replay/replay.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/sha256.hpp"
#include "game/track/track.hpp"
#include "game/wire/version.hpp"
#include "server/tests/support/campaign_maps.hpp"

namespace scenario_runs {

namespace {

using client::testing::Received;
using client::testing::Reply;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string sha_of(const std::string& text) {
    return client::content::sha_hex(game::track::sha256(bytes_of(text)));
}

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of `name` in the request's query, if it is there.
std::optional<std::string> query_value(const std::string& target, const std::string& name) {
    const std::size_t query = target.find('?');
    if (query == std::string::npos) return std::nullopt;
    std::size_t at = query + 1;
    while (at < target.size()) {
        const std::size_t end = std::min(target.find('&', at), target.size());
        const std::string pair = target.substr(at, end - at);
        if (pair.starts_with(name + "=")) return pair.substr(name.size() + 1);
        at = end + 1;
    }
    return std::nullopt;
}

constexpr std::string_view USERNAME = "scenario";
constexpr std::string_view RECORD_HOLDER = "recordholder";
// The one run of a board every scenario run beats: 10 minutes.
constexpr std::string_view SLOW_DRIVER = "slowcoach";
constexpr std::uint64_t SLOW_TIME = 6'000'000;
// The one run of the board the records service keeps but never serves
// (SiteBoard::None), faster than any the scenarios drive: 1 s.
constexpr std::string_view QUICK_DRIVER = "quickdriver";
constexpr std::uint64_t QUICK_TIME = 10'000;

// The other drivers' runs on each track's board as the records service
// keeps it, best first.
nlohmann::json board_rows(SiteBoard board) {
    switch (board) {
        case SiteBoard::None:
            return nlohmann::json::array({{{"driver", QUICK_DRIVER}, {"flag", "se"}, {"time", QUICK_TIME}}});
        case SiteBoard::Empty:
            return nlohmann::json::array();
        case SiteBoard::Beaten:
            break;
    }
    return nlohmann::json::array({{{"driver", SLOW_DRIVER}, {"flag", "se"}, {"time", SLOW_TIME}}});
}

// Where a run of `time` ranks on a board of the other drivers' `rows`:
// after every faster run; and how many drivers the board then holds.
std::pair<std::uint64_t, std::uint64_t> place_on(const nlohmann::json& rows, std::uint64_t time) {
    std::uint64_t ahead = 0;
    for (const auto& row : rows) ahead += row.at("time").get<std::uint64_t>() < time ? 1 : 0;
    return {ahead + 1, rows.size() + 1};
}

}  // namespace

ServedTrack ServedTrack::of_test_loop(std::string id, std::string folder) {
    const std::filesystem::path loop = std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop";
    ServedTrack t{std::move(id), std::move(folder), {}};
    // test_loop keeps no bronze recording of its own; its silver one, driven
    // on the same map, stands in for it.
    const std::pair<const char*, const char*> files[] = {
        {"author.replay", "author.replay"},       {"gold.replay", "gold.replay"},
        {"silver.replay", "silver.replay"},       {"bronze.replay", "silver.replay"},
        {"racing_line.json", "racing_line.json"}, {"map.glb", "map.glb"}};
    for (const auto& [name, from] : files) t.files.emplace_back(name, read_whole(loop / from));
    return t;
}

ServedTrack ServedTrack::of_road(std::string id, std::string folder, const game::tests::RoadSpec& road) {
    // The pilot reads the track and its line from files, as the tool that
    // learns a released map does; the folder is named as the game's is.
    const std::filesystem::path made =
        std::filesystem::temp_directory_path() / fmt::format("velarkin-road-{}-{}", ::getpid(), id) / id;
    std::filesystem::create_directories(made);
    const std::vector<std::uint8_t> map = game::tests::road_map(road);
    const std::string line = game::tests::road_line_json(road);
    std::ofstream(made / "map.glb", std::ios::binary)
        .write(reinterpret_cast<const char*>(map.data()), static_cast<std::streamsize>(map.size()));
    std::ofstream(made / "racing_line.json", std::ios::binary) << line;
    auto track = game::track::Track::load(made / "map.glb");
    auto routes = game::pilot::routes_beside_map(made);
    std::error_code ignored;
    std::filesystem::remove_all(made.parent_path(), ignored);
    if (!track) throw std::runtime_error(track.error().message);
    if (!routes || !*routes) throw std::runtime_error("the road's racing line does not read back");
    const auto params = game::sim::car::CarParams::gt_v10();
    auto learned = game::pilot::learn_map(**routes, *track, params);
    if (!learned) throw std::runtime_error(learned.error().message);
    auto drives = game::pilot::map_drives(*learned, *track, params);
    if (!drives) throw std::runtime_error(drives.error().message);
    const auto recording = [&](const game::pilot::Drive& drive) {
        const std::vector<std::uint8_t> bytes =
            game::race::Replay::of_run(drive.run, *track, "gt_v10", "pilot", game::wire::build_id(),
                                       drive.inputs)
                .to_bytes();
        return std::string(bytes.begin(), bytes.end());
    };
    ServedTrack t{std::move(id), std::move(folder), {{"author.replay", recording(drives->author)}}};
    // A medal even the pilot's lowest throttle is too fast for takes the
    // recording of the medal before it, as test_loop's bronze does.
    for (const game::pilot::MedalDrive& medal : drives->medals)
        t.files.emplace_back(medal.name + ".replay",
                             medal.drive ? recording(*medal.drive) : t.files.back().second);
    t.files.emplace_back("racing_line.json", line);
    t.files.emplace_back("map.glb", std::string(map.begin(), map.end()));
    return t;
}

const std::string& ServedTrack::file(const std::string& name) const {
    for (const auto& [n, bytes] : files)
        if (n == name) return bytes;
    throw std::runtime_error("the served track has no " + name);
}

std::string ServedTrack::description() const {
    nlohmann::json listed = nlohmann::json::array();
    for (const auto& [name, bytes] : files)
        listed.push_back({{"name", name}, {"sha256", sha_of(bytes)}, {"bytes", bytes.size()}});
    return nlohmann::json{{"track", id}, {"folder", folder}, {"files", listed}}.dump();
}

std::pair<std::string, std::string> ServedTrack::own_best(const std::string& medal) const {
    auto replay = game::race::Replay::try_from_bytes(bytes_of(file(medal)));
    if (!replay || !replay->finish) throw std::runtime_error(medal + " is no finished recording");
    replay->track = id;
    replay->driver = std::string(USERNAME);
    const std::vector<std::uint8_t> bytes = replay->to_bytes();
    return {
        fmt::format("records/{}_{}.replay", id, client::content::sha_hex(replay->track_hash).substr(0, 12)),
        std::string(bytes.begin(), bytes.end())};
}

namespace {

const ServedTrack* asked_track(const std::vector<ServedTrack>& tracks, const Received& r) {
    const auto id = query_value(r.target, "track");
    for (const ServedTrack& t : tracks)
        if (id && *id == t.id) return &t;
    return nullptr;
}

std::uint64_t author_time(const ServedTrack& t) {
    const auto replay = game::race::Replay::try_from_bytes(bytes_of(t.file("author.replay")));
    if (!replay || !replay->finish)
        throw std::runtime_error("the author's recording of " + t.id + " has no finish");
    return replay->finish->units;
}

const Reply NOT_HELD{.status = 404, .body = R"({"error":"no such track"})"};

}  // namespace

CampaignSite::CampaignSite(std::vector<ServedTrack> tracks, SiteBoard board) : tracks_(std::move(tracks)) {
    auto& records = site_.records();
    auto& website = site_.website();
    records.script("GET", "/api/game/me", {{.body = fmt::format(R"({{"username":"{}"}})", USERNAME)}});
    records.script("GET", "/api/game/ratings", {{.body = R"({"ratings":[]})"}});
    records.script(
        "GET", "/api/game/ranked/me",
        {{.body = R"({"rating":{"mu":25.0,"sigma":8.3,"display":1000,"division":"Bronze","matches":0},)"
                  R"("running":null})"}});
    nlohmann::json held = nlohmann::json::array();
    for (const ServedTrack& t : tracks_)
        held.push_back({{"track", t.id}, {"driver", RECORD_HOLDER}, {"time", author_time(t)}});
    records.script("GET", "/api/game/records", {{.body = nlohmann::json{{"records", held}}.dump()}});

    const std::vector<ServedTrack>& served = tracks_;
    // The record ghost: its head line, then the author's drive.
    records.answer("GET", "/api/game/ghost", [&served](const Received& r) {
        const ServedTrack* t = asked_track(served, r);
        if (!t) return NOT_HELD;
        return Reply{.body = fmt::format(R"({{"driver":"{}","flag":"se","time":{}}})", RECORD_HOLDER,
                                         author_time(*t)) +
                             "\n" + t->file("author.replay")};
    });
    // One route describes a track's build, or, asked with a build's
    // SHA-256, says whether it is the one held here.
    records.answer("GET", "/api/game/track", [&served](const Received& r) {
        const ServedTrack* t = asked_track(served, r);
        if (!t) return NOT_HELD;
        const auto sha = query_value(r.target, "sha");
        if (!sha) return Reply{.body = t->description()};
        return Reply{.body = fmt::format(R"({{"matches":{}}})",
                                         *sha == sha_of(t->file("map.glb")) ? "true" : "false")};
    });
    // A run is checked by its own recording: the time it finished in, kept
    // as the driver's best when it is one.
    const std::shared_ptr<Bests> bests = bests_;
    // The board a run is placed on is the one the board route serves (or,
    // with none served, the one kept behind it), so that the place and the
    // board the game holds agree.
    const nlohmann::json rows = board_rows(board);
    records.answer("POST", "/api/game/run", [&served, bests, rows](const Received& r) {
        const ServedTrack* t = asked_track(served, r);
        const auto replay = game::race::Replay::try_from_bytes(bytes_of(r.body));
        if (!t || !replay || !replay->finish)
            return Reply{.status = 422,
                         .body = R"({"error":"the run does not read as a finished recording"})"};
        const std::uint64_t time = replay->finish->units;
        std::lock_guard guard(bests->lock);
        const auto before = bests->by_track.find(t->id);
        std::optional<std::uint64_t> previous;
        if (before != bests->by_track.end()) previous = before->second.first;
        const bool best = !previous || time < *previous;
        auto& kept = bests->by_track[t->id];
        kept = {best ? time : *previous, kept.second + 1};
        // The driver's best is what stands on the board.
        const auto [place, drivers] = place_on(rows, kept.first);
        return Reply{.body = nlohmann::json{
                         {"time", time},
                         {"previous_best", previous ? nlohmann::json(*previous) : nlohmann::json()},
                         {"personal_best", best},
                         {"place", place},
                         {"drivers", drivers},
                         {"kept",
                          false}}.dump()};
    });
    if (board != SiteBoard::None)
        records.script("GET", "/api/game/board", {{.body = nlohmann::json{{"rows", rows}}.dump()}});
    records.answer("GET", "/api/game/progress", [bests](const Received&) {
        std::lock_guard guard(bests->lock);
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& [track, kept] : bests->by_track)
            rows.push_back({{"track", track}, {"best", kept.first}, {"finishes", kept.second}});
        return Reply{.body = nlohmann::json{{"tracks", rows}}.dump()};
    });

    website.script("GET", "/api/card",
                   {{.body = R"([{"place":3,"ranked_total":3,"score":10,"records":0}])"}});
    for (const ServedTrack& t : tracks_)
        for (const auto& [name, bytes] : t.files) {
            const std::string rel = fmt::format("/game/data/maps/{}/{}", t.folder, name);
            if (name == "map.glb") {
                const std::vector<std::uint8_t> packed = server::testing::zstd_pack(bytes_of(bytes));
                website.script("GET", rel + ".zst", {{.body = std::string(packed.begin(), packed.end())}});
            } else {
                website.script("GET", rel, {{.body = bytes}});
            }
        }
    // The songs and the ambience's recordings, which every game asks the
    // website for as the menu's and the rounds' music start and a world's
    // beds play: as the build made them (target scenario_site).
    const std::filesystem::path made =
        environment_or("SCENARIO_SITE", (std::filesystem::path(VELARKIN_SOURCE_DIR) / "build/site").string());
    serve_files(made / "game/data/music", "/game/data/music");
    serve_files(made / "game/data/ambience", "/game/data/ambience");
}

void CampaignSite::serve_files(const std::filesystem::path& folder, const std::string& prefix) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        site_.website().script("GET", prefix + "/" + entry.path().filename().string(),
                               {{.file = std::make_shared<const std::string>(read_whole(entry.path()))}});
    }
}

std::vector<std::string> CampaignSite::options() {
    return {"--site", site_.website().base(), "--records", site_.records().base()};
}

common::testing::ChildRun CampaignSite::game_run(const Played& played, const std::filesystem::path& results) {
    const std::filesystem::path game = game_folder(results);
    sign_in(results / "settings");
    Played here = played;
    const std::vector<std::string> where = options();
    here.where.insert(here.where.end(), where.begin(), where.end());
    common::testing::ChildRun run = scenario_runs::game_run(here, results);
    run.program = game / "velarkin";
    run.folder = game;
    return run;
}

void CampaignSite::sign_in(const std::filesystem::path& settings) {
    const std::filesystem::path file = settings / "account.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << R"({"token":"scenario-token"})";
    }
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
}

}  // namespace scenario_runs
