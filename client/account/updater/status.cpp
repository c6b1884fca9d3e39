#include "client/account/updater/status.hpp"

namespace client::account::updater {

menu::neighbours::UpdaterState shown(const Status& status) {
    namespace neighbours = menu::neighbours;
    return std::visit(
        []<class S>(const S& s) -> neighbours::UpdaterState {
            if constexpr (std::is_same_v<S, status::Idle>) {
                return neighbours::UpdaterIdle{};
            } else if constexpr (std::is_same_v<S, status::Checking>) {
                return neighbours::UpdaterChecking{};
            } else if constexpr (std::is_same_v<S, status::UpToDate>) {
                return neighbours::UpdaterUpToDate{};
            } else if constexpr (std::is_same_v<S, status::Offered>) {
                return neighbours::UpdateOffered{s.manifest.version, s.manifest.bytes};
            } else if constexpr (std::is_same_v<S, status::SteamOwned>) {
                return neighbours::UpdateByStore{};
            } else if constexpr (std::is_same_v<S, status::Downloading>) {
                return neighbours::UpdateDownloading{s.share};
            } else if constexpr (std::is_same_v<S, status::Installing>) {
                return neighbours::UpdateInstalling{};
            } else {
                return neighbours::UpdateFailed{s.text};
            }
        },
        status);
}

}  // namespace client::account::updater
