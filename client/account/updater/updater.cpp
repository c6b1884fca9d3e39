#include "client/account/updater/updater.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "client/account/updater/check.hpp"
#include "client/account/updater/download.hpp"
#include "client/account/updater/relaunch.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/wire/version.hpp"

namespace client::account::updater {

namespace updater_detail {
constexpr std::string_view LOG = "velarkin_client::updater";
}

bool store_build() {
    std::error_code error;
    return std::filesystem::is_directory("bundled", error);
}

Updater Updater::make(std::string site_base) {
    Updater u;
    u.site_base = std::move(site_base);
    u.build_id = std::string(game::wire::build_id());
    u.build_time = VELARKIN_BUILD_TIME;
    return u;
}

void Updater::start_check() {
    if (!std::holds_alternative<status::Idle>(status)) return;
    // Every published build is newer than a build from plain sources, and
    // would install itself over a developer's own.
    if (build_time == 0) {
        common::log::info(updater_detail::LOG, "a source build looks for no newer one");
        return;
    }
    status = status::Checking{};
    std::string address = site_base + std::string(MANIFEST_PATH);
    auto [sender, listener] = kelvane_core::sync::unbounded_channel<desktop::Msg>();
    receiver = std::move(listener);
    try {
        std::thread([sender = std::move(sender), address = std::move(address), id = build_id,
                     time = build_time] {
            common::set_thread_name("update-check");
            (void)sender.send(desktop::check(address, id, time));
        }).detach();
    } catch (const std::system_error& e) {
        common::panic(fmt::format("spawn the update check: {}", e.what()));
    }
}

void Updater::take_row() {
    if (std::holds_alternative<status::Offered>(status)) {
        start_install();
    } else if (std::holds_alternative<status::Failed>(status)) {
        receiver.reset();
        if (!offer) {
            status = status::Idle{};
            start_check();
        } else {
            status = status::Offered{*offer};
            start_install();
        }
    }
}

void Updater::start_install() {
    if (store_build()) common::panic("a Steam build was about to update itself: Steam owns its install");
    if (!offer) return;
    if (std::holds_alternative<status::Downloading>(status) ||
        std::holds_alternative<status::Installing>(status))
        return;
    status = status::Downloading{0.0f};
    auto [sender, listener] = kelvane_core::sync::unbounded_channel<desktop::Msg>();
    receiver = std::move(listener);
    try {
        std::thread([sender = std::move(sender), site = site_base, offered = *offer, chosen = root] {
            common::set_thread_name("update-install");
            auto where =
                chosen ? std::expected<std::filesystem::path, std::string>(*chosen) : desktop::install_root();
            if (!where) {
                (void)sender.send(desktop::msg::Failed{where.error()});
                return;
            }
            auto installed = desktop::download_and_install(site, offered, sender, *where);
            if (!installed) {
                (void)sender.send(desktop::msg::Failed{installed.error()});
                return;
            }
            (void)sender.send(desktop::msg::Installed{*where});
        }).detach();
    } catch (const std::system_error& e) {
        common::panic(fmt::format("spawn the update install: {}", e.what()));
    }
}

std::vector<desktop::Msg> Updater::take_waiting() {
    std::vector<desktop::Msg> waiting;
    if (!receiver) return waiting;
    while (auto m = receiver->try_recv()) waiting.push_back(std::move(*m));
    return waiting;
}

void Updater::restart(const std::filesystem::path& install, const std::function<void()>& flush) {
    if (flush) flush();
    std::string why = desktop::relaunch(install);
    common::log::warn(updater_detail::LOG, "the update failed: {}", why);
    status = status::Failed{std::move(why)};
}

namespace updater_detail {

void checked(Updater& updater, const desktop::msg::Checked& report, bool store) {
    if (!report.manifest) {
        common::log::info(LOG, "this is the published build ({})", updater.build_id);
        updater.status = status::UpToDate{};
        return;
    }
    const Manifest& release = *report.manifest;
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

}  // namespace updater_detail

std::optional<std::filesystem::path> Updater::take_reports(bool store) {
    namespace msg = desktop::msg;
    if (!receiver) return std::nullopt;
    while (auto report = receiver->try_recv()) {
        if (auto* c = std::get_if<msg::Checked>(&*report)) {
            updater_detail::checked(*this, *c, store);
        } else if (auto* p = std::get_if<msg::Progress>(&*report)) {
            status = status::Downloading{p->share};
        } else if (std::holds_alternative<msg::Downloaded>(*report)) {
            status = status::Installing{};
        } else if (auto* i = std::get_if<msg::Installed>(&*report)) {
            return i->root;
        } else if (auto* f = std::get_if<msg::Failed>(&*report)) {
            common::log::warn(updater_detail::LOG, "the update failed: {}", f->text);
            status = status::Failed{f->text};
        }
    }
    return std::nullopt;
}

void Updater::install_when_idle(bool may_install) {
    if (!may_install || !std::holds_alternative<status::Offered>(status)) return;
    common::log::info(updater_detail::LOG, "a newer build is published: installing it");
    take_row();
}

std::optional<std::filesystem::path> Updater::pump(bool may_install) {
    const bool store = receiver && store_build();
    std::optional<std::filesystem::path> installed = take_reports(store);
    if (!installed) install_when_idle(may_install);
    return installed;
}

}  // namespace client::account::updater
