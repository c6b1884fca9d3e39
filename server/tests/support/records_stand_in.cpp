#include "server/tests/support/records_stand_in.hpp"

namespace server::testing {

std::shared_ptr<const official::Official> RecordsStandIn::link(std::string secret) {
    auto link = std::make_shared<official::Official>();
    link->base_url = "http://records.test";
    link->redeem_url = link->base_url + "/api/game/ticket/redeem";
    link->secret = std::move(secret);
    link->public_addrs = {"127.0.0.1:27030"};
    link->request = [self = shared_from_this()](std::string_view method, std::string_view url,
                                                std::optional<std::string_view> body,
                                                std::optional<std::string_view> bearer) {
        RecordedRequest request{std::string(method), std::string(url),
                                body ? std::optional<std::string>(*body) : std::nullopt,
                                bearer ? std::optional<std::string>(*bearer) : std::nullopt};
        {
            std::lock_guard guard(self->lock_);
            self->requests_.push_back(request);
        }
        return self->answer_(request);
    };
    return link;
}

std::vector<RecordedRequest> RecordsStandIn::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

}  // namespace server::testing
