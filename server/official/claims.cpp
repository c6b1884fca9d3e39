#include "server/official/claims.hpp"

#include <system_error>
#include <thread>

#include "common/panic.hpp"

namespace server::official {

Ladder Ladder::load(std::string_view track, const game::wire::messages::TrackHash& hash) {
    return Ladder{std::string(track), hash};
}

session::Sender<VerifyJob> start_verify_thread() {
    auto [tx, rx] = session::channel<VerifyJob>();
    try {
        std::thread([rx = std::move(rx)] {
            common::set_thread_name("verify");
            while (rx.recv()) {
            }
        }).detach();
    } catch (const std::system_error&) {
        common::panic("spawn the verification thread");
    }
    return std::move(tx);
}

}  // namespace server::official
