#include "server/tests/support/records_service.hpp"

#include <httplib.h>

#include <fmt/format.h>

#include "server/identity/http_request.hpp"
#include "server/identity/json_text.hpp"
#include "server/tests/support/progress.hpp"

namespace server::testing {
namespace {

bool authenticated_route(const std::string& route) {
    return route == "POST /api/game/ticket/redeem" || route == "GET /api/game/ranked/ratings" ||
           route == "POST /api/game/ranked/start" || route == "POST /api/game/ranked/result" ||
           route == "POST /api/game/circuit";
}

// The first string value of a key in a flat JSON text, good enough for the
// stand-in's own routes.
std::string string_of(const std::string& body, const std::string& key) {
    const auto at = body.find("\"" + key + "\":\"");
    if (at == std::string::npos) return {};
    const auto start = at + key.size() + 4;
    return body.substr(start, body.find('"', start) - start);
}

}  // namespace

RecordsService::RecordsService(std::string secret) : secret_(std::move(secret)) {
    server_ = std::make_unique<httplib::Server>();
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        ServiceRequest request;
        request.method = req.method;
        request.path = req.path;
        for (const auto& [key, value] : req.params) request.params[key] = value;
        request.body = req.body;
        if (req.has_header("Authorization")) request.authorization = req.get_header_value("Authorization");
        if (req.has_header("Content-Type")) request.content_type = req.get_header_value("Content-Type");
        {
            std::lock_guard guard(lock_);
            requests_.push_back(request);
        }
        ServiceReply reply = answer(request);
        if (reply.kind == ServiceReply::Kind::hang) {
            std::unique_lock guard(lock_);
            released_.wait(guard, [&] { return releasing_; });
            reply = ServiceReply{503, "released"};
        }
        res.status = reply.status;
        if (!reply.location.empty()) res.set_header("Location", reply.location);
        if (reply.kind == ServiceReply::Kind::drop) {
            // Promises the body, sends part of it and drops the connection.
            const std::string part = reply.body;
            res.set_content_provider(part.size() + 100, "application/json",
                                     [part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset == 0) sink.write(part.data(), part.size());
                                         return offset == 0;
                                     });
            return;
        }
        res.set_content(reply.body, "application/json");
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the records stand-in cannot bind loopback");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const bool running = wait_for_answer([&] { return server_->is_running(); }, NO_PROGRESS,
                                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    if (!running) {
        server_->stop();
        thread_.join();
        throw std::runtime_error("the records stand-in did not start listening");
    }
}

RecordsService::~RecordsService() {
    release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string RecordsService::url() const {
    return fmt::format("http://127.0.0.1:{}", port_);
}

std::shared_ptr<const official::Official> RecordsService::link(std::chrono::milliseconds timeout,
                                                               std::vector<std::string> public_addrs) {
    auto link = std::make_shared<official::Official>();
    link->base_url = url();
    link->redeem_url = link->base_url + "/api/game/ticket/redeem";
    link->secret = secret_;
    link->public_addrs = std::move(public_addrs);
    link->request = identity::http_request(timeout);
    return link;
}

void RecordsService::set(const std::string& route,
                         std::function<ServiceReply(const ServiceRequest&)> answer) {
    std::lock_guard guard(lock_);
    overrides_[route] = std::move(answer);
}

void RecordsService::set(const std::string& route, ServiceReply reply) {
    set(route, [reply](const ServiceRequest&) { return reply; });
}

void RecordsService::release() {
    std::lock_guard guard(lock_);
    releasing_ = true;
    released_.notify_all();
}

std::vector<ServiceRequest> RecordsService::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::size_t RecordsService::count(const std::string& path) const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const auto& r : requests_) n += r.path == path ? 1 : 0;
    return n;
}

ServiceReply RecordsService::answer(const ServiceRequest& request) {
    const std::string route = request.method + " " + request.path;
    if (authenticated_route(route) && request.authorization != "Bearer " + secret_) {
        return ServiceReply{401, R"({"error":"who are you"})"};
    }
    std::unique_lock guard(lock_);
    if (const auto found = overrides_.find(route); found != overrides_.end()) {
        auto answer = found->second;
        guard.unlock();
        return answer(request);
    }
    if (route == "POST /api/game/ticket/redeem") {
        const auto named = identities.find(string_of(request.body, "nonce"));
        if (named == identities.end()) return ServiceReply{403, R"({"error":"unknown ticket"})"};
        return ServiceReply{200, fmt::format(R"({{"username":{},"flag":{},"account":7}})",
                                             identity::json_string(named->second.username),
                                             identity::json_string(named->second.flag))};
    }
    if (route == "GET /api/game/board") {
        const auto found = boards.find(request.params.count("track") ? request.params.at("track") : "");
        return ServiceReply{200,
                            fmt::format(R"({{"rows":{}}})", found == boards.end() ? "[]" : found->second)};
    }
    if (route == "GET /api/game/circuit") {
        const auto day = request.params.count("day") ? std::stoull(request.params.at("day")) : 0;
        const auto found = circuits.find(day);
        if (found == circuits.end()) return ServiceReply{404, ""};
        return ServiceReply{200, fmt::format(R"({{"tracks":{}}})", found->second)};
    }
    if (route == "POST /api/game/circuit") {
        const auto at = request.body.find("\"tracks\":");
        return ServiceReply{200, "{" + request.body.substr(at == std::string::npos ? 0 : at)};
    }
    if (route == "GET /api/game/ratings") return ServiceReply{200, track_ratings};
    if (route == "GET /api/game/ranked/ratings") {
        std::string rows;
        std::string names = request.params.count("names") ? request.params.at("names") : "";
        std::size_t start = 0;
        while (start <= names.size() && !names.empty()) {
            const auto end = std::min(names.find(',', start), names.size());
            if (!rows.empty()) rows += ',';
            rows += fmt::format(R"({{"name":{},"mu":25.0,"sigma":8.25,"division":"Bronze","display":1000}})",
                                identity::json_string(names.substr(start, end - start)));
            start = end + 1;
        }
        return ServiceReply{200, "{\"ratings\":[" + rows + "]}"};
    }
    if (route == "POST /api/game/ranked/start") return ServiceReply{200, "{}"};
    if (route == "POST /api/game/ranked/result") return ServiceReply{200, R"({"changes":[]})"};
    return ServiceReply{404, ""};
}

}  // namespace server::testing
