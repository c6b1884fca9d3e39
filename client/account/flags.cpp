#include "client/account/flags.hpp"

#include <algorithm>
#include <cctype>

namespace client::account {

const std::array<std::string_view, 143> COUNTRY_CODES = {
    "AF", "AX", "AL", "DZ", "AD", "AO", "AR", "AM", "AW", "AU", "AT", "AZ", "BS", "BH", "BD", "BY",
    "BE", "BZ", "BO", "BA", "BW", "BR", "BG", "KH", "CM", "CA", "CL", "CN", "CO", "CR", "HR", "CU",
    "CW", "CY", "CZ", "CD", "DK", "DO", "EC", "EG", "SV", "EE", "ET", "FI", "FR", "PF", "GE", "DE",
    "GH", "GR", "GU", "GT", "HK", "HU", "IS", "IN", "ID", "IR", "IQ", "IE", "IL", "IT", "CI", "JM",
    "JP", "JO", "KZ", "KE", "KW", "KG", "LV", "LB", "LI", "LT", "LU", "MO", "MY", "MX", "MD", "MC",
    "MN", "ME", "MA", "MZ", "MM", "NA", "NP", "NL", "NZ", "NG", "KP", "MK", "NO", "OM", "PK", "PS",
    "PA", "PY", "PE", "PH", "PL", "PT", "PR", "QA", "RO", "RU", "RW", "SM", "SA", "SN", "RS", "SG",
    "SK", "SI", "SO", "ZA", "KR", "ES", "LK", "SD", "SR", "SE", "CH", "SY", "TW", "TJ", "TZ", "TH",
    "TN", "TR", "TM", "UA", "AE", "GB", "US", "UY", "UZ", "VE", "VN", "VI", "YE", "ZM", "ZW",
};

void DriverFlags::learn(std::string_view driver, std::string_view flag) {
    while (!flag.empty() && std::isspace(static_cast<unsigned char>(flag.front()))) flag.remove_prefix(1);
    while (!flag.empty() && std::isspace(static_cast<unsigned char>(flag.back()))) flag.remove_suffix(1);
    std::string code(flag);
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (driver.size() > MOST_NAME_BYTES) return;
    const std::string name(driver);
    auto found = codes_.find(name);
    if (std::find(COUNTRY_CODES.begin(), COUNTRY_CODES.end(), code) == COUNTRY_CODES.end()) {
        if (found != codes_.end()) forget(found);
        return;
    }
    if (found != codes_.end()) {
        found->second.code = std::move(code);
        learnt_.splice(learnt_.end(), learnt_, found->second.learnt);
        return;
    }
    learnt_.push_back(name);
    codes_.emplace(name, Entry{std::move(code), std::prev(learnt_.end())});
    // Past the bound the name learnt longest ago goes, unless it is the
    // signed-in driver's, whose flag the game always shows.
    for (auto oldest = learnt_.begin(); codes_.size() > MOST_DRIVERS && oldest != learnt_.end();) {
        const auto next = std::next(oldest);
        if (*oldest != kept_) forget(codes_.find(*oldest));
        oldest = next;
    }
}

void DriverFlags::forget(std::unordered_map<std::string, Entry>::iterator entry) {
    learnt_.erase(entry->second.learnt);
    codes_.erase(entry);
}

std::string DriverFlags::of(std::string_view driver) const {
    const auto it = codes_.find(std::string(driver));
    return it == codes_.end() ? std::string() : it->second.code;
}

std::size_t Ratings::tier(std::string_view track, std::size_t fallback) const {
    const auto it = tier_counts.find(track);
    if (it == tier_counts.end()) return fallback;
    return game::race::tier_votes::voted_tier(it->second, fallback);
}

std::optional<std::size_t> Ratings::my_tier(std::string_view track) const {
    const auto it = my_tiers.find(track);
    if (it == my_tiers.end()) return std::nullopt;
    return it->second;
}

}  // namespace client::account
