#include "client/net/settings_sync.hpp"

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "client/account/account.hpp"
#include "client/net/car_style_share.hpp"
#include "client/settings/graphics_tier.hpp"
#include "client/settings/pref.hpp"
#include "client/settings/settings_json.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/wire/style/car_style_json.hpp"

namespace client::net {

using client::settings::GameSettings;

namespace settings_sync_detail {

constexpr std::string_view LOG = "velarkin_client::settings";

// What belongs to this computer and is never taken from the account.
constexpr std::array<std::string_view, 8> MACHINE_KEYS{"vsync",         "fps_cap",      "resolution",
                                                       "borderless",    "player_name",  "graphics_gpu",
                                                       "graphics_card", "graphics_tier"};

bool machine_key(std::string_view key) {
    return std::find(MACHINE_KEYS.begin(), MACHINE_KEYS.end(), key) != MACHINE_KEYS.end();
}

std::optional<nlohmann::json> parsed(std::string_view document) {
    nlohmann::json value = nlohmann::json::parse(document, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// The local settings with the account's document merged in, or why the
// document does not apply.
common::Result<GameSettings> merged(const GameSettings& local, std::string_view document) {
    nlohmann::json object = client::settings::to_json_value(local);
    if (!object.is_object()) common::panic("settings serialize to an object");
    nlohmann::json account;
    try {
        account = nlohmann::json::parse(document);
    } catch (const nlohmann::json::parse_error& e) {
        return common::fail(fmt::format("they do not parse: {}", e.what()));
    }
    if (!account.is_object()) return common::fail("they are not a settings document");
    for (const auto& [key, value] : account.items())
        if (!machine_key(key)) object[key] = value;
    // A copy from before automatic graphics existed chose its graphics by hand.
    if (!account.contains("graphics_auto")) object["graphics_auto"] = false;
    auto read = GameSettings::from_json(object.dump());
    if (!read) return common::fail(fmt::format("they do not make settings: {}", read.error().message));
    if (read->graphics_auto) {
        if (const auto tier = client::settings::machine_tier(read->graphics_tier))
            client::settings::apply_tier_preset(*read, *tier);
    }
    return read;
}

}  // namespace settings_sync_detail

AccountSettings take_account_settings(GameSettings& settings, client::account::Account& account,
                                      std::string_view document, std::int64_t updated_at) {
    using namespace settings_sync_detail;
    if (updated_at == 0) return AccountSettings::save_ours;
    const std::uint64_t local = settings.updated_at;
    if (updated_at < 0 || static_cast<std::uint64_t>(updated_at) < local) {
        common::log::info(LOG, "this computer's settings are newer than the account's, sending them");
        account.save_settings(settings.account_json(), static_cast<std::int64_t>(local));
        return AccountSettings::ours_sent;
    }
    auto next = merged(settings, document);
    if (!next) {
        common::log::error(LOG, "the settings saved on the account do not apply: {}", next.error().message);
        return AccountSettings::not_merged;
    }
    settings = std::move(*next);
    if (auto saved = settings.save(); !saved) common::log::warn(LOG, "{}", saved.error().message);
    return AccountSettings::taken;
}

bool account_has_look(std::string_view document, const GameSettings& settings) {
    using namespace settings_sync_detail;
    const std::optional<nlohmann::json> account = parsed(document);
    if (!account || !account->is_object() || !account->contains("car_style")) return false;
    return (*account)["car_style"] == game::wire::style::car_style_to_json(settings.car_style());
}

void settings_saved(common::OwnText& status_line) {
    status_line = "Saved to your account.";
}

void settings_not_saved(common::OwnText& status_line, std::string_view why) {
    common::log::warn(settings_sync_detail::LOG, "the settings did not reach the account: {}", why);
    status_line =
        "Couldn't save to your account right now. Your settings are kept on this computer and saved with "
        "your "
        "next change.";
}

void save_settings(SettingsRecords r, double now) {
    const client::settings::Written written =
        r.saving.save(r.settings, r.status_line, now, r.account.token.has_value());
    r.account.save_settings(written.account_document, static_cast<std::int64_t>(written.seconds));
    share_car_style(r.room, r.link, r.settings.car_style());
}

void flush_settings(SettingsRecords r, double now) {
    if (r.saving.dirty) save_settings(r, now);
}

void settings_taken(SettingsRecords r, std::string_view document, double now) {
    share_car_style(r.room, r.link, r.settings.car_style());
    common::log::info(settings_sync_detail::LOG, "settings from the account applied");
    if (account_has_look(document, r.settings)) return;
    common::log::info(settings_sync_detail::LOG,
                      "the account's settings carry no car look, or an old one: sending it");
    save_settings(r, now);
}

}  // namespace client::net
