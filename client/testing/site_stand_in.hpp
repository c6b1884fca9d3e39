#pragma once
// The website and the records service as the client's tests meet them: two
// HTTP servers on 127.0.0.1, each answering its routes from a script and
// keeping a log of every request it received.
//
//   SiteStandIn site;
//   site.records().script("GET", "/api/game/me", {{.status = 200, .body = R"({"username":"Ann"})"}});
//   Account a(site.website().base(), site.records().base(), "tok", folder);
//
// A route answers its scripted replies in order and repeats the last one; a
// route without a script answers 404 {"error":"no such route"}.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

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
    ServiceStandIn();
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    // "http://127.0.0.1:{port}".
    std::string base() const;
    void script(const std::string& method, const std::string& path, std::vector<Reply> replies);
    std::vector<Received> log() const;
    std::size_t count(const std::string& method, const std::string& path) const;

private:
    Reply next(const std::string& method, const std::string& path);
    void answer(const void* request, void* response);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex lock_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::map<std::pair<std::string, std::string>, std::vector<Reply>> scripts_;
    std::vector<Received> log_;
};

class SiteStandIn {
public:
    ServiceStandIn& website() { return website_; }
    ServiceStandIn& records() { return records_; }

private:
    ServiceStandIn website_;
    ServiceStandIn records_;
};

}  // namespace client::testing
