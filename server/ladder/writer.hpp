#pragma once
// The ladder writer: one thread per server that does all the disk work of
// the best-times ladders, so that the server loop never waits on the disk.
//
// The loop keeps the ladders in memory and hands the writer what must
// reach the disk: a ladder's whole file when it changed, a time for a track
// build the loop does not hold (the writer reads that build's file, offers
// the time and writes it back when it improved), and the reading of the
// ladder of a track the rotation moves to. Work for one file is done in the
// order it was handed over; bytes handed over for a file whose earlier bytes
// are still waiting replace them, so a burst of improvements makes one or
// two writes. Writes are atomic and flushed; a failed one is logged and the
// next change writes the whole ladder again.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/ladder/ladder.hpp"

namespace server::ladder {

// How long a stopping server waits for the ladders still to be written.
inline constexpr auto STOP_WAIT = std::chrono::seconds(10);

class Writer {
public:
    // Starts the thread "ladder".
    Writer();
    // Finishes as `finish(STOP_WAIT)` does, unless that was done already.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The ladder's file, written whole with these bytes.
    void write(std::filesystem::path file, std::string bytes);
    // A time for the ladder of a track build that lives only in its file.
    void offer(std::string track, const TrackHash& hash, std::string driver, RaceTime time);
    // The track build's ladder as `Ladder::load` reads it, once everything
    // handed over before for its file is done.
    std::future<Ladder> load(std::string track, const TrackHash& hash);

    // Waits until everything handed over so far is done, at most `limit`;
    // whether it is.
    bool flush(std::chrono::milliseconds limit);

    // Waits until everything handed over is done, at most `limit`, and
    // stops the thread. Answers the files whose latest times are not on
    // disk (not reached in time, or their last write failed), each logged.
    // Work handed over afterwards is logged and dropped.
    std::vector<std::filesystem::path> finish(std::chrono::milliseconds limit);

    struct State;  // shared with the thread, which may outlive a stopped writer

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace server::ladder
