#include "client/app/menu_status.hpp"

#include <memory>
#include <system_error>
#include <thread>

#include "client/app/game.hpp"
#include "common/panic.hpp"

namespace client::app {

namespace {

bool wanted(const Game& game) {
    if (game.state != GameState::MainMenu) return false;
    if (game.session && game.session->net && !game.session->backdrop) return false;
    return game.menus.progress_known && game.account_records.account.signed_in();
}

// Looks the name up on a thread of its own; its answer waits in the future.
std::future<common::Result<game::wire::SocketAddress>> look_up(
    std::string server,
    std::function<common::Result<game::wire::SocketAddress>(const std::string& server)> resolve) {
    // Shared, so that a thread that cannot start still leaves the promise
    // here to carry its reason.
    auto promise = std::make_shared<std::promise<common::Result<game::wire::SocketAddress>>>();
    auto answer = promise->get_future();
    if (!resolve) resolve = [](const std::string& name) { return client::net::resolve_ipv4(name); };
    try {
        std::thread([promise, server = std::move(server), resolve = std::move(resolve)] {
            common::set_thread_name("status-lookup");
            promise->set_value(resolve(server));
        }).detach();
    } catch (const std::system_error& e) {
        promise->set_value(std::unexpected(common::Error{std::string(e.what())}));
    }
    return answer;
}

// The link opened once the lookup answers. False while the lookup runs or
// after it failed: this step then ends.
bool connect(Game& game, client::net::MenuStatus& m, std::chrono::steady_clock::time_point now) {
    if (m.retry_at && now < *m.retry_at) return false;
    if (!m.lookup) m.lookup = look_up(game.server_text(), m.resolve);
    if (m.lookup->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    common::Result<game::wire::SocketAddress> address = m.lookup->get();
    m.lookup.reset();
    if (!address) {
        m.retry_at = now + LOOKUP_RETRY;
        return false;
    }
    m.retry_at.reset();
    // A socket that cannot open is tried again next step; the ranked ask
    // goes on regardless.
    auto link = client::net::NetworkClient::connect(*address);
    if (!link) return true;
    m.net.emplace(std::move(*link));
    m.asked_at.reset();
    return true;
}

}  // namespace

void menu_status(Game& game) {
    client::net::MenuStatus& m = game.room_link.menu_link;
    if (!wanted(game)) {
        m.net.reset();
        m.asked_at.reset();
        return;
    }
    const auto now = game.hooks.monotonic();
    if (!m.net && !connect(game, m, now)) return;
    if (m.net) {
        if (!m.asked_at || now - *m.asked_at >= STATUS_EVERY) {
            m.asked_at = now;
            m.net->send(game::wire::messages::ClientMessage{
                game::wire::messages::ClientMessage::StatusRequest{client::net::wall_ms()}});
        }
        for (auto& message : m.net->receive_all())
            if (auto* status = std::get_if<game::wire::messages::ServerMessage::Status>(&message.value))
                m.server_status.emplace(status->status, client::net::wall_ms());
    }
    if (!m.ranked_asked_at || now - *m.ranked_asked_at >= RANKED_EVERY) {
        m.ranked_asked_at = now;
        game.account_records.account.ask_ranked();
    }
}

}  // namespace client::app
