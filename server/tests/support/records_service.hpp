#pragma once
// A records service on loopback for tests: cpp-httplib on 127.0.0.1, a port
// the system chooses. It serves the eight routes an official server calls
// with the JSON the server reads, answers 401 to an authenticated route
// called without "Bearer <secret>", and records every request. A test may
// set any route's reply instead: a status and body, a body cut short by a
// dropped connection, or a hang until the test releases it (or the stand-in
// stops).
//
//     RecordsService service;
//     service.identities["t1"] = {"Ana", "SE"};
//     auto link = service.link();

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/official/official.hpp"

namespace httplib {
class Server;
}

namespace server::testing {

struct ServiceRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> params;  // the query, decoded
    std::string body;
    std::optional<std::string> authorization;
    std::optional<std::string> content_type;
};

struct ServiceReply {
    enum class Kind { answer, drop, hang };
    ServiceReply() = default;
    ServiceReply(int status_, std::string body_, Kind kind_ = Kind::answer, std::string location_ = {})
        : status(status_), body(std::move(body_)), kind(kind_), location(std::move(location_)) {}

    int status = 200;
    std::string body;
    Kind kind = Kind::answer;
    std::string location;  // sent as Location when not empty
};

class RecordsService {
public:
    explicit RecordsService(std::string secret = std::string(40, 'k'));
    ~RecordsService();
    RecordsService(const RecordsService&) = delete;
    RecordsService& operator=(const RecordsService&) = delete;

    // "http://127.0.0.1:<port>"
    std::string url() const;
    const std::string& secret() const { return secret_; }

    // An official link to this stand-in whose calls give up after `timeout`.
    std::shared_ptr<const official::Official> link(
        std::chrono::milliseconds timeout = std::chrono::seconds(3),
        std::vector<std::string> public_addrs = {"127.0.0.1:27030"});

    // Replaces the answer of a route ("POST /api/game/ticket/redeem").
    void set(const std::string& route, std::function<ServiceReply(const ServiceRequest&)> answer);
    void set(const std::string& route, ServiceReply reply);
    // Lets every hanging request go (each answers 503).
    void release();

    std::vector<ServiceRequest> requests() const;
    std::size_t count(const std::string& path) const;

    // The tables behind the default routes (set them before calls are made).
    struct Named {
        std::string username;
        std::string flag;
    };
    std::map<std::string, Named> identities;        // ticket → who it names; others: 403 "unknown ticket"
    std::map<std::string, std::string> boards;      // track → rows JSON array
    std::map<std::uint64_t, std::string> circuits;  // day → tracks JSON array; others: 404
    std::string track_ratings = R"({"ratings":[],"tiers":[]})";

private:
    ServiceReply answer(const ServiceRequest& request);

    std::string secret_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex lock_;
    std::condition_variable released_;
    bool releasing_ = false;
    std::vector<ServiceRequest> requests_;
    std::map<std::string, std::function<ServiceReply(const ServiceRequest&)>> overrides_;
};

}  // namespace server::testing
