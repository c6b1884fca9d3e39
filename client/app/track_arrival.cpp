#include "client/app/track_arrival.hpp"

#include "client/app/game.hpp"
#include "client/scenario/campaign_checks.hpp"

namespace client::app {

namespace {

session::ArrivalFacts arrival_facts(const ::client::menu::MenuRecords& menus, GameState state,
                                    const std::optional<kelvane_impl::scene::SceneHandle>& scene, double now,
                                    std::optional<client::scenario::ScenarioRunner>& scenario,
                                    kelvane_impl::engine::PluginContext& context) {
    session::ArrivalFacts facts{.manager = context.resource_manager,
                                .notice = menus.menu_notice,
                                .bare_menu = state == GameState::MainMenu && scene.has_value(),
                                .now = now,
                                .downloaded = {}};
    if (scenario)
        facts.downloaded = [&scenario](const std::string& id) {
            scenario->facts.downloaded.push_back(client::scenario::campaign_folder(id));
        };
    return facts;
}

// What the arrival asked for, carried out in its order.
void carry_out(Game& game, kelvane_impl::engine::PluginContext& context, session::Arrival arrival) {
    if (arrival.leave) game.leave(context.scenes);
    if (arrival.notice) game.menus.menu_notice = std::move(*arrival.notice);
    if (arrival.to_menu) game.state = GameState::MainMenu;
    if (arrival.solo) game.start_solo(context, *arrival.solo);
    if (arrival.backdrop)
        client::app::start_backdrop(
            game.session, game.session_records, game.arrival, game.account_records.account, game.menus.menu,
            game.frame_records, context.resource_manager, game.scenario.has_value(), game.hooks.monotonic());
}

}  // namespace

void track_arrival(Game& game, kelvane_impl::engine::PluginContext& context) {
    carry_out(game, context,
              session::reread_wait(
                  game.arrival, game.session, game.session_records,
                  arrival_facts(game.menus, game.state, game.scene, game.now, game.scenario, context)));
    carry_out(game, context,
              session::download_poll(
                  game.arrival, game.session, game.session_records,
                  arrival_facts(game.menus, game.state, game.scene, game.now, game.scenario, context)));
}

void start_backdrop(std::optional<client::session::Session>& session,
                    client::session::SessionRecords& records, client::session::TrackArrival& arrival,
                    const client::account::Account& account, const client::menu::Menu& menu,
                    client::app::FrameRecords& frame, const kelvane_resource::ResourceManager& manager,
                    bool scripted, std::chrono::steady_clock::time_point created) {
    if (client::session::start_backdrop(session, records, arrival, account, menu, manager, scripted,
                                        created) == client::session::BackdropStart::waits)
        frame.left_track = false;
}

}  // namespace client::app
