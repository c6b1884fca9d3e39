#include "client/net/menu_status.hpp"

#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "common/panic.hpp"

namespace client::net::menu_status {

namespace {

// Looks the name up on a thread of its own; its answer waits in the future.
std::future<common::Result<game::wire::SocketAddress>> look_up(
    std::string server,
    std::function<common::Result<game::wire::SocketAddress>(const std::string& server)> resolve) {
    // Shared, so that a thread that cannot start still leaves the promise
    // here to carry its reason.
    auto promise = std::make_shared<std::promise<common::Result<game::wire::SocketAddress>>>();
    auto answer = promise->get_future();
    if (!resolve) resolve = [](const std::string& name) { return resolve_ipv4(name); };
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
bool connect(MenuStatus& m, std::string server, std::chrono::steady_clock::time_point now) {
    if (m.retry_at && now < *m.retry_at) return false;
    if (!m.lookup) m.lookup = look_up(std::move(server), m.resolve);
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
    auto link = NetworkClient::connect(*address);
    if (!link) return true;
    m.net.emplace(std::move(*link));
    m.asked_at.reset();
    return true;
}

}  // namespace

void update(MenuStatus& m, account::Account& account, std::string server,
            std::chrono::steady_clock::time_point now) {
    if (!m.net && !connect(m, std::move(server), now)) return;
    if (m.net) {
        if (!m.asked_at || now - *m.asked_at >= STATUS_EVERY) {
            m.asked_at = now;
            m.net->send(game::wire::messages::ClientMessage{
                game::wire::messages::ClientMessage::StatusRequest{wall_ms()}});
        }
        for (auto& message : m.net->receive_all())
            if (auto* status = std::get_if<game::wire::messages::ServerMessage::Status>(&message.value))
                m.server_status.emplace(status->status, wall_ms());
    }
    if (!m.ranked_asked_at || now - *m.ranked_asked_at >= RANKED_EVERY) {
        m.ranked_asked_at = now;
        account.ask_ranked();
    }
}

void close(MenuStatus& m) {
    m.net.reset();
    m.asked_at.reset();
}

}  // namespace client::net::menu_status
