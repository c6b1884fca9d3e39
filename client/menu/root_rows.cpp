#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/tab_screen/tab_screen.hpp"
#include "game/race/cup.hpp"
#include "server/rooms/slot_info.hpp"

namespace client::menu {

using common::OwnText;
using common::ShownText;

namespace root_rows_detail {

const OwnText campaign_help =
    "Every track in the game, on your own against the clock. Beat a medal time to win that medal, from "
    "bronze "
    "up to the author time. You can also race the ghosts of the best drivers.";

struct RoomText {
    RoomKind kind;
    OwnText label;
    OwnText help;
};

const RoomText room_texts[] = {
    {RoomKind::TimeAttack, "Time attack",
     "Everyone drives the same track together and sees each other's cars. Set your fastest time before the "
     "track changes. It changes every ten minutes."},
    {RoomKind::Cup, "Cup of the day",
     "A knockout race three times a day, at 03:00, 11:00 and 19:00 UTC. Drive in Time attack during the 50 "
     "minutes before it to earn a better starting spot. Each round knocks out the slowest drivers until one "
     "is "
     "left."},
    {RoomKind::Rounds, "Rounds",
     "Quick races where everyone starts together. You score points for where you finish in each race. "
     "Whoever "
     "has the most points when the track changes wins."},
    {RoomKind::Teams, "Teams",
     "Like Rounds, but in two teams. Your points go to your team. The team with the most points when the "
     "track "
     "changes wins."},
    {RoomKind::RankedQueue, "Ranked",
     "As many races as the track fits in its ten minutes, against three drivers of about your skill. Points "
     "for "
     "where you finish decide the winner, and the result moves your rank up or down."},
};

// The campaign name of a track id, or the id itself: the cut of either.
OwnText display_name(const std::string& id) {
    if (const auto index = content::campaign::index_of_id(id))
        return ShownText::cut(content::campaign::maps()[*index].name);
    return ShownText::cut(id);
}

// The title of the track playing now in the circuit of the day.
std::optional<OwnText> track_of_the_moment(const MenuEnv& env) {
    const auto* names = env.todays_tracks();
    if (names == nullptr) return std::nullopt;
    const std::uint64_t slot = (env.clock() % 86400) / 600;
    const std::uint64_t number = server::rooms::circuit_track_number(slot);
    return display_name((*names)[number % 5]);
}

std::optional<std::uint32_t> drivers_in(const MenuEnv& env, RoomKind kind) {
    if (!env.daily || env.daily->status == nullptr) return std::nullopt;
    for (const auto& entry : env.daily->status->drivers) {
        if (static_cast<std::uint8_t>(entry.mode) == static_cast<std::uint8_t>(kind)) return entry.drivers;
    }
    return std::nullopt;
}

OwnText room_value(const MenuEnv& env, RoomKind kind, const std::optional<OwnText>& title) {
    const std::uint64_t s = env.clock();
    const OwnText wait = tab_screen::duration_text(600 - (s % 86400) % 600);
    const auto* status = env.daily ? env.daily->status : nullptr;
    switch (kind) {
        case RoomKind::Cup: {
            const game::race::Cup cup = game::race::Cup::at(s);
            const std::uint64_t t = cup.start_s;
            const OwnText clock = OwnText::format("{:02}:{:02} UTC", (t % 86400) / 3600, (t % 3600) / 60);
            const OwnText start_wait = tab_screen::duration_text(t > s ? t - s : 0);
            auto suffix = [&](const OwnText& word) {
                return status != nullptr ? OwnText::format(", {} {}", status->cup_drivers, word) : OwnText();
            };
            if (cup.state == game::race::Cup::Running) {
                if (title) return OwnText::format("knockout on {}{}", *title, suffix("still in"));
                return OwnText::format("knockout under way{}", suffix("still in"));
            }
            if (cup.state == game::race::Cup::Qualifying) {
                return OwnText::format("starts {} (in {}){}", clock, start_wait, suffix("qualifying"));
            }
            return OwnText::format("starts {} (in {})", clock, start_wait);
        }
        case RoomKind::RankedQueue: {
            OwnText value = status != nullptr
                                ? OwnText::format("{} in queue, {} racing", status->queued, status->in_matches)
                                : OwnText("races against drivers of your skill");
            // The division is the site's word: its cut, wrapped with the row.
            if (env.ranked) value += OwnText::format(", you are {} {}", env.ranked->rank, env.ranked->rating);
            return value;
        }
        default: {
            const auto n = drivers_in(env, kind);
            const OwnText count = n ? OwnText::format("{} driving, ", *n) : OwnText();
            if (title) return OwnText::format("{}{}, next track in {}", count, *title, wait);
            return OwnText::format("{}next track in {}", count, wait);
        }
    }
}

}  // namespace root_rows_detail

RootRow RootRow::make(common::OwnText label, common::OwnText value, common::OwnText help, RootPick pick) {
    return RootRow{std::move(label), std::move(value), std::move(help), pick};
}

const std::vector<std::string>* MenuEnv::todays_tracks() const {
    if (!daily || daily->status == nullptr) return nullptr;
    if (daily->day != clock() / 86400) return nullptr;
    if (daily->status->circuit.size() != 5) return nullptr;
    return &daily->status->circuit;
}

std::optional<UpdateRow> update_row(const neighbours::UpdaterState& state) {
    const OwnText out = "A new version of Velarkin is out.";
    return std::visit(
        [&](const auto& s) -> std::optional<UpdateRow> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, neighbours::UpdateOffered>) {
                // The version is the update service's word.
                return UpdateRow{"Update",
                                 OwnText::format("to {}, {} MB", ShownText::cut(s.version), s.bytes / 1000000), out,
                                 true};
            } else if constexpr (std::is_same_v<S, neighbours::UpdateByStore>) {
                return UpdateRow{"A new version is out", "restart Steam to update",
                                 "A new version is out. Restart Steam to update.", false};
            } else if constexpr (std::is_same_v<S, neighbours::UpdateDownloading>) {
                const double percent = std::round(static_cast<double>(s.done) * 100.0);
                const double held =
                    std::isnan(percent)
                        ? 0.0
                        : std::clamp(percent, 0.0,
                                     static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
                return UpdateRow{"Downloading the update",
                                 OwnText::format("{} percent", static_cast<std::uint32_t>(held)), out, false};
            } else if constexpr (std::is_same_v<S, neighbours::UpdateInstalling>) {
                return UpdateRow{"Installing the update", "",
                                 "Don't close the game while the update installs.", false};
            } else if constexpr (std::is_same_v<S, neighbours::UpdateFailed>) {
                return UpdateRow{"The update failed", "try again",
                                 OwnText::format("The update failed: {}.", ShownText::cut(s.error)), true};
            } else {
                return std::nullopt;
            }
        },
        state);
}

std::vector<RootRow> Menu::root_items(const MenuEnv& env) {
    using namespace root_rows_detail;
    std::vector<RootRow> rows;
    if (env.racing) {
        if (env.resume_restarts) {
            rows.push_back(RootRow::make("Resume", "restarts your run",
                                         "Go back to your race. Your run restarts from the start line.",
                                         pick::Resume{}));
        } else {
            rows.push_back(RootRow::make("Resume", "", "Go back to your race.", pick::Resume{}));
        }
        if (env.team_room) {
            rows.push_back(RootRow::make("Change team", "from the next race",
                                         "Switch to the other team when the next race starts.",
                                         pick::ChangeTeam{}));
        }
        if (env.in_room) {
            rows.push_back(RootRow::make("Leave the room", "",
                                         "Leave this room and go back to the main menu.", pick::LeaveRoom{}));
        }
        if (env.rate_track && env.signed_in() && !env.in_room) {
            rows.push_back(RootRow::make("Rate this track", "", "Thumbs up or down, and how hard it is.",
                                         pick::RateTrack{*env.rate_track}));
        }
    }
    if (env.update)
        rows.push_back(RootRow::make(env.update->label, env.update->value, env.update->help, pick::Update{}));

    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, neighbours::SignedOut>) {
                rows.push_back(RootRow::make("Sign in with Google", "",
                                             "Velarkin is played online. Your progress, settings and replays "
                                             "are saved to your account.",
                                             pick::SignIn{}));
            } else if constexpr (std::is_same_v<A, neighbours::WaitingForBrowser>) {
                if (!a.link.empty()) {
                    rows.push_back(RootRow::make(
                        "Copy the sign-in link", "",
                        "Copy the sign-in link so you can paste it into your browser.", pick::CopyLink{}));
                    rows.push_back(RootRow::make("Open the sign-in page again", "",
                                                 "Open the sign-in page in your browser again.",
                                                 pick::OpenLinkAgain{}));
                }
                rows.push_back(
                    RootRow::make("Cancel signing in", "", "Stop signing in.", pick::CancelSignIn{}));
            } else if constexpr (std::is_same_v<A, neighbours::SignInFailed>) {
                rows.push_back(
                    RootRow::make("Try again", "", "Try connecting to Velarkin again.", pick::TryAgain{}));
            }
        },
        env.account);

    if (env.signed_in() && env.progress_loaded) {
        rows.push_back(RootRow::make("Campaign",
                                     OwnText::format("{} of {} tracks with a medal", env.progress.count().total,
                                                     content::campaign::maps().size()),
                                     campaign_help, pick::Campaign{}));
        if (env.match_running && !env.in_room) {
            rows.push_back(RootRow::make("Rejoin match", "your ranked match is running",
                                         "Your ranked match is still going. Jump back in.",
                                         pick::RejoinMatch{}));
        }
        if (!env.in_room) {
            const auto title = track_of_the_moment(env);
            for (const RoomText& room : room_texts) {
                rows.push_back(RootRow::make(room.label, room_value(env, room.kind, title), room.help,
                                             pick::Room{room.kind}));
            }
        }
    }

    rows.push_back(
        RootRow::make("Settings", "",
                      "Graphics, sound, driving, your car and your profile. They are saved to your account.",
                      pick::Settings{}));
    rows.push_back(RootRow::make(
        "Controls", "", "See and change your keys, gamepad buttons and racing wheel.", pick::Controls{}));
    rows.push_back(RootRow::make("Quit", "", "Quit the game.", pick::Quit{}));
    return rows;
}

}  // namespace client::menu
