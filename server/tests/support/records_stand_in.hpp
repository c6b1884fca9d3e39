#pragma once
// A records service for tests that answers calls from a function and keeps
// every request, for the draws and other callers of the official link.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/official/official.hpp"

namespace server::testing {

struct RecordedRequest {
    std::string method;
    std::string url;
    std::optional<std::string> body;
    std::optional<std::string> bearer;
};

class RecordsStandIn : public std::enable_shared_from_this<RecordsStandIn> {
public:
    using Answer = std::function<official::RecordsOutcome(const RecordedRequest&)>;

    explicit RecordsStandIn(Answer answer) : answer_(std::move(answer)) {}

    // An official link whose calls this stand-in answers.
    std::shared_ptr<const official::Official> link(std::string secret = std::string(40, 'k'));

    std::vector<RecordedRequest> requests() const;

private:
    mutable std::mutex lock_;
    std::vector<RecordedRequest> requests_;
    Answer answer_;
};

// A reply with a status and a body.
inline official::RecordsOutcome reply(int status, std::string body) {
    return official::RecordsReply{status, std::move(body), std::nullopt};
}

}  // namespace server::testing
