// The shared textures as the game asks for them: a worker started at start
// and whenever pretty mode changes, and a track's scene held back only
// while a texture it uses is still being made.

#include "client/app/game.hpp"
#include "client/content/files.hpp"
#include "client/session/content_links.hpp"

namespace client::app {

bool Game::pretty_mode_in_force() const {
    if (scenario && scenario->scenario.pretty) return *scenario->scenario.pretty;
    return config.pretty_mode.value_or(settings.pretty_mode);
}

void Game::ensure_textures() {
    textures.shared.ensure(pretty_mode_in_force());
}

bool Game::textures_made() {
    return textures.shared.made(pretty_mode_in_force());
}

bool Game::track_textures_ready() {
    const bool pretty = pretty_mode_in_force();
    if (textures.shared.made(pretty)) return true;
    // The map is read once its model has loaded; until then there is
    // nothing to build anyway.
    if (!session || !session->pending_model || session->pending_model->untyped.is_loading()) return false;
    // The pretty mode the track's scene is built in.
    const bool built_pretty = config.pretty_mode.value_or(settings.pretty_mode);
    const std::filesystem::path& path = session->track_path;
    if (!textures.track_needs || textures.track_needs->path != path ||
        textures.track_needs->pretty != built_pretty) {
        // A map that does not read is the build's to refuse, in its own words.
        const std::optional<std::filesystem::path> found = session::track_files().on_disk(path);
        if (!found) return true;
        const auto bytes = client::content::read_bytes(*found);
        if (!bytes) return true;
        auto needs = client::scene::texture_needs::of_map(*bytes, path.string(), built_pretty);
        if (!needs) return true;
        textures.track_needs = TrackNeeds{path, built_pretty, std::move(*needs)};
    }
    if (!textures.shared.ready_for(textures.track_needs->needs, pretty)) return false;
    // The next track, or this one downloaded again, is read afresh.
    textures.track_needs.reset();
    return true;
}

}  // namespace client::app
