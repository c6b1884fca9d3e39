#pragma once
// A menu snapshot built in code: the parts a `MenuEnv` borrows live here, and
// tests change the snapshot's copied fields directly.

#include <string>
#include <vector>

#include "client/content/campaign.hpp"
#include "client/content/progress.hpp"
#include "client/menu/menu.hpp"

namespace client::menu::testing {

struct EnvParts {
    neighbours::AccountStatus account = neighbours::SignedOut{};
    content::Progress progress;
    neighbours::VoteData votes;
    settings::GameSettings settings;
    game::wire::messages::ServerStatus status;

    MenuEnv env() const {
        return MenuEnv{.account = account, .progress = progress, .votes = votes, .settings = settings};
    }

    // Signed in as `name` with the progress loaded.
    MenuEnv signed_in(const std::string& name) {
        account = neighbours::SignedIn{common::ShownText::cut(name)};
        MenuEnv e = env();
        e.progress_loaded = true;
        return e;
    }
};

// The lines of a page's text, the last one included when it is empty.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

inline std::vector<std::string> labels(const std::vector<RootRow>& rows) {
    std::vector<std::string> out;
    for (const RootRow& row : rows) out.push_back(row.label);
    return out;
}

// Seconds of the shared clock at a time of day on a fixed day.
inline constexpr std::int64_t test_day = 20000;
inline constexpr std::int64_t at_time(int hours, int minutes, int seconds = 0) {
    return test_day * 86400 + hours * 3600 + minutes * 60 + seconds;
}

// The day's five tracks: campaign ids, so they show by their names.
inline std::vector<std::string> five_ids() {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < 5; ++i) ids.push_back(content::campaign::maps()[i].id);
    return ids;
}

}  // namespace client::menu::testing
