#include "client/app/start/stop_signal.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "client/settings/unsaved.hpp"
#include "common/log.hpp"

namespace client::app::start {

namespace {

constexpr std::string_view STOP_LOG = "velarkin_client::stop";
constexpr std::chrono::milliseconds POLL{20};

std::atomic<StopWatch*> installed{nullptr};

extern "C" void on_stop_signal(int signal) {
    if (StopWatch* watch = installed.load(std::memory_order_relaxed)) watch->signalled(signal);
}

}  // namespace

StopWatch::StopWatch(Hooks hooks, std::chrono::milliseconds grace)
    : hooks_(std::move(hooks)), grace_(grace), thread_([this] { watch(); }) {}

StopWatch::~StopWatch() {
    if (installed.load() == this) uninstall_stop_signals();
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StopWatch::watch() {
    std::unique_lock lock(mutex_);
    int signal = 0;
    // A signal handler cannot wake a condition variable, so the number is looked at often.
    while (!done_ && (signal = signal_.load(std::memory_order_relaxed)) == 0) wake_.wait_for(lock, POLL);
    if (done_) return;
    lock.unlock();
    if (hooks_.ask_to_close) hooks_.ask_to_close();
    lock.lock();
    if (wake_.wait_for(lock, grace_, [this] { return done_; })) return;
    lock.unlock();
    if (hooks_.overdue) hooks_.overdue(signal);
}

void install_stop_signals(StopWatch& watch) {
    installed.store(&watch);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void uninstall_stop_signals() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    installed.store(nullptr);
}

StopWatch::Hooks game_stop_hooks() {
    return {
        .ask_to_close =
            [] {
                common::log::info(STOP_LOG, "asked to stop: closing the window");
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                // Before the window library is up there is no queue; the grace then ends the run.
                if (SDL_PushEvent(&quit) < 0)
                    common::log::info(STOP_LOG, "no window to close yet: {}", SDL_GetError());
            },
        .overdue =
            [](int signal) {
                common::log::warn(STOP_LOG,
                                  "the game did not stop within {} ms of signal {}: stopping now, without "
                                  "waiting for the frame in hand",
                                  STOP_GRACE.count(), signal);
                // The stop was asked for, so it ends as a stop asked for by
                // the window does: with the player's last changes written,
                // the closing line and status 0.
                if (const auto failed = client::settings::unsaved::write_kept())
                    common::log::warn(STOP_LOG, "{}", *failed);
                std::fputs("[EXIT] event loop terminated\n", stderr);
                std::fflush(stderr);
                std::_Exit(0);
            },
    };
}

}  // namespace client::app::start
