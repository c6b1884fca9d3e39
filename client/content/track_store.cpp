#include "client/content/track_store.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/content/track_files.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/whole_file.hpp"

namespace client::content::track_store {

namespace track_store_detail {

constexpr std::string_view STORE_LOG = "velarkin_client::track_store";

// How long an idle worker waits before it looks at its jobs again.
constexpr std::chrono::milliseconds IDLE_WAIT{20};

// The most a track's file on the disk is hashed for: a map is at most
// 256 MiB, and every other file of a track is smaller.
constexpr std::uint64_t SHA_FILE_MAX_BYTES = std::uint64_t{512} << 20;

std::atomic<std::uint64_t>& store_numbers() {
    static std::atomic<std::uint64_t> next{1};
    return next;
}

std::string errno_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

std::string trim_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

// An open file descriptor closed with the scope.
struct Fd {
    int fd = -1;
    ~Fd() { close_now(); }
    int close_now() {
        if (fd < 0) return 0;
        const int r = ::close(fd);
        fd = -1;
        return r;
    }
};

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace track_store_detail

Failure Failure::make(std::string_view track, std::string file, std::string from, std::string detail) {
    std::string title(track);
    if (const auto index = campaign::index_of_id(track)) title = campaign::maps()[*index].name;
    return Failure{fmt::format("{} ({})", title, track), std::move(file), std::move(from), std::move(detail),
                   false};
}

std::string Failure::text() const {
    std::string out = fmt::format("{}: {}", what, detail);
    if (!file.empty()) out += fmt::format("\nfile {}", file);
    if (!from.empty()) out += fmt::format("\nfrom {}", from);
    return out;
}

bool Shared::still_wanted(const Claim& claim) {
    std::lock_guard guard(lock);
    if (closed) return false;
    const auto it = jobs.find(claim.track);
    return it != jobs.end() && it->second.state == JobState::Running && it->second.seq == claim.seq;
}

namespace track_store_detail {

// The worker's loop: one job at a time, the lowest sequence number first and
// among equals the first track name; ends once the store is closed.
void run_worker(std::shared_ptr<Shared> shared) {
    pthread_setname_np(pthread_self(), "track-store");
    while (true) {
        Claim claim;
        {
            std::unique_lock guard(shared->lock);
            if (shared->closed) return;
            const std::string* chosen = nullptr;
            std::uint64_t lowest = 0;
            for (const auto& [track, job] : shared->jobs) {
                if (job.state != JobState::Waiting) continue;
                if (!chosen || job.seq < lowest) {
                    chosen = &track;
                    lowest = job.seq;
                }
            }
            if (!chosen) {
                shared->wake.wait_for(guard, IDLE_WAIT);
                continue;
            }
            const auto it = shared->jobs.find(*chosen);
            if (it == shared->jobs.end()) common::panic("the job just picked");
            it->second.state = JobState::Running;
            claim = Claim{it->first, shared->site, shared->records, it->second.seq};
        }
        Answer answer = backend::do_job(*shared, claim);
        std::lock_guard guard(shared->lock);
        const auto it = shared->jobs.find(claim.track);
        if (it != shared->jobs.end() && it->second.seq == claim.seq) {
            it->second.state = JobState::Done;
            it->second.answer = std::move(answer);
        }
    }
}

}  // namespace track_store_detail

TrackStore::TrackStore(std::string site, std::string records) : shared_(std::make_shared<Shared>()) {
    shared_->site = std::move(site);
    shared_->records = std::move(records);
    shared_->number = track_store_detail::store_numbers().fetch_add(1);
    try {
        std::thread(track_store_detail::run_worker, shared_).detach();
    } catch (const std::system_error&) {
        common::panic("spawn the track store worker");
    }
}

TrackStore::~TrackStore() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->closed = true;
    }
    shared_->wake.notify_all();
}

Ticket TrackStore::ask(const std::string& track) {
    {
        std::lock_guard guard(shared_->lock);
        if (!shared_->jobs.contains(track))
            shared_->jobs[track] = Job{std::nullopt, generation_, JobState::Waiting};
    }
    shared_->wake.notify_all();
    const Ticket ticket = next_ticket_++;
    asked_[ticket] = track;
    open_.insert(ticket);
    return ticket;
}

std::vector<std::pair<Ticket, Answer>> TrackStore::poll() {
    std::vector<std::pair<Ticket, Answer>> out;
    {
        std::lock_guard guard(shared_->lock);
        for (const Ticket ticket : open_) {
            const auto name = asked_.find(ticket);
            if (name == asked_.end()) common::panic("no entry found for key");
            const auto job = shared_->jobs.find(name->second);
            if (job == shared_->jobs.end() || job->second.state != JobState::Done) continue;
            if (!job->second.answer) common::panic("a finished job has its answer");
            out.emplace_back(ticket, *job->second.answer);
        }
    }
    for (const auto& [ticket, answer] : out) open_.erase(ticket);
    return out;
}

game::track::Sha256Digest sha_of(std::span<const std::uint8_t> bytes) {
    return game::track::sha256(bytes);
}

std::optional<game::track::Sha256Digest> sha_of_file(const std::filesystem::path& path) {
    // Opened by the one rule, so a pipe or a device in a track file's place
    // is no file at once; one larger than any a track keeps is none either.
    auto opened = common::open_regular_file(path);
    if (!opened) return std::nullopt;
    track_store_detail::Fd file{opened->fd};
    if (opened->size > track_store_detail::SHA_FILE_MAX_BYTES) return std::nullopt;
    game::track::Sha256 digest;
    std::vector<std::uint8_t> buffer(SAVE_CHUNK);
    std::uint64_t total = 0;
    while (true) {
        const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        if (total > track_store_detail::SHA_FILE_MAX_BYTES) return std::nullopt;
        digest.update(std::span(buffer).first(static_cast<std::size_t>(got)));
    }
    return digest.finish();
}

bool in_source_tree() {
    std::error_code error;
    const bool shared_maps = std::filesystem::is_directory("data/maps/_shared", error);
    return shared_maps && std::filesystem::is_directory("game/src/sim", error);
}

Failure source_tree_refusal(std::string_view track, std::string file, std::string from,
                            const game::track::Sha256Digest& here, const game::track::Sha256Digest& service) {
    return Failure::make(
        track, std::move(file), std::move(from),
        fmt::format("this file is built here in the workspace and the records service holds another build of "
                    "it, so it is not replaced.\nhere {}\nservice {}\na source build plays the workspace, "
                    "data/maps/campaign. Release the map with `promote_maps` and `deploy tracks`, or play it "
                    "with --host-map",
                    sha_hex(here), sha_hex(service)));
}

std::string first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line.substr(0, 200));
}

SaveOutcome save_verified(ByteStream& stream, std::string_view url, const std::filesystem::path& target,
                          const ServiceFile& expected, std::uint64_t store_number,
                          const std::function<bool()>& still_wanted) {
    using Kind = SaveOutcome::Kind;
    using track_store_detail::errno_text;
    using track_store_detail::remove_quietly;
    const std::filesystem::path folder = target.parent_path();
    if (folder.empty() || !target.has_filename())
        return {Kind::LocalFailure, fmt::format("{} has no folder", target.string())};
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) return {Kind::LocalFailure, fmt::format("cannot make {}: {}", folder.string(), made.message())};

    std::filesystem::path part = target;
    part += fmt::format(".{}.part", store_number);
    track_store_detail::Fd file{::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (file.fd < 0)
        return {Kind::LocalFailure, fmt::format("cannot write {}: {}", part.string(), errno_text(errno))};
    const auto give_up = [&](Kind kind, std::string text) {
        file.close_now();
        remove_quietly(part);
        return SaveOutcome{kind, std::move(text)};
    };

    game::track::Sha256 digest;
    std::uint64_t count = 0;
    std::vector<std::uint8_t> buffer(SAVE_CHUNK);
    while (true) {
        auto got = stream.read(buffer);
        if (!got)
            return give_up(Kind::LocalFailure,
                           fmt::format("it was cut off after {} bytes: {}", count, got.error()));
        if (*got == 0) break;
        const std::span<const std::uint8_t> piece = std::span(buffer).first(*got);
        digest.update(piece);
        std::size_t written = 0;
        while (written < piece.size()) {
            const ssize_t w = ::write(file.fd, piece.data() + written, piece.size() - written);
            if (w < 0) {
                if (errno == EINTR) continue;
                return give_up(Kind::LocalFailure,
                               fmt::format("cannot write {}: {}", part.string(), errno_text(errno)));
            }
            written += static_cast<std::size_t>(w);
        }
        count += piece.size();
        if (count > expected.bytes)
            return give_up(Kind::ServiceFailure,
                           fmt::format("it is longer than the {} bytes the records service holds ({})",
                                       expected.bytes, url));
        if (!still_wanted()) {
            common::log::info(track_store_detail::STORE_LOG,
                              "the download of {} was dropped: nothing wants it any more", target.string());
            return give_up(Kind::Dropped, "");
        }
    }
    if (file.close_now() != 0)
        return give_up(Kind::LocalFailure,
                       fmt::format("cannot write {}: {}", part.string(), errno_text(errno)));
    const game::track::Sha256Digest got = digest.finish();
    if (got == expected.sha256 && count == expected.bytes) {
        std::error_code moved;
        std::filesystem::rename(part, target, moved);
        if (moved)
            return {Kind::LocalFailure,
                    fmt::format("cannot put {} in place: {}", target.string(), moved.message())};
        return {Kind::Saved, ""};
    }
    return give_up(Kind::ServiceFailure,
                   fmt::format("what came down is not the file the records service holds.\n"
                               "wanted {} ({} bytes)\n"
                               "got    {} ({} bytes)\n"
                               "the website at {} is not serving the build the records service checks runs "
                               "against: upload the tracks with `deploy tracks`",
                               sha_hex(expected.sha256), expected.bytes, sha_hex(got), count, url));
}

}  // namespace client::content::track_store

namespace client::content::track_files {

Fetch::Fetch(std::string track, std::string map_path, std::unique_ptr<track_store::TrackStore> store,
             track_store::Ticket ticket)
    : track_(std::move(track)),
      map_path_(std::move(map_path)),
      guarded_(std::make_unique<Guarded>()),
      ticket_(ticket) {
    guarded_->store = std::move(store);
}

std::vector<std::pair<track_store::Ticket, track_store::Answer>> Fetch::poll() {
    std::lock_guard guard(guarded_->lock);
    return guarded_->store->poll();
}

std::optional<track_store::Answer> Fetch::take_answer() {
    for (auto& [ticket, answer] : poll()) {
        if (ticket == ticket_) return std::move(answer);
    }
    return std::nullopt;
}

std::weak_ptr<track_store::Shared> Fetch::shared() const {
    std::lock_guard guard(guarded_->lock);
    return guarded_->store->shared();
}

Fetch fetch(std::string_view site, std::optional<std::string_view> records, std::string_view track,
            std::string_view map_path) {
    std::string site_base = track_store::track_store_detail::trim_slashes(site);
    std::string records_base = track_store::track_store_detail::trim_slashes(records.value_or(site));
    auto store = std::make_unique<track_store::TrackStore>(std::move(site_base), std::move(records_base));
    const track_store::Ticket ticket = store->ask(std::string(track));
    return Fetch(std::string(track), std::string(map_path), std::move(store), ticket);
}

}  // namespace client::content::track_files
