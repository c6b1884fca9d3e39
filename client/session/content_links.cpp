#include "client/session/content_links.hpp"

#include <system_error>

#include "client/content/campaign.hpp"
#include "client/content/track_files.hpp"

namespace client::session {

const std::vector<CampaignMap>& campaign_maps() {
    return client::content::campaign::maps();
}

TrackFiles& track_files() {
    static TrackFiles files{[](const std::filesystem::path& path) -> std::optional<std::filesystem::path> {
                                // The downloaded or carried copy in a store build.
                                const std::filesystem::path found =
                                    client::content::track_files::on_disk(path);
                                std::error_code error;
                                if (std::filesystem::is_regular_file(found, error)) return found;
                                return std::nullopt;
                            },
                            [](std::string_view site, std::optional<std::string_view> records,
                               std::string_view id, const std::filesystem::path& path) {
                                return std::optional<client::content::track_files::Fetch>(
                                    client::content::track_files::fetch(site, records, id, path.string()));
                            }};
    return files;
}

}  // namespace client::session
