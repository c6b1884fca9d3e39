#include "common/panic.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <sstream>
#include <thread>

#include <backward.hpp>
#include <fmt/format.h>

#include "common/log_text.hpp"
#include "common/text.hpp"

namespace common {
namespace {

thread_local std::string t_thread_name;
thread_local bool t_catch_panics = false;
thread_local bool t_panicking = false;
std::atomic<bool> g_main_known{false};
std::thread::id g_main_thread;

std::mutex& stderr_lock() {
    static std::mutex lock;
    return lock;
}

std::string capture_backtrace() {
    try {
        backward::StackTrace trace;
        trace.load_here(64);
        trace.skip_n_firsts(3);
        backward::Printer printer;
        printer.color_mode = backward::ColorMode::never;
        printer.address = true;
        printer.snippet = false;
        std::ostringstream out;
        printer.print(trace, out);
        std::string text = out.str();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    } catch (...) {
        return "<backtrace unavailable>";
    }
}

void write_all(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

void on_terminate() {
    std::string message = "<non-string panic payload>";
    if (auto escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (const std::string& s) {
            message = s;
        } catch (const char* s) {
            message = s;
        } catch (...) {
        }
    }
    panic(message, std::source_location::current());
}

}  // namespace

void set_thread_name(std::string_view name) {
    t_thread_name = std::string(name);
    std::string os_name(name.substr(0, 15));
    pthread_setname_np(pthread_self(), os_name.c_str());
}

std::string current_thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    if (g_main_known.load() && std::this_thread::get_id() == g_main_thread) return "main";
    if (!g_main_known.load() && ::getpid() == ::gettid()) return "main";
    return "unnamed";
}

void install_panic_hook() {
    if (!g_main_known.exchange(true)) g_main_thread = std::this_thread::get_id();
    std::set_terminate(on_terminate);
}

std::string panic_report_head(std::string_view thread_name, std::source_location where,
                              std::string_view message) {
    // The message is one line as every log line is, whatever a path or a
    // file it names holds.
    return fmt::format("[PANIC] thread={} loc={}:{}:{} msg={}", debug_quoted(thread_name), where.file_name(),
                       where.line(), where.column(), log::escaped(message, log::LINE_CHARS));
}

[[noreturn]] void panic(std::string_view message, std::source_location where) {
    if (t_catch_panics && !t_panicking) throw PanicCaught(std::string(message));
    if (t_panicking) std::_Exit(1);  // a panic while reporting one
    t_panicking = true;

    std::string report = panic_report_head(current_thread_name(), where, message);
    report += '\n';
    report += capture_backtrace();
    report += '\n';
    {
        std::lock_guard guard(stderr_lock());
        std::fflush(stderr);
        write_all(STDERR_FILENO, report);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

PanicCatcher::PanicCatcher() : previous_(t_catch_panics) { t_catch_panics = true; }
PanicCatcher::~PanicCatcher() { t_catch_panics = previous_; }

}  // namespace common
