#pragma once
// The panic path: a broken invariant, or a start-up failure, ends the whole
// process with status 1 after writing one report to standard error:
//
//   [PANIC] thread="main" loc=game/sim/num/fixed.cpp:42:7 msg=<message>
//   <backtrace>
//
// Every layer reports through here, whatever thread it runs on. Tests may
// intercept it on their own thread (see PanicCatcher) to check the message.

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// Names the calling thread for panic reports ("main" and "unnamed" are the
// defaults). Also sets the OS thread name where it fits.
void set_thread_name(std::string_view name);
std::string current_thread_name();

// Installs the process-wide reporting: marks the calling thread as the main
// thread and routes std::terminate (an escaped exception) through the panic
// path. Safe to call more than once.
void install_panic_hook();

// Builds the report text exactly as it is written, without the trailing
// backtrace; exposed so the format can be checked.
std::string panic_report_head(std::string_view thread_name, std::source_location where,
                              std::string_view message);

// The exception a caught panic turns into while a PanicCatcher is alive on
// the panicking thread.
struct PanicCaught : std::runtime_error {
    explicit PanicCaught(const std::string& message) : std::runtime_error(message) {}
};

// While alive, panics on the constructing thread throw PanicCaught instead of
// ending the process. For tests only.
class PanicCatcher {
public:
    PanicCatcher();
    ~PanicCatcher();
    PanicCatcher(const PanicCatcher&) = delete;
    PanicCatcher& operator=(const PanicCatcher&) = delete;

private:
    bool previous_;
};

}  // namespace common
