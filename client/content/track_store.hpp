#pragma once
// Campaign track downloads. The game asks for a track with
// `track_files::fetch`, keeps the `Fetch` and polls it once per update step;
// a "track-store" worker of its own asks the records service for the six
// files' digests and sizes, downloads what is missing or of another build
// from the website (the map unpacked as it streams), keeps a file only when
// its SHA-256 and size match, and reads the track back to check that the
// medal recordings were driven on this map. Dropping the `Fetch` tells the
// worker to stop; it does so between files and between download chunks.
//
// Locks: a fetch's own lock ("the fetch's store") before the store's shared
// lock ("the track store lock"); no file or network access under either.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client/content/byte_stream.hpp"
#include "game/track/sha256.hpp"

namespace client::content::track_store {

using Ticket = std::uint64_t;

// The six files of a track, in the order they are checked, fetched and read.
inline constexpr std::string_view TRACK_FILES[] = {"author.replay", "gold.replay",      "silver.replay",
                                                   "bronze.replay", "racing_line.json", "map.glb"};

// A failure shown to the player: "{what}: {detail}", then "\nfile {file}"
// and "\nfrom {from}" when those are known.
struct Failure {
    std::string what;  // "{title} ({track})"
    std::string file;
    std::string from;
    std::string detail;
    bool fatal = false;  // the website and the records service disagree

    static Failure make(std::string_view track, std::string file, std::string from, std::string detail);
    std::string text() const;
};

// A track whose six files are on the disk and agree with the records
// service, as read back.
struct TrackFiles {
    std::string track;
    std::vector<std::uint8_t> map;
};

struct Answer {
    struct Stopped {};
    std::variant<std::shared_ptr<const TrackFiles>, Stopped, Failure> value;
};

struct Claim {
    std::string track;
    std::string site;
    std::string records;
    std::uint64_t seq = 0;
};

enum class JobState { Waiting, Running, Done };

struct Job {
    std::optional<Answer> answer;
    std::uint64_t seq = 0;
    JobState state = JobState::Waiting;
};

// What the client and the worker share, under `lock` ("the track store lock").
struct Shared {
    std::mutex lock;
    std::string site;
    std::string records;
    std::map<std::string, Job> jobs;
    bool closed = false;
    // This store's number, which keeps its temporary files apart from those
    // of a store still finishing for the same track.
    std::uint64_t number = 0;
    // Wakes an idle worker early for a new job or the close.
    std::condition_variable wake;

    // Whether the claimed job should go on: the store is open and the job is
    // the one claimed, still running.
    bool still_wanted(const Claim& claim);
};

// The client side of one store, with its one worker thread.
class TrackStore {
public:
    TrackStore(std::string site, std::string records);
    ~TrackStore();  // marks the shared state closed; the worker ends at its next look
    TrackStore(const TrackStore&) = delete;
    TrackStore& operator=(const TrackStore&) = delete;

    Ticket ask(const std::string& track);
    // The answers that have arrived for open tickets, ascending; each once.
    std::vector<std::pair<Ticket, Answer>> poll();

    // For tests that must know when the worker has let go of its state.
    std::weak_ptr<Shared> shared() const { return shared_; }

private:
    std::shared_ptr<Shared> shared_;
    Ticket next_ticket_ = 1;
    std::map<Ticket, std::string> asked_;
    std::set<Ticket> open_;
    std::uint64_t generation_ = 1;
};

// One file as the records service holds it.
struct ServiceFile {
    std::string name;
    game::track::Sha256Digest sha256{};
    std::uint64_t bytes = 0;
};

struct SaveOutcome {
    enum class Kind { Saved, Dropped, LocalFailure, ServiceFailure };
    Kind kind = Kind::Saved;
    std::string text;
};

// Bytes read per step of a download, and the step at which a dropped store
// is noticed.
inline constexpr std::size_t SAVE_CHUNK = 262'144;

// Streams `stream` into "{target}.{store_number}.part", hashing and counting
// on the way, and puts it in place only when digest and size both match.
// `still_wanted` is asked after every chunk. On every outcome but a failed
// rename no temporary file remains, and the old target is untouched unless
// the outcome is `Saved`.
SaveOutcome save_verified(ByteStream& stream, std::string_view url, const std::filesystem::path& target,
                          const ServiceFile& expected, std::uint64_t store_number,
                          const std::function<bool()>& still_wanted);

game::track::Sha256Digest sha_of(std::span<const std::uint8_t> bytes);

// The SHA-256 of a whole file, read in pieces; none when it cannot be read.
std::optional<game::track::Sha256Digest> sha_of_file(const std::filesystem::path& path);

// Whether the working directory is a source tree: "data/maps/_shared" and
// "game/src/sim" both folders below it.
bool in_source_tree();

Failure source_tree_refusal(std::string_view track, std::string file, std::string from,
                            const game::track::Sha256Digest& here, const game::track::Sha256Digest& service);

// The first line of a text without its line break, cut to 200 characters.
std::string first_line(std::string_view text);

namespace backend {

// One track's work on the worker: ask, compare, download, read back.
Answer do_job(Shared& shared, const Claim& claim);

// The records service's description of a track's six files (the body of
// its reply), parsed and checked: the files in the order of TRACK_FILES, or
// the failure to show. Only `want_folder` is taken as the track's folder.
std::variant<std::vector<ServiceFile>, Failure> description_of(std::string_view track,
                                                               std::string_view want_folder,
                                                               const std::string& url, std::string_view body);

// Reads the track's files back where the game will find them and checks
// that the recordings belong to the map.
std::variant<TrackFiles, Failure> read_here(std::string_view track, std::string_view folder);

}  // namespace backend

}  // namespace client::content::track_store

namespace client::content::track_files {

// One track download, owned by the game.
class Fetch {
public:
    Fetch(std::string track, std::string map_path, std::unique_ptr<track_store::TrackStore> store,
          track_store::Ticket ticket);

    const std::string& track() const { return track_; }
    const std::string& map_path() const { return map_path_; }
    track_store::Ticket ticket() const { return ticket_; }

    // The answers that have arrived (the caller keeps the one of `ticket()`).
    std::vector<std::pair<track_store::Ticket, track_store::Answer>> poll();
    // This fetch's own answer once it has arrived.
    std::optional<track_store::Answer> take_answer();

    std::weak_ptr<track_store::Shared> shared() const;

private:
    struct Guarded {
        std::mutex lock;  // "the fetch's store"
        std::unique_ptr<track_store::TrackStore> store;
    };
    std::string track_;
    std::string map_path_;
    std::unique_ptr<Guarded> guarded_;
    track_store::Ticket ticket_ = 0;
};

// Starts a store and its worker and asks it for `track`. Trailing "/" of
// both addresses are dropped; without a records address the website is
// asked.
Fetch fetch(std::string_view site, std::optional<std::string_view> records, std::string_view track,
            std::string_view map_path);

}  // namespace client::content::track_files
