#include "client/testing/site_stand_in.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <httplib.h>

#include "common/panic.hpp"

namespace client::testing {
namespace site_stand_in_detail {

// No request of a test waits on a hanging reply longer than this.
constexpr std::chrono::seconds LONGEST_HANG{60};

// The server's usual pool of workers, counting each connection it is given.
class CountingQueue : public httplib::TaskQueue {
public:
    explicit CountingQueue(std::atomic<std::size_t>& count)
        : count_(count), pool_(CPPHTTPLIB_THREAD_POOL_COUNT) {}
    void enqueue(std::function<void()> fn) override {
        ++count_;
        pool_.enqueue(std::move(fn));
    }
    void shutdown() override { pool_.shutdown(); }
    void on_idle() override { pool_.on_idle(); }

private:
    std::atomic<std::size_t>& count_;
    httplib::ThreadPool pool_;
};

}  // namespace site_stand_in_detail

ServiceStandIn::ServiceStandIn(std::optional<Certificate> tls) : tls_(tls.has_value()) {
    if (tls) {
        server_ = make_tls_server(*tls);
        if (!server_) common::panic("the site stand-in cannot serve https with its certificate");
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    server_->new_task_queue = [this] { return new site_stand_in_detail::CountingQueue(connections_); };
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { respond(&req, &res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Bounded: a server that is not running after five seconds fails the
    // tests that use it through their own answers.
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

ServiceStandIn::~ServiceStandIn() {
    {
        std::lock_guard guard(lock_);
        stopped_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string ServiceStandIn::base() const {
    return fmt::format("{}://127.0.0.1:{}", tls_ ? "https" : "http", port_);
}

void ServiceStandIn::script(const std::string& method, const std::string& path, std::vector<Reply> replies) {
    std::lock_guard guard(lock_);
    scripts_[{method, path}] = std::move(replies);
}

std::vector<Received> ServiceStandIn::log() const {
    std::lock_guard guard(lock_);
    return log_;
}

std::size_t ServiceStandIn::count(const std::string& method, const std::string& path) const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const Received& r : log_) {
        const std::string target_path = r.target.substr(0, r.target.find('?'));
        if (r.method == method && target_path == path) ++n;
    }
    return n;
}

void ServiceStandIn::answer(const std::string& method, const std::string& path,
                            std::function<Reply(const Received&)> answerer) {
    std::lock_guard guard(lock_);
    answerers_[{method, path}] = std::move(answerer);
}

Reply ServiceStandIn::next(const Received& got, const std::string& path) {
    if (const auto asked = answerers_.find({got.method, path}); asked != answerers_.end())
        return asked->second(got);
    const auto it = scripts_.find({got.method, path});
    if (it == scripts_.end() || it->second.empty())
        return Reply{.status = 404, .body = R"({"error":"no such route"})"};
    Reply reply = it->second.front();
    if (it->second.size() > 1) it->second.erase(it->second.begin());
    return reply;
}

void ServiceStandIn::respond(const void* request, void* response) {
    const auto& req = *static_cast<const httplib::Request*>(request);
    auto& res = *static_cast<httplib::Response*>(response);
    Reply reply;
    {
        std::unique_lock guard(lock_);
        Received got{req.method, req.target, std::nullopt, std::nullopt, req.body};
        if (req.has_header("Authorization")) got.authorization = req.get_header_value("Authorization");
        if (req.has_header("Content-Type")) got.content_type = req.get_header_value("Content-Type");
        reply = next(got, req.path);
        log_.push_back(std::move(got));
        if (reply.hang) {
            stopping_.wait_for(guard, site_stand_in_detail::LONGEST_HANG, [this] { return stopped_; });
            res.status = 503;
            return;
        }
        if (reply.delay_ms > 0)
            stopping_.wait_for(guard, std::chrono::milliseconds(reply.delay_ms), [this] { return stopped_; });
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.headers.emplace(name, value);
    if (reply.oversized > 0) {
        const std::size_t total = reply.oversized;
        const auto chunk = std::make_shared<std::string>(64 * 1024, 'x');
        const auto pause = std::chrono::milliseconds(reply.chunk_delay_ms);
        if (reply.chunked) {
            res.set_chunked_content_provider(
                "application/octet-stream",
                [total, chunk, pause](std::size_t offset, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(pause);
                    if (offset >= total) {
                        sink.done();
                        return true;
                    }
                    return sink.write(chunk->data(), std::min(chunk->size(), total - offset));
                });
        } else {
            res.set_content_provider(
                total, "application/octet-stream",
                [chunk, pause](std::size_t, std::size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(pause);
                    return sink.write(chunk->data(), std::min(chunk->size(), length));
                });
        }
        return;
    }
    if (reply.file) {
        const std::shared_ptr<const std::string> file = reply.file;
        res.set_content_provider(file->size(), "application/octet-stream",
                                 [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(
                                         file->data() + offset,
                                         std::min({length, file->size() - offset, std::size_t{1} << 20}));
                                 });
        return;
    }
    if (reply.cut) {
        const auto body = std::make_shared<std::string>(reply.body);
        res.set_content_provider(body->size() * 2 + 16, "application/json",
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0) sink.write(body->data(), body->size());
                                     return offset == 0;  // then the connection is closed
                                 });
        return;
    }
    res.set_content(reply.body, "application/json");
}

}  // namespace client::testing
