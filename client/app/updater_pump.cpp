#include "client/app/updater_pump.hpp"

#include <variant>

#include "client/app/game.hpp"
#include "common/log.hpp"

namespace client::app {

namespace {

constexpr std::string_view LOG = "velarkin_client::updater";

namespace status = account::updater::status;
namespace msg = account::updater::desktop::msg;

void checked(Updater& updater, const msg::Checked& report, bool store) {
    if (!report.manifest) {
        common::log::info(LOG, "this is the published build ({})", updater.build_id);
        updater.status = status::UpToDate{};
        return;
    }
    const account::updater::Manifest& release = *report.manifest;
    common::log::info(LOG, "a newer build is published: {} (hash {}), this game is {}", release.version,
                      release.hash, updater.build_id);
    if (store) {
        common::log::info(LOG, "this is a Steam build, so Steam installs the new one");
        updater.status = status::SteamOwned{release};
        return;
    }
    updater.offer = release;
    updater.status = status::Offered{release};
}

}  // namespace

std::optional<std::filesystem::path> take_updater_reports(Updater& updater, bool store) {
    if (!updater.receiver) return std::nullopt;
    while (auto report = updater.receiver->try_recv()) {
        if (auto* c = std::get_if<msg::Checked>(&*report)) {
            checked(updater, *c, store);
        } else if (auto* p = std::get_if<msg::Progress>(&*report)) {
            updater.status = status::Downloading{p->share};
        } else if (std::holds_alternative<msg::Downloaded>(*report)) {
            updater.status = status::Installing{};
        } else if (auto* i = std::get_if<msg::Installed>(&*report)) {
            return i->root;
        } else if (auto* f = std::get_if<msg::Failed>(&*report)) {
            common::log::warn(LOG, "the update failed: {}", f->text);
            updater.status = status::Failed{f->text};
        }
    }
    return std::nullopt;
}

bool may_install_update(const Game& game) {
    if (game.state != GameState::MainMenu) return false;
    if (game.session && !game.session->backdrop) return false;
    return game.account_records.account.runs.empty();
}

void install_when_idle(Updater& updater, bool may_install) {
    if (!may_install || !std::holds_alternative<status::Offered>(updater.status)) return;
    common::log::info(LOG, "a newer build is published: installing it");
    updater.take_row();
}

}  // namespace client::app
