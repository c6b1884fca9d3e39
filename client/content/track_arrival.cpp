#include "client/content/track_arrival.hpp"

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/session/scene_build.hpp"
#include "client/session/seams.hpp"
#include "common/log.hpp"

namespace velarkin_client::content {

namespace track_arrival_detail {

constexpr std::string_view ARRIVAL_LOG = "velarkin_client::track_arrival";

// The title the player knows a track by: its campaign name, else its id.
std::string title_of(const std::string& id) {
    for (const auto& map : session::campaign_maps())
        if (map.id == id) return map.name;
    return id;
}

}  // namespace track_arrival_detail

void track_arrival(Game& game, kelvane_impl::engine::PluginContext& context) {
    using track_arrival_detail::ARRIVAL_LOG;
    if (!game.track_fetch) return;
    std::optional<client::track_store::Answer> answer = game.track_fetch->take_answer();
    if (!answer) return;
    const std::string id = game.track_fetch->track();
    const std::string path = game.track_fetch->map_path();
    // The answer is in: the store and its worker are let go.
    game.track_fetch.reset();

    const bool room_waits =
        game.session && game.session->awaiting_download && game.session->track_path == path;
    const std::optional<std::size_t> solo = std::exchange(game.solo_after_fetch, std::nullopt);

    if (std::holds_alternative<std::shared_ptr<const client::track_store::TrackFiles>>(answer->value)) {
        if (room_waits) {
            session::Session& s = *game.session;
            s.awaiting_download = false;
            s.pending_model.reset();
            s.pending_model = session::scene_build().begin(context.resource_manager, path);
        } else if (solo) {
            game.start_solo(context, *solo);
        } else {
            common::log::warn(ARRIVAL_LOG, "track {} landed with nothing waiting for it", path);
        }
        return;
    }

    const auto* failure = std::get_if<client::track_store::Failure>(&answer->value);
    // Every failure, the services' disagreement too, is the player's to see
    // and the log's to keep; the game goes on in the menu.
    const std::string text = failure ? failure->text() : std::string("the download ended without the track");
    common::log::error(ARRIVAL_LOG, "track {} did not download: {}", id, text);
    if (room_waits) game.leave(context.scenes);
    game.menu_notice = fmt::format("Couldn't download {}. Check your internet and try again.",
                                   track_arrival_detail::title_of(id));
    game.state = GameState::MainMenu;
}

}  // namespace velarkin_client::content
