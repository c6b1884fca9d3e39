#include "client/settings/unsaved.hpp"

#include <chrono>
#include <mutex>

namespace client::settings::unsaved {

namespace {

struct Kept {
    std::mutex lock;
    std::optional<GameSettings> settings;
};

Kept& kept() {
    static Kept one;
    return one;
}

}  // namespace

std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

void keep(const GameSettings& settings) {
    Kept& k = kept();
    std::lock_guard guard(k.lock);
    k.settings = settings;
}

void written() {
    Kept& k = kept();
    std::lock_guard guard(k.lock);
    k.settings.reset();
}

std::optional<std::string> write_kept() {
    Kept& k = kept();
    std::lock_guard guard(k.lock);
    if (!k.settings) return std::nullopt;
    GameSettings settings = *std::exchange(k.settings, std::nullopt);
    settings.updated_at = unix_seconds();
    if (auto saved = settings.save(); !saved) return saved.error().message;
    return std::nullopt;
}

}  // namespace client::settings::unsaved
