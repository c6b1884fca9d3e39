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
void carry_out(const Arriving& r, kelvane_impl::engine::PluginContext& context, session::Arrival arrival) {
    if (arrival.leave) leave(r, context.scenes);
    ::client::menu::MenuRecords& menus = r.get<::client::menu::MenuRecords>();
    if (arrival.notice) menus.menu_notice = std::move(*arrival.notice);
    if (arrival.to_menu) r.get<GameState>() = GameState::MainMenu;
    if (arrival.solo) start_solo(r, context.resource_manager, *arrival.solo);
    if (arrival.backdrop)
        client::app::start_backdrop(r.get<SessionSlot>(), r.get<client::session::SessionRecords>(),
                                    r.get<client::session::TrackArrival>(),
                                    r.get<client::account::AccountRecords>().account, menus.menu,
                                    r.get<FrameRecords>(), context.resource_manager,
                                    r.get<ScenarioSlot>().has_value(), r.get<GameHooks>().monotonic());
}

}  // namespace

void track_arrival(const Arriving& r, Now now, kelvane_impl::engine::PluginContext& context) {
    client::session::TrackArrival& arrival = r.get<client::session::TrackArrival>();
    SessionSlot& session = r.get<SessionSlot>();
    client::session::SessionRecords& session_records = r.get<client::session::SessionRecords>();
    const auto facts = [&] {
        return arrival_facts(r.get<::client::menu::MenuRecords>(), r.get<GameState>(), r.get<SceneSlot>(),
                             now.s, r.get<ScenarioSlot>(), context);
    };
    carry_out(r, context, session::reread_wait(arrival, session, session_records, facts()));
    carry_out(r, context, session::download_poll(arrival, session, session_records, facts()));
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
