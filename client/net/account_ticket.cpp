#include "client/net/account_ticket.hpp"

#include "client/account/account.hpp"
#include "common/log.hpp"

namespace client::net {

void ask_ticket(client::account::Account& account, std::string_view server) {
    common::log::info("velarkin_client", "asking the website for a sign-in ticket for {}", server);
    // The answer comes back as an account event: the link opens then.
    account.ask_ticket(server);
}

}  // namespace client::net
