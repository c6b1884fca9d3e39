#include "server/ladder/writer.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "server/identity/json_text.hpp"

namespace server::ladder {
namespace {

constexpr std::string_view WRITER_LOG_TARGET = "server::session";

struct WriteBytes {
    std::string bytes;
};
struct OfferTimes {
    std::string track;
    TrackHash hash{};
    std::vector<std::pair<std::string, RaceTime>> times;  // in the order offered
};
struct LoadLadder {
    std::string track;
    TrackHash hash{};
    std::promise<Ladder> answer;
};
using Job = std::variant<WriteBytes, OfferTimes, LoadLadder>;

// Whether the jobs leave times that must reach the disk.
bool writes_something(const std::deque<Job>& jobs) {
    for (const Job& job : jobs) {
        if (!std::holds_alternative<LoadLadder>(job)) return true;
    }
    return false;
}

}  // namespace

struct Writer::State {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::filesystem::path, std::deque<Job>> work;
    std::deque<std::filesystem::path> order;    // files with work, oldest first
    std::optional<std::filesystem::path> busy;  // the file the thread works on
    std::set<std::filesystem::path> failed;     // files whose last write failed
    bool stopping = false;                      // no more waiting: end once the work is done
    bool abandoned = false;                     // end after the file in hand
    bool finished = false;                      // `finish` has run

    // Adds a job for the file; false once finished.
    template <class Merge>
    bool hand_over(const std::filesystem::path& file, Job job, Merge merge) {
        std::lock_guard guard(lock);
        if (finished) return false;
        auto [jobs, added] = work.try_emplace(file);
        if (added) order.push_back(file);
        if (jobs->second.empty() || !merge(jobs->second.back(), job)) jobs->second.push_back(std::move(job));
        changed.notify_all();
        return true;
    }
};

namespace {

// Does one file's jobs in order; whether the file holds the latest times
// (nothing when no job wrote).
std::optional<bool> run_jobs(const std::filesystem::path& file, std::deque<Job>& jobs) {
    std::optional<bool> written;
    for (Job& job : jobs) {
        if (auto* bytes = std::get_if<WriteBytes>(&job)) {
            written = write_ladder_file(file, bytes->bytes);
        } else if (auto* offer = std::get_if<OfferTimes>(&job)) {
            Ladder ladder = Ladder::load(offer->track, offer->hash);
            bool improved = false;
            for (const auto& [driver, time] : offer->times)
                improved = ladder.record(driver, time) || improved;
            if (improved && !ladder.memory_only) written = write_ladder_file(file, ladder_text(ladder));
        } else {
            auto& load = std::get<LoadLadder>(job);
            load.answer.set_value(Ladder::load(load.track, load.hash));
        }
    }
    return written;
}

void writer_thread(const std::shared_ptr<Writer::State>& state) {
    common::set_thread_name("ladder");
    std::unique_lock guard(state->lock);
    for (;;) {
        state->changed.wait(guard, [&] { return !state->order.empty() || state->stopping; });
        if (state->abandoned || state->order.empty()) return;
        const std::filesystem::path file = state->order.front();
        state->order.pop_front();
        std::deque<Job> jobs = std::move(state->work.at(file));
        state->work.erase(file);
        state->busy = file;
        guard.unlock();
        const std::optional<bool> written = run_jobs(file, jobs);
        guard.lock();
        state->busy.reset();
        if (written) {
            if (*written) {
                state->failed.erase(file);
            } else {
                state->failed.insert(file);
            }
        }
        state->changed.notify_all();
    }
}

void log_dropped(const std::filesystem::path& file) {
    common::log::error(WRITER_LOG_TARGET, "ladder {} is not written: the server has stopped", file.string());
}

}  // namespace

Writer::Writer() : state_(std::make_shared<State>()) {
    try {
        thread_ = std::thread([state = state_] { writer_thread(state); });
    } catch (const std::system_error& error) {
        common::panic(fmt::format("cannot start the thread that writes the ladders: {}", error.what()));
    }
}

Writer::~Writer() {
    finish(STOP_WAIT);
}

void Writer::write(std::filesystem::path file, std::string bytes) {
    const bool taken = state_->hand_over(file, WriteBytes{std::move(bytes)}, [](Job& last, Job& next) {
        // Bytes still waiting are replaced: only the latest reach the disk.
        auto* waiting = std::get_if<WriteBytes>(&last);
        if (waiting == nullptr) return false;
        *waiting = std::move(std::get<WriteBytes>(next));
        return true;
    });
    if (!taken) log_dropped(file);
}

void Writer::offer(std::string track, const TrackHash& hash, std::string driver, RaceTime time) {
    const auto file = Ladder::file(track, hash);
    if (!file) {
        common::log::error(WRITER_LOG_TARGET, "cannot write the ladder of track {}: {}",
                           identity::json_string(track), file.error().message);
        return;
    }
    OfferTimes job{std::move(track), hash, {{std::move(driver), time}}};
    const bool taken = state_->hand_over(*file, std::move(job), [](Job& last, Job& next) {
        auto* waiting = std::get_if<OfferTimes>(&last);
        auto& offered = std::get<OfferTimes>(next);
        if (waiting == nullptr || waiting->track != offered.track || waiting->hash != offered.hash)
            return false;
        waiting->times.push_back(std::move(offered.times.front()));
        return true;
    });
    if (!taken) log_dropped(*file);
}

std::future<Ladder> Writer::load(std::string track, const TrackHash& hash) {
    std::promise<Ladder> answer;
    std::future<Ladder> future = answer.get_future();
    const auto file = Ladder::file(track, hash);
    if (!file) {
        // No file can be named: the load answers from memory alone.
        answer.set_value(Ladder::load(track, hash));
        return future;
    }
    const bool taken = state_->hand_over(*file, LoadLadder{std::move(track), hash, std::move(answer)},
                                         [](Job&, Job&) { return false; });
    if (!taken) common::panic("a ladder is loaded only while the server runs");
    return future;
}

bool Writer::flush(std::chrono::milliseconds limit) {
    std::unique_lock guard(state_->lock);
    return state_->changed.wait_for(guard, limit, [&] { return state_->order.empty() && !state_->busy; });
}

std::vector<std::filesystem::path> Writer::finish(std::chrono::milliseconds limit) {
    std::vector<std::filesystem::path> unwritten;
    bool done = false;
    {
        std::unique_lock guard(state_->lock);
        if (state_->finished) return unwritten;
        state_->finished = true;
        state_->stopping = true;
        state_->changed.notify_all();
        done = state_->changed.wait_for(guard, limit, [&] { return state_->order.empty() && !state_->busy; });
        state_->abandoned = true;
        std::set<std::filesystem::path> lost = state_->failed;
        if (state_->busy) lost.insert(*state_->busy);
        for (const auto& [file, jobs] : state_->work) {
            if (writes_something(jobs)) lost.insert(file);
        }
        unwritten.assign(lost.begin(), lost.end());
    }
    if (done) {
        thread_.join();
    } else {
        // A write the system holds up keeps the thread; its state lives on
        // with it.
        thread_.detach();
    }
    for (const auto& file : unwritten) {
        common::log::error(WRITER_LOG_TARGET, "ladder {} could not be written before the server stopped",
                           file.string());
    }
    return unwritten;
}

}  // namespace server::ladder
