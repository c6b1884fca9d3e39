#pragma once
// What the updater's check and install threads send back to the main
// thread, one message a variant. The channel is unbounded, so a thread
// never waits to send; a message whose receiver is gone is dropped.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "client/account/updater/manifest.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::account::updater::desktop {

namespace msg {
// The check's verdict: the published build when it is offered.
struct Checked {
    std::optional<Manifest> manifest;
};
// The share of the archive downloaded, above 0 and at most 1.
struct Progress {
    float share = 0.0f;
};
// The archive's size and digest are right; it is being unpacked.
struct Downloaded {};
// The new build is in place in `root`. The main thread starts it once the
// game has written what it still holds (settings, tuning), never the
// install thread: ending the process from there would lose them.
struct Installed {
    std::filesystem::path root;
};
struct Failed {
    std::string text;
};
}  // namespace msg

using Msg = std::variant<msg::Checked, msg::Progress, msg::Downloaded, msg::Installed, msg::Failed>;
using MsgSender = kelvane_core::sync::Sender<Msg>;
using MsgReceiver = kelvane_core::sync::Receiver<Msg>;

}  // namespace client::account::updater::desktop
