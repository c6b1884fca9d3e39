#pragma once
// The desktop self-updater as the game holds it: one record on the main
// thread, whose check and install run on threads of their own and answer
// over a channel that the game's update step drains.
//
//   Updater u{.site_base = site};
//   u.start_check();                          // at start-up, unless --no-update
//   for (Msg& m : u.take_waiting()) ...       // once per update step
//   u.take_row();                             // the root menu's update row
//   if (auto root = u.pump(may_install)) ...  // once per update step
//   u.restart(root, [&] { flush(); });        // after `Installed`
//
// A source build (build time 0) looks for no newer build, and a store build
// (a `bundled` folder in the working directory) never installs one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/account/updater/manifest.hpp"
#include "client/account/updater/msg.hpp"
#include "client/account/updater/status.hpp"

namespace client::account::updater {

struct Updater {
    // The channel of the thread started last; replaced when one starts.
    std::optional<desktop::MsgReceiver> receiver;
    std::string site_base;  // no trailing "/"
    // The offer last taken on a build that installs itself; kept after a
    // failed install so that it can be tried again.
    std::optional<Manifest> offer;
    Status status = status::Idle{};
    std::string build_id;
    std::uint64_t build_time = 0;  // s
    // The install root; none: the running executable's folder. Tests point
    // it at a folder of their own.
    std::optional<std::filesystem::path> root;

    // This build's identifier and build time.
    static Updater make(std::string site_base);

    // Starts the check thread, only when idle and not a source build.
    void start_check();
    // The update row chosen (or the automatic install): installs an offer,
    // or tries a failed check or install again; nothing otherwise.
    void take_row();
    // Starts the install thread for the kept offer.
    void start_install();
    // Every message waiting, in the order they were sent; never waits.
    std::vector<desktop::Msg> take_waiting();
    // Once `Installed` arrived: has the caller write what it holds, then
    // starts the new build in `root` and ends the process. When that build
    // cannot be started, the update has failed with the reason.
    void restart(const std::filesystem::path& root, const std::function<void()>& flush);

    // Handles every report now waiting, in the order the updater's threads
    // sent them. `store`: a store build, whose store installs newer builds,
    // so an offer is only shown. Returns the install root when a report said
    // the new build is in place; the reports after it wait for the next step
    // (the game is about to end).
    std::optional<std::filesystem::path> take_reports(bool store);
    // With an offer and `may_install`, logs it and starts the install.
    void install_when_idle(bool may_install);
    // The update step's duty: the reports into the status (a store build
    // known only while the updater can still report, since finding out is
    // a look at the disk), and the automatic install when `may_install`.
    // The install root once the new build is in place: the caller writes
    // what it holds and relaunches.
    std::optional<std::filesystem::path> pump(bool may_install);
};

// Whether this is a store build, whose store installs new builds.
bool store_build();

}  // namespace client::account::updater
