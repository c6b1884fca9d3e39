#include "client/paint/seams.hpp"

#include <mutex>

namespace client::paint::seams {

namespace fetch_seam {
std::mutex& lock() {
    static std::mutex m;
    return m;
}
Fetcher& installed() {
    static Fetcher f;
    return f;
}
}  // namespace fetch_seam

std::expected<std::vector<std::uint8_t>, std::string> fetch_bytes(std::string_view url) {
    Fetcher f;
    {
        std::lock_guard guard(fetch_seam::lock());
        f = fetch_seam::installed();
    }
    if (!f) return std::unexpected(std::string("the game is offline"));
    return f(url);
}

void set_fetcher(Fetcher fetcher) {
    std::lock_guard guard(fetch_seam::lock());
    fetch_seam::installed() = std::move(fetcher);
}

}  // namespace client::paint::seams
