#pragma once
// The campaign's pages: the cup list with the player's medal counts, the
// search results while the player types a track's name, and one cup's tracks
// with their times, medals, world records and likes. Each is a pure function
// of the campaign it is handed, the menu's cursors and the snapshot; it
// writes only the scroll field of the list it shows.
//
//   const auto cups = content::campaign::cups_now();
//   Page page = cup_page(menu, env, {content::campaign::maps(), *cups});

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/content/progress.hpp"
#include "client/menu/look.hpp"
#include "client/menu/menu.hpp"

namespace client::menu {

// The campaign as the pages read it: every track, and the cup list taken
// once for the build (a re-ranking may publish a newer one meanwhile).
struct CampaignView {
    std::span<const content::CampaignMap> maps;
    const content::campaign::CupList& cups;
};

// "AUTHOR", "GOLD", "SILVER", "BRONZE", or empty for no medal.
common::OwnText medal_word(content::Medal medal);

// The share of drivers who liked the track, in whole percent with halves
// rounded up; none while nobody voted.
std::optional<std::uint32_t> liked_percent(const neighbours::VoteData& votes, std::string_view id);

// A driver's name from the services as a grid cell: cleaned, cut to `cut`
// characters and badged with the flag the snapshot knows for the driver.
common::OwnText badged_name(const MenuEnv& env, std::string_view name, std::size_t cut);

// The text in upper case (ASCII letters; the catalogue's names and tiers are
// ASCII), as the cup and track pages' titles.
std::string upper(std::string_view text);

// The Campaign screen with an empty search: one row per cup.
Page campaign_page(Menu& menu, const MenuEnv& env, const CampaignView& campaign);

// The Campaign screen while `menu.search` is not empty; `results` are the
// matching tracks in order (`Menu::search_results`).
Page search_page(Menu& menu, const MenuEnv& env, const CampaignView& campaign,
                 std::span<const std::uint32_t> results);

// The Cup screen: the tracks of the cup under `campaign_cursor`.
Page cup_page(Menu& menu, const MenuEnv& env, const CampaignView& campaign);

}  // namespace client::menu
