#include "client/content/cups.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "client/content/campaign.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::content::campaign {

namespace {

constexpr std::string_view cups_log = "velarkin_client::campaign";

std::string lower_name(std::string_view name) {
    auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

double score_of(const LikesMap& likes, const CampaignMap& map) {
    const auto found = likes.find(map.id);
    return found == likes.end() ? 0.0 : like_score(found->second);
}

struct CupSlot {
    std::shared_mutex lock;
    std::shared_ptr<const CupList> cups;
};

CupSlot& cup_slot() {
    static CupSlot slot{{}, std::make_shared<const CupList>(ranked_cups({}))};
    return slot;
}

}  // namespace

double like_score(Likes likes) {
    // The sum of two 32-bit counts always fits in 64 bits.
    const std::uint64_t votes = std::uint64_t{likes.up} + likes.down;
    if (votes == 0) return 0.0;
    const double n = static_cast<double>(votes);
    const double p = static_cast<double>(likes.up) / n;
    constexpr double z = 1.96;
    const double z2 = z * z;
    const double t1 = ((1.0 - p) * p) / n;
    const double t2 = z2 / ((4.0 * n) * n);
    const double s = std::sqrt(t2 + t1);
    const double numerator = (p + z2 / (n + n)) + (-1.96 * s);
    const double denominator = 1.0 + z2 / n;
    const double score = numerator / denominator;
    if (!(score >= 0.0)) return 0.0;
    return score;
}

CupList ranked_cups(const LikesMap& likes) {
    const auto& all = maps();
    CupList cups;
    for (std::uint32_t tier = 0; tier < std::size(tier_names); ++tier) {
        struct Entry {
            std::uint32_t track;
            double score;
            std::string lowered;
        };
        std::vector<Entry> entries;
        for (std::uint32_t i = 0; i < all.size(); ++i) {
            if (all[i].difficulty != tier_names[tier]) continue;
            entries.push_back({i, score_of(likes, all[i]), lower_name(all[i].name)});
        }
        if (entries.empty()) continue;
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            const auto by_score = std::strong_order(b.score, a.score);
            if (by_score != 0) return by_score < 0;
            return a.lowered < b.lowered;
        });
        Cup cup{{}, tier};
        for (const Entry& entry : entries) cup.tracks.push_back(entry.track);
        cups.push_back(std::move(cup));
    }
    return cups;
}

std::shared_ptr<const CupList> cups_now() {
    CupSlot& slot = cup_slot();
    std::shared_lock read(slot.lock);
    return slot.cups;
}

bool rank_cups(const LikesMap& likes) {
    auto ranked = std::make_shared<const CupList>(ranked_cups(likes));
    CupSlot& slot = cup_slot();
    std::unique_lock write(slot.lock);
    if (*slot.cups == *ranked) return false;
    slot.cups = std::move(ranked);
    common::log::info(cups_log, "the cups are ranked by the drivers' likes again");
    return true;
}

std::pair<std::size_t, std::size_t> cup_of(std::uint32_t track) {
    const auto cups = cups_now();
    for (std::size_t c = 0; c < cups->size(); ++c) {
        const auto& tracks = (*cups)[c].tracks;
        const auto at = std::find(tracks.begin(), tracks.end(), track);
        if (at != tracks.end()) return {c, static_cast<std::size_t>(at - tracks.begin())};
    }
    common::panic(fmt::format("campaign track {} is in no cup", track));
}

std::optional<std::uint32_t> next_in_cup(std::uint32_t track) {
    const auto [cup, place] = cup_of(track);
    const auto cups = cups_now();
    const auto& tracks = (*cups)[cup].tracks;
    if (place + 1 >= tracks.size()) return std::nullopt;
    return tracks[place + 1];
}

std::vector<std::uint32_t> search(std::string_view text) {
    return search(*cups_now(), text);
}

std::vector<std::uint32_t> search(const CupList& cups, std::string_view text) {
    const std::string wanted = map_names::key(text);
    const auto& all = maps();
    std::vector<std::uint32_t> found;
    for (const Cup& cup : cups) {
        for (const std::uint32_t track : cup.tracks) {
            if (track < all.size() && map_names::key(all[track].name).find(wanted) != std::string::npos) {
                found.push_back(track);
            }
        }
    }
    return found;
}

}  // namespace client::content::campaign
