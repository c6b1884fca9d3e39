#pragma once
// What the self-updater is doing, as the root menu's update row shows it.

#include <string>
#include <variant>

#include "client/account/updater/manifest.hpp"
#include "client/menu/neighbour_status.hpp"

namespace client::account::updater {

namespace status {
struct Idle {};      // no check yet, or a failed check waiting to run again
struct Checking {};  // the check thread runs
struct UpToDate {};  // the published build is this one or older
struct Offered {     // a newer build can be installed
    Manifest manifest;
};
struct SteamOwned {  // a newer build is out, and the store installs it
    Manifest manifest;
};
struct Downloading {
    float share = 0.0f;  // of the archive, 0 to 1
};
struct Installing {};  // downloaded and checked; being unpacked and swapped in
struct Failed {
    std::string text;
};
}  // namespace status

using Status = std::variant<status::Idle, status::Checking, status::UpToDate, status::Offered,
                            status::SteamOwned, status::Downloading, status::Installing, status::Failed>;

// The status in the words the menus read it.
menu::neighbours::UpdaterState shown(const Status& status);

}  // namespace client::account::updater
