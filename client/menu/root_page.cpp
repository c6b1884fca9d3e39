#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/menu/campaign_pages.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/settings_pages.hpp"
#include "client/menu/text.hpp"
#include "client/menu/track_pages.hpp"

namespace client::menu {

using common::OwnText;
using common::ShownText;

namespace root_page_detail {

enum class Group : std::uint8_t { Paused, Update, SignIn, Solo, Online, Game };

Group group_of(const RootPick& pick) {
    switch (pick.index()) {
        case 0:
        case 1:
        case 11:
        case 12:
            return Group::Paused;
        case 2:
            return Group::Update;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            return Group::SignIn;
        case 8:
            return Group::Solo;
        case 9:
        case 10:
            return Group::Online;
        default:
            return Group::Game;
    }
}

OwnText heading_of(Group group) {
    static const std::array<OwnText, 6> names{"PAUSED", "UPDATE", "SIGN IN", "SOLO", "ONLINE", "GAME"};
    return names[static_cast<std::size_t>(group)];
}

bool online(const RootPick& pick) {
    return std::holds_alternative<pick::Room>(pick) || std::holds_alternative<pick::RejoinMatch>(pick);
}

// The Ranked row's value holds the site's division: it goes on under itself
// within the help's width, so no division widens the page and shrinks its
// letters. Every other row's value goes on past the page's width.
std::size_t columns_of(const RootPick& pick, const MenuEnv& env) {
    const auto* room = std::get_if<pick::Room>(&pick);
    if (room == nullptr || room->kind != RoomKind::RankedQueue) return PAGE_CHARS;
    return std::min(HELP_COLUMNS, env.line_width());
}

OwnText todays_text(const MenuEnv& env) {
    const auto* names = env.todays_tracks();
    if (names == nullptr) return "Today's tracks: unknown (the server is not answering)";
    OwnText text = "Today's tracks: ";
    for (std::size_t i = 0; i < names->size(); ++i) {
        if (i > 0) text += ", ";
        // A title from the track's files, or the id the server sent: their cut.
        const auto index = content::campaign::index_of_id((*names)[i]);
        text += ShownText::cut(index ? content::campaign::maps()[*index].name : (*names)[i]);
    }
    return text;
}

void account_block(Page& page, const MenuEnv& env) {
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, neighbours::SigningIn>) {
                page.plain("Signing in");
            } else if constexpr (std::is_same_v<A, neighbours::SignedOut>) {
                page.plain("Velarkin is played online. Sign in with your Google account to race.");
            } else if constexpr (std::is_same_v<A, neighbours::WaitingForBrowser>) {
                if (a.link.empty()) {
                    page.plain("Opening the sign-in page in your browser");
                } else {
                    page.plain("Finish signing in in your browser. If it did not open, go to");
                    page.wrapped(a.link);
                }
            } else if constexpr (std::is_same_v<A, neighbours::SignedIn>) {
                page.heading("YOUR STATS");
                page.field("Driver", a.name);
                if (!env.progress_loaded) {
                    page.plain("  Loading your campaign progress");
                    return;
                }
                if (env.stats && env.stats->rank > 0) {
                    const auto& s = *env.stats;
                    const OwnText records = s.records == 0   ? OwnText()
                                            : s.records == 1 ? OwnText("   1 world record")
                                                             : OwnText::format("   {} world records", s.records);
                    page.field("World rank",
                               OwnText::format("#{} of {}   {} points{}", s.rank, s.of, s.points, records));
                }
                const content::MedalTally tally = env.progress.count();
                page.field("Medals", OwnText::format("author {}  gold {}  silver {}  bronze {}", tally.author,
                                                 tally.gold, tally.silver, tally.bronze));
            } else {
                page.wrapped(OwnText::format("Cannot sign in: {}", a.error));
            }
        },
        env.account);
}

}  // namespace root_page_detail

Page Menu::root_page(const MenuEnv& env) const {
    using namespace root_page_detail;
    Page page;
    account_block(page, env);
    const std::vector<RootRow> rows = root_items(env);
    const std::size_t k = root_cursor < rows.size() ? root_cursor : 0;
    std::size_t widest = 0;
    for (const RootRow& row : rows) widest = std::max(widest, char_count(row.label));
    const std::size_t w = widest + 3 >= 18 ? widest + 3 : 17;

    std::optional<Group> last;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RootRow& row = rows[i];
        const Group group = group_of(row.pick);
        if (!last || *last != group) page.heading(heading_of(group));
        last = group;
        page.row(i == k, row.label, w, row.value, columns_of(row.pick, env));
        const bool next_online = i + 1 < rows.size() && online(rows[i + 1].pick);
        if (online(row.pick) && !next_online) {
            page.open_blank();
            // Under the values, and no wider than the card holds at the
            // smallest letters.
            const OwnText indent = OwnText::spaces(w + 2);
            const std::size_t width =
                std::min(84 - w, env.line_width() > w + 2 + 20 ? env.line_width() - w - 2 : 20);
            for (const OwnText& line : common::own_wrap(todays_text(env), width)) page.note(indent + line);
        }
    }

    std::vector<OwnText> helps;
    helps.reserve(rows.size());
    for (const RootRow& row : rows) helps.push_back(row.help);
    help_area(page, helps, message ? *message : rows[k].help);

    OwnText hints = env.gamepad ? OwnText("D-pad or stick move, A select") : OwnText("Up/Down move, Enter select");
    if (env.racing)
        hints += env.gamepad ? OwnText(", B or Start resumes the race") : OwnText(", Escape resumes the race");
    return std::move(page).hints(hints);
}

Page Menu::built_page(const MenuEnv& env) {
    switch (screen) {
        case Screen::Root:
            return root_page(env);
        case Screen::Campaign: {
            const auto cups = content::campaign::cups_now();
            const CampaignView view{content::campaign::maps(), *cups};
            if (search.empty()) return campaign_page(*this, env, view);
            return search_page(*this, env, view, content::campaign::search(*cups, search));
        }
        case Screen::Cup: {
            const auto cups = content::campaign::cups_now();
            return cup_page(*this, env, {content::campaign::maps(), *cups});
        }
        case Screen::Track:
            return track_page(*this, env, content::campaign::maps()[selected_campaign()],
                              env.signed_in() ? tier_pick_for(env) : 0);
        case Screen::Ghosts:
            return ghosts_page(*this, env, content::campaign::maps()[selected_campaign()]);
        case Screen::Settings:
            return settings_page(*this, env);
        case Screen::WheelSetup:
            return wheel_setup_page(*this, env);
        case Screen::Controls:
            return controls_page(*this, env);
        default:
            return group_page(*this, env);
    }
}

MenuLook Menu::look(const MenuEnv& env) {
    return look_of(page(env), env.notice, env.line_columns);
}

std::string Menu::render(const MenuEnv& env) {
    return look(env).text.text();
}

}  // namespace client::menu
