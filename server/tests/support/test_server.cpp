#include "server/tests/support/test_server.hpp"

#include <stdexcept>

#include "common/log.hpp"

namespace server::testing {

std::filesystem::path game_folder() {
    const char* root = std::getenv("VELARKIN_SOURCE_DIR");
    return std::filesystem::path(root ? root : VELARKIN_SOURCE_DIR);
}

std::filesystem::path test_map() {
    return game_folder() / TEST_MAP_KEY;
}

LogCapture::LogCapture() {
    common::log::set_test_sink([](std::string_view target, common::log::Level level, std::string_view message,
                                  void* user) { sink(target, static_cast<int>(level), message, user); },
                               this);
}

LogCapture::~LogCapture() {
    common::log::set_test_sink(nullptr, nullptr);
}

void LogCapture::sink(std::string_view, int, std::string_view message, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    std::lock_guard guard(self->lock_);
    self->lines_.emplace_back(message);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

bool LogCapture::has(std::string_view text) const {
    return count(text) > 0;
}

std::size_t LogCapture::count(std::string_view text) const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

std::size_t LogCapture::size() const {
    std::lock_guard guard(lock_);
    return lines_.size();
}

bool LogCapture::wait_for(std::string_view text, std::chrono::milliseconds stall) const {
    return wait_on_progress([&] { return has(text); }, [&] { return size(); }, stall,
                            [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

ServerConfig TestServer::default_config() {
    ServerConfig config;
    config.map_path = test_map();
    config.name = "Test server";
    config.port = 0;
    config.bind = "127.0.0.1";
    return config;
}

TestServer::TestServer(ServerConfig config) {
    thread_ = std::thread([this, config = std::move(config)]() mutable { run(std::move(config), control_); });
    // Reading the map is all a start does before the port is bound, and it
    // writes nothing on the way: the bound port is the only progress.
    const bool bound = wait_for_answer([&] { return control_.port != 0; }, NO_PROGRESS,
                                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    if (!bound) {
        stop();
        throw std::runtime_error("the test server did not start");
    }
}

TestServer::~TestServer() {
    stop();
}

void TestServer::stop() {
    control_.stop = true;
    if (thread_.joinable()) thread_.join();
}

}  // namespace server::testing
