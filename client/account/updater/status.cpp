#include "client/account/updater/status.hpp"

namespace client::account::updater {

menu::seam::UpdaterState shown(const Status& status) {
    namespace seam = menu::seam;
    return std::visit(
        []<class S>(const S& s) -> seam::UpdaterState {
            if constexpr (std::is_same_v<S, status::Idle>) {
                return seam::UpdaterIdle{};
            } else if constexpr (std::is_same_v<S, status::Checking>) {
                return seam::UpdaterChecking{};
            } else if constexpr (std::is_same_v<S, status::UpToDate>) {
                return seam::UpdaterUpToDate{};
            } else if constexpr (std::is_same_v<S, status::Offered>) {
                return seam::UpdateOffered{s.manifest.version, s.manifest.bytes};
            } else if constexpr (std::is_same_v<S, status::SteamOwned>) {
                return seam::UpdateByStore{};
            } else if constexpr (std::is_same_v<S, status::Downloading>) {
                return seam::UpdateDownloading{s.share};
            } else if constexpr (std::is_same_v<S, status::Installing>) {
                return seam::UpdateInstalling{};
            } else {
                return seam::UpdateFailed{s.text};
            }
        },
        status);
}

}  // namespace client::account::updater
