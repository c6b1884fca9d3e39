#include "client/settings/saving.hpp"

#include "client/settings/unsaved.hpp"
#include "common/log.hpp"

namespace client::settings {

void SettingsSaving::changed(const GameSettings& settings, common::OwnText& status_line, double now) {
    // A stop that cannot wait for this thread writes them from here.
    unsaved::keep(settings);
    dirty = true;
    status_line = "Saving...";
    save_at = now + SAVE_DELAY_S;
    common::log::debug("velarkin_client::settings", "settings changed: written in {} s unless changed again",
                       SAVE_DELAY_S);
}

Written SettingsSaving::save(GameSettings& settings, common::OwnText& status_line, double now, bool signed_in) {
    dirty = false;
    const std::uint64_t seconds = unsaved::unix_seconds();
    settings.updated_at = seconds;
    const auto saved = settings.save();
    if (saved) {
        unsaved::written();
        if (!signed_in) status_line = "Saved on this computer. Sign in to keep it on your account.";
    } else {
        // Kept marked, so the change is tried again shortly and by the flush
        // at exit instead of being lost.
        common::log::warn("velarkin_client", "{}", saved.error().message);
        dirty = true;
        save_at = now + RETRY_S;
        // The file's error names a path: its cut.
        status_line = common::ShownText::cut(saved.error().message);
    }
    return {settings.account_json(), seconds};
}

}  // namespace client::settings
