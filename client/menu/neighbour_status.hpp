#pragma once
// What the menus read of the account layer, the self-updater, the vote data
// and the decal editing, in the menus' own words: each is the least record
// the menus read, and each owner turns its state into it (the account's
// status in input/menu/actions, the updater's in account/updater/status,
// the website's votes in net/votes).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "client/content/cups.hpp"
#include "common/shown_text.hpp"
#include "game/wire/likes/vote.hpp"

namespace client::menu::neighbours {

// The account's state as the menus show it: the website's words in their
// shown copies (the link the player copies or opens is the account's own).
struct SigningIn {};
struct SignedOut {};
struct WaitingForBrowser {
    common::ShownText link;  // empty until the website answered
};
struct SignedIn {
    common::ShownText name;
};
struct SignInFailed {
    common::ShownText error;
};
using AccountStatus = std::variant<SigningIn, SignedOut, WaitingForBrowser, SignedIn, SignInFailed>;

// The self-updater's state as the menus word it.
struct UpdaterIdle {};
struct UpdaterChecking {};
struct UpdaterUpToDate {};
struct UpdateOffered {
    std::string version;
    std::uint64_t bytes = 0;
};
struct UpdateByStore {};
struct UpdateDownloading {
    float done = 0.0F;  // 0 to 1
};
struct UpdateInstalling {};
struct UpdateFailed {
    std::string error;
};
using UpdaterState = std::variant<UpdaterIdle, UpdaterChecking, UpdaterUpToDate, UpdateOffered, UpdateByStore,
                                  UpdateDownloading, UpdateInstalling, UpdateFailed>;

// The drivers' votes on the campaign tracks, by track id.
struct VoteData {
    // The drivers' likes and dislikes of each track; none for a track nobody rated.
    content::campaign::LikesMap likes;
    // Of every difficulty vote on a track, the count per tier 0 to 4.
    std::map<std::string, std::array<std::uint32_t, 5>, std::less<>> tier_votes;
    // The player's own votes, once loaded.
    std::optional<std::map<std::string, game::wire::likes::Vote, std::less<>>> my_thumbs;
    std::map<std::string, std::uint32_t, std::less<>> my_tiers;

    std::optional<std::uint32_t> my_tier(std::string_view id) const {
        const auto it = my_tiers.find(id);
        if (it == my_tiers.end()) return std::nullopt;
        return it->second;
    }
    // The median tier of the track's difficulty votes when there are at least
    // ten, else the fallback.
    std::uint32_t tier(std::string_view id, std::uint32_t fallback) const {
        const auto it = tier_votes.find(id);
        if (it == tier_votes.end()) return fallback;
        std::uint64_t total = 0;
        for (const auto n : it->second) total += n;
        if (total < 10) return fallback;
        const std::uint64_t middle = (total - 1) / 2;
        std::uint64_t seen = 0;
        for (std::uint32_t t = 0; t < 5; ++t) {
            seen += it->second[t];
            if (seen > middle) return t;
        }
        return fallback;
    }
};

// A change to the car's decal list.
struct DecalEdit {
    enum class Kind : std::uint8_t { Add, Copy, Delete, Earlier, Later };
    Kind kind = Kind::Add;
    std::uint16_t decal = 0;  // not read for Add

    bool operator==(const DecalEdit&) const = default;
};

}  // namespace client::menu::neighbours
