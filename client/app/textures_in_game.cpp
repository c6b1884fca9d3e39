// The shared textures as the game asks for them: a worker started at start
// and whenever pretty mode changes, and a track's scene held back only
// while a texture it uses is still being made.

#include "client/app/game.hpp"
#include "client/app/shared_textures.hpp"
#include "client/content/files.hpp"
#include "client/session/content_links.hpp"
#include "game/track/track.hpp"

namespace client::app {

bool pretty_mode_in_force(const std::optional<client::scenario::ScenarioRunner>& scenario,
                          const ClientConfig& config, const client::settings::GameSettings& settings) {
    if (scenario && scenario->scenario.pretty) return *scenario->scenario.pretty;
    return config.pretty_mode.value_or(settings.pretty_mode);
}

bool TextureRecords::track_ready(bool pretty, bool built_pretty, bool model_loaded,
                                 const std::filesystem::path& path) {
    if (shared.made(pretty)) return true;
    if (!model_loaded) return false;
    if (!track_needs || track_needs->path != path || track_needs->pretty != built_pretty) {
        // A map that does not read is the build's to refuse, in its own words.
        const std::optional<std::filesystem::path> found = session::track_files().on_disk(path);
        if (!found) return true;
        const auto bytes = client::content::read_bytes(*found, game::track::max_map_file_size);
        if (!bytes) return true;
        auto needs = client::scene::texture_needs::of_map(*bytes, path.string(), built_pretty);
        if (!needs) return true;
        track_needs = TrackNeeds{path, built_pretty, std::move(*needs)};
    }
    if (!shared.ready_for(track_needs->needs, pretty)) return false;
    // The next track, or this one downloaded again, is read afresh.
    track_needs.reset();
    return true;
}

bool track_textures_ready(TextureRecords& textures,
                          const std::optional<client::scenario::ScenarioRunner>& scenario,
                          const ClientConfig& config, const client::settings::GameSettings& settings,
                          const client::session::TrackIdentity& identity) {
    return textures.track_ready(pretty_mode_in_force(scenario, config, settings),
                                config.pretty_mode.value_or(settings.pretty_mode),
                                identity.pending_model && !identity.pending_model->untyped.is_loading(),
                                std::filesystem::path(identity.track_path));
}

}  // namespace client::app
