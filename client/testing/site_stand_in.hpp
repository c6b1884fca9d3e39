#pragma once
// The website and the records service as the client's tests meet them: two
// servers on 127.0.0.1, each answering its routes from a script and keeping
// a log of every request it received. They speak plain http, or https with
// certificates of a test authority made for the run.
//
//   SiteStandIn site;
//   site.records().script("GET", "/api/game/me", {{.status = 200, .body = R"({"username":"Ann"})"}});
//   Account a(site.website().base(), site.records().base(), "tok", folder);
//
//   TestAuthority authority;
//   SiteStandIn secure(authority);   // bases are "https://127.0.0.1:{port}"
//
// A route answers its scripted replies in order and repeats the last one; a
// route without a script answers 404 {"error":"no such route"}. A route that
// must look at the request (its query, its body) is given an answerer
// instead, which is asked on the stand-in's own threads, one request at a
// time:
//
//   site.records().answer("GET", "/api/game/track", [](const Received& r) {
//       return Reply{.body = r.target.find("sha=") == std::string::npos ? described : matches};
//   });

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/testing/test_authority.hpp"

namespace client::testing {

struct Reply {
    int status = 200;
    std::string body = {};
    std::vector<std::pair<std::string, std::string>> headers = {};
    int delay_ms = 0;           // before the head is sent
    bool hang = false;          // sends nothing until the stand-in stops
    bool cut = false;           // promises more body than it sends, then closes
    std::size_t oversized = 0;  // a body of this many bytes instead of `body`
    bool chunked = false;       // `oversized` sent without a length
    int chunk_delay_ms = 0;     // before each 64 KiB piece of `oversized`: a slow download
    // A file under /downloads/ and the like: these bytes instead of `body`,
    // shared by every reply rather than copied into each.
    std::shared_ptr<const std::string> file = nullptr;
};

struct Received {
    std::string method;
    std::string target;  // path and query as sent
    std::optional<std::string> authorization;
    std::optional<std::string> content_type;
    std::string body;
};

class ServiceStandIn {
public:
    // Plain http without a certificate, https presenting it with one.
    explicit ServiceStandIn(std::optional<Certificate> tls = std::nullopt);
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    // "http://127.0.0.1:{port}", or "https://…" when it speaks TLS.
    std::string base() const;
    void script(const std::string& method, const std::string& path, std::vector<Reply> replies);
    // In place of any script of the route.
    void answer(const std::string& method, const std::string& path,
                std::function<Reply(const Received&)> answerer);
    std::vector<Received> log() const;
    std::size_t count(const std::string& method, const std::string& path) const;
    // Connections accepted so far, whether or not a request came over them
    // (a refused TLS handshake brings none).
    std::size_t connections() const { return connections_; }

private:
    Reply next(const Received& got, const std::string& path);
    void respond(const void* request, void* response);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
    std::atomic<std::size_t> connections_ = 0;
    mutable std::mutex lock_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::map<std::pair<std::string, std::string>, std::vector<Reply>> scripts_;
    std::map<std::pair<std::string, std::string>, std::function<Reply(const Received&)>> answerers_;
    std::vector<Received> log_;
};

class SiteStandIn {
public:
    SiteStandIn() = default;
    // Both over https, each with its own certificate for 127.0.0.1 signed by
    // `authority`.
    explicit SiteStandIn(const TestAuthority& authority)
        : website_(authority.issue()), records_(authority.issue()) {}

    ServiceStandIn& website() { return website_; }
    ServiceStandIn& records() { return records_; }

private:
    ServiceStandIn website_;
    ServiceStandIn records_;
};

}  // namespace client::testing
