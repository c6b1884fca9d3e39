#include "client/session/shown_cars/follow_cars.hpp"

#include <algorithm>

#include "client/net/room.hpp"

namespace client::session::shown_cars {

std::uint32_t checkpoint_progress(const game::race::RunState& run) {
    const auto passed = static_cast<std::uint64_t>(std::count(run.passed.begin(), run.passed.end(), true));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(passed * 10000, 0xFFFFFFFFu));
}

void follow_cars(Session& s, double now, const RoomView& room, kelvane_impl::scene::graph::Graph& graph,
                 const std::function<void(const game::wire::messages::ClientMessage&)>& send) {
    if (s.backdrop.on || now - s.room.follow_checked_at < PASS_S) return;
    s.room.follow_checked_at = now;
    std::uint32_t p = 0;
    if (s.run && s.room.racing_line) {
        if (s.run->ticks <= 9) s.room.line_hint = 0;
        const std::size_t at =
            s.room.racing_line->nearest_after(s.run->car.position, s.room.line_hint, LINE_WINDOW);
        s.room.line_hint = at;
        p = static_cast<std::uint32_t>(std::min<std::size_t>(at, 0xFFFFFFFFu));
    } else if (s.run) {
        p = checkpoint_progress(*s.run);
    }

    std::uint32_t reference = p;
    std::optional<std::uint32_t> watched;
    if (!s.room.status) {
        if (s.run) s.this_run.own_progress = p;
    } else if (s.room.watched) {
        watched = static_cast<std::uint32_t>(*s.room.watched);
        if (room.progress)
            if (const auto found = room.progress->find(*watched); found != room.progress->end())
                reference = found->second;
    }
    static const std::map<std::uint32_t, std::uint32_t> none;
    std::optional<std::span<const game::wire::messages::StandingRow>> rows;
    if (room.standings) rows = std::span<const game::wire::messages::StandingRow>(room.standings->rows);
    const std::optional<std::uint32_t> own =
        s.room.own_id ? std::optional(static_cast<std::uint32_t>(*s.room.own_id)) : std::nullopt;
    const std::vector<Car> cars = candidates(room.players, own, rows, room.progress ? *room.progress : none);

    const ShownCars before = s.room.shown_ids;
    s.room.shown_ids = pick(cars, reference, watched, limit(room.cars_shown, s.room.status.has_value()),
                            before, static_cast<float>(now));
    const std::vector<std::uint32_t> shown = ids(s.room.shown_ids);
    if (s.room.shown_sent && shown == ids(before)) return;

    game::wire::messages::ClientMessage::Follow follow;
    for (const std::uint32_t id : shown) follow.players.push_back(game::wire::PlayerId{id});
    send(game::wire::messages::ClientMessage{follow});
    for (auto it = s.room.remotes.begin(); it != s.room.remotes.end();) {
        if (std::binary_search(shown.begin(), shown.end(), static_cast<std::uint32_t>(it->first))) {
            ++it;
            continue;
        }
        for (const auto* car : {&it->second.car, &it->second.second_car})
            if (*car) (*car)->remove(graph);
        // The car's dust and marks leave with it.
        if (const auto& effects = it->second.effects; effects && graph.is_valid_handle(effects->pivot))
            graph.remove_node(effects->pivot);
        it = s.room.remotes.erase(it);
    }
    s.room.shown_sent = shown;
}

void follow_game_cars(std::optional<Session>& session, const net::RoomRecords& room,
                      const std::optional<game::wire::messages::Standings>& standings,
                      std::uint32_t cars_shown, double now, kelvane_impl::scene::SceneContainer& scenes,
                      std::optional<kelvane_impl::scene::SceneHandle> scene) {
    if (!session || !scene || !scenes.is_valid_handle(*scene)) return;
    Session& s = *session;
    if (!s.room.net || s.backdrop.on) return;
    std::vector<std::uint32_t> players;
    for (const auto& info : room.players) players.push_back(info.id.value);
    // How far along each driver is, as the room last passed it on.
    std::map<std::uint32_t, std::uint32_t> progress;
    for (const auto& [id, reported] : s.room.car_progress) progress.emplace(id, reported.progress);
    const RoomView view{players, standings ? &*standings : nullptr, &progress, cars_shown};
    follow_cars(s, now, view, scenes[*scene].graph,
                [&s](const game::wire::messages::ClientMessage& m) { s.room.net->send_reliable(m); });
}

}  // namespace client::session::shown_cars
