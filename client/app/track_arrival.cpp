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

// What the arrival asked for, asked on in its order.
void ask_on(Asked& asked, session::Arrival arrival) {
    if (arrival.leave) asked.ask(asks::Leave{});
    if (arrival.notice) asked.ask(asks::MenuNotice{std::move(*arrival.notice)});
    if (arrival.to_menu) asked.ask(asks::ToMainMenu{});
    if (arrival.solo) asked.ask(asks::Solo{*arrival.solo});
    if (arrival.backdrop) asked.ask(asks::Backdrop{});
}

}  // namespace

void track_arrival(const Arriving& r, Now now, kelvane_impl::engine::PluginContext& context) {
    const auto facts = arrival_facts(r.get<::client::menu::MenuRecords>(), r.get<GameState>(), r.get<SceneSlot>(),
                                     now.s, r.get<ScenarioSlot>(), context);
    Asked& asked = r.get<Asked>();
    ask_on(asked, session::reread_wait(r.get<client::session::TrackArrival>(), r.get<SessionSlot>(),
                                       r.get<client::session::SessionRecords>(), facts));
    asked.ask(asks::DownloadPoll{});
}

void download_landed(const Arriving& r, Now now, kelvane_impl::engine::PluginContext& context) {
    const auto facts = arrival_facts(r.get<::client::menu::MenuRecords>(), r.get<GameState>(), r.get<SceneSlot>(),
                                     now.s, r.get<ScenarioSlot>(), context);
    ask_on(r.get<Asked>(), session::download_poll(r.get<client::session::TrackArrival>(), r.get<SessionSlot>(),
                                                  r.get<client::session::SessionRecords>(), facts));
}

void open_backdrop_asked(const BackdropOpening& r, kelvane_impl::engine::PluginContext& context) {
    client::app::start_backdrop(r.get<SessionSlot>(), r.get<client::session::SessionRecords>(),
                                r.get<client::session::TrackArrival>(),
                                r.get<client::account::AccountRecords>().account,
                                r.get<::client::menu::MenuRecords>().menu, r.get<FrameRecords>(),
                                context.resource_manager, r.get<ScenarioSlot>().has_value(),
                                r.get<GameHooks>().monotonic());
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
