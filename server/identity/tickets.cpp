#include "server/identity/tickets.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "game/wire/player_name.hpp"
#include "server/identity/json_text.hpp"

namespace server::identity {
namespace {

using game::json::Field;
using game::json::PullParser;
using session::Identity;
using session::TicketFailure;

struct ErrorReply {
    std::string error;
};

constexpr std::array<Field<Identity, PullParser>, 2> IDENTITY_FIELDS = {{
    {"username", [](PullParser& p, Identity& id) { id.username = p.string(); }},
    {"flag", [](PullParser& p, Identity& id) { id.flag = p.string(); }},
}};

constexpr std::array<Field<ErrorReply, PullParser>, 1> ERROR_FIELDS = {{
    {"error", [](PullParser& p, ErrorReply& reply) { reply.error = p.string(); }},
}};

TicketFailure unavailable(std::string message) {
    return TicketFailure{true, std::move(message)};
}

TicketFailure refused(std::string message) {
    return TicketFailure{false, std::move(message)};
}

std::variant<Identity, TicketFailure> outcome_of(const official::Official& link,
                                                 const official::RecordsOutcome& outcome) {
    if (!outcome) {
        return unavailable(fmt::format("the records service at {} did not answer: {}", link.redeem_url,
                                       outcome.error().message));
    }
    const official::RecordsReply& reply = *outcome;
    const bool readable = !reply.unreadable && common::is_utf8(reply.body);
    const std::string body = readable ? reply.body : std::string();
    if (reply.status == 403) {
        auto error = read_document(body, "ErrorReply", ERROR_FIELDS);
        return refused(error ? error->error : body);
    }
    if (reply.status >= 400) {
        return unavailable(
            fmt::format("the records service answered {} to a ticket: {}", reply.status, body));
    }
    if (!readable) {
        return unavailable(fmt::format("the records service's answer could not be read: {}",
                                       reply.unreadable ? *reply.unreadable : "it is not UTF-8 text"));
    }
    auto identity = read_document(body, "Identity", IDENTITY_FIELDS);
    if (!identity) {
        return unavailable(fmt::format("the records service's answer {} names no driver: {}",
                                       official::quoted_body(body), identity.error().message));
    }
    // The name filter would merge accounts ("a!b" and "a?b" both become
    // "ab"): a name it changes is no name this server can show.
    if (game::wire::sanitize_player_name(identity->username) != identity->username) {
        return refused(
            fmt::format("the records service named the driver {}, which is no name this server can show",
                        official::quoted_body(identity->username)));
    }
    return std::move(*identity);
}

}  // namespace

std::string redeem_body(std::string_view ticket, const std::vector<std::string>& public_addrs) {
    return fmt::format("{{\"nonce\":{},\"server_addrs\":{}}}", json_string(ticket),
                       json_strings(public_addrs));
}

session::TicketAnswer redeem_ticket(const official::Official& link, const game::wire::SocketAddress& addr,
                                    std::string ticket) {
    const std::string body = redeem_body(ticket, link.public_addrs);
    auto outcome = outcome_of(link, link.call("POST", link.redeem_url, body, link.secret));
    return session::TicketAnswer{std::move(ticket), std::move(outcome), addr};
}

void start_ticket_thread(std::shared_ptr<const official::Official> link, game::wire::SocketAddress addr,
                         std::string ticket, session::Sender<session::TicketAnswer> answers) {
    try {
        std::thread([link = std::move(link), addr, ticket = std::move(ticket),
                     answers = std::move(answers)]() mutable {
            common::set_thread_name(fmt::format("ticket-{}", addr));
            answers.send(redeem_ticket(*link, addr, std::move(ticket)));
        }).detach();
    } catch (const std::system_error&) {
        common::panic("spawn ticket thread");
    }
}

}  // namespace server::identity
