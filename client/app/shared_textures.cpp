#include "client/app/shared_textures.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>

#include "client/scene/textures/cloud_noise.hpp"
#include "client/scene/textures/detail_textures.hpp"
#include "client/scene/textures/shared_textures.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::app {

namespace {

constexpr std::string_view TEXTURES_LOG = "velarkin_client";
// Textures made at once: enough to keep the pool busy through each one's
// serial parts, few enough that the first finish early.
constexpr int TEXTURE_LANES = 4;

}  // namespace

std::vector<TextureItem> items_of(TextureWork work) {
    std::vector<TextureItem> items;
    if (work.clouds) items.push_back({TextureItem::Kind::Clouds, {}, 0.0f});
    if (!work.details) return items;
    for (const auto& [pattern, relief] : client::scene::texture_needs::detail_set())
        items.push_back({TextureItem::Kind::Detail, pattern, relief});
    items.push_back({TextureItem::Kind::Blades, {}, 0.0f});
    items.push_back({TextureItem::Kind::Caustics, {}, 0.0f});
    return items;
}

namespace {

bool is_wanted(const TextureItem& item, const client::scene::texture_needs::Needs& wanted) {
    switch (item.kind) {
        case TextureItem::Kind::Clouds:
            return wanted.clouds;
        case TextureItem::Kind::Blades:
            return wanted.blades;
        case TextureItem::Kind::Caustics:
            return wanted.caustics;
        case TextureItem::Kind::Detail:
            break;
    }
    // The cache tells reliefs apart by their bits.
    return std::any_of(wanted.details.begin(), wanted.details.end(), [&](const auto& key) {
        return key.first == item.pattern &&
               std::bit_cast<std::uint32_t>(key.second) == std::bit_cast<std::uint32_t>(item.relief);
    });
}

void make(const TextureItem& item) {
    switch (item.kind) {
        case TextureItem::Kind::Clouds:
            (void)client::scene::cloud_noise::texture();
            return;
        case TextureItem::Kind::Detail:
            (void)client::scene::detail_textures::for_pattern(item.pattern, item.relief);
            return;
        case TextureItem::Kind::Blades:
            (void)client::scene::detail_textures::blades();
            return;
        case TextureItem::Kind::Caustics:
            (void)client::scene::detail_textures::caustics();
            return;
    }
}

}  // namespace

std::optional<std::size_t> next_item(std::span<const TextureItem> items, const std::vector<bool>& done,
                                     const client::scene::texture_needs::Needs& wanted) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < items.size() && i < done.size(); ++i) {
        if (done[i]) continue;
        if (is_wanted(items[i], wanted)) return i;
        if (!first) first = i;
    }
    return first;
}

void make_textures(TextureWork work, const WantedFirst& wanted) {
    const auto began = std::chrono::steady_clock::now();
    // A few textures at a time, each spread over the pool row by row: every
    // lane takes the next one when it is free, those a waiting track asks
    // for first, so that they are done soonest. Every result goes into its
    // shared holder or the cache, so the order they end in does not matter.
    const std::vector<TextureItem> items = items_of(work);
    std::vector<bool> done(items.size(), false);
    std::mutex taking;
    const auto take = [&]() -> std::optional<std::size_t> {
        const std::lock_guard guard(taking);
        const std::optional<std::size_t> next = next_item(items, done, wanted.get());
        if (next) done[*next] = true;
        return next;
    };
    tbb::parallel_for(0, TEXTURE_LANES, [&](int) {
        while (const std::optional<std::size_t> next = take()) make(items[*next]);
    });
    const auto elapsed = std::chrono::steady_clock::now() - began;
    const float seconds = elapsed.count() < 0 ? 0.0f : std::chrono::duration<float>(elapsed).count();
    common::log::info(TEXTURES_LOG,
                      "shared textures made in {:.2f} s on a worker (clouds {}, detail textures {})", seconds,
                      work.clouds, work.details);
}

SharedTextures::~SharedTextures() {
    if (!worker_) return;
    const std::exception_ptr failure = join(*std::exchange(worker_, std::nullopt));
    if (failure) common::log::error(TEXTURES_LOG, "the shared textures' worker failed as the game ended");
}

void SharedTextures::ensure(bool pretty) {
    if (worker_) return;
    TextureWork work;
    if (pretty) {
        if (clouds_begun_ && details_begun_) return;
        work = {!clouds_begun_, !details_begun_};
    } else {
        if (clouds_begun_) return;
        work = {true, false};
    }
    clouds_begun_ = true;
    if (work.details) details_begun_ = true;
    if (!job_) return;

    auto outcome = std::make_shared<Outcome>();
    try {
        // The worker's share of the outcome is the last thing it lets go.
        std::thread thread([job = job_, work, wanted = wanted_, held = outcome]() mutable {
            common::set_thread_name("shared-textures");
            try {
                job(work, *wanted);
            } catch (...) {
                held->failure = std::current_exception();
            }
            // What the job holds goes before the worker says it has ended.
            job = nullptr;
            wanted.reset();
            held.reset();
        });
        worker_ = Worker{std::move(thread), std::move(outcome)};
    } catch (const std::system_error& error) {
        common::panic(fmt::format("cannot start the shared textures' worker: {}", error.what()));
    }
}

std::exception_ptr SharedTextures::join(Worker worker) {
    try {
        worker.thread.join();
    } catch (const std::system_error& error) {
        common::panic(fmt::format("cannot join the shared textures' worker: {}", error.what()));
    }
    // The join orders the worker's writes before this read.
    return worker.outcome->failure;
}

bool SharedTextures::made(bool pretty) {
    if (worker_ && worker_->outcome.use_count() == 1) {
        // A failure of the worker is the main thread's to raise.
        if (const std::exception_ptr failure = join(*std::exchange(worker_, std::nullopt)))
            std::rethrow_exception(failure);
    }
    ensure(pretty);
    return !worker_;
}

bool SharedTextures::ready_for(const client::scene::texture_needs::Needs& needs, bool pretty) {
    if (made(pretty)) return true;
    wanted_->set(needs);
    namespace dt = client::scene::detail_textures;
    if (needs.clouds && clouds_begun_ && !client::scene::cloud_noise::built()) return false;
    if (!details_begun_) return true;
    const bool details = std::all_of(needs.details.begin(), needs.details.end(),
                                     [](const auto& key) { return dt::made(key.first, key.second); });
    return details && (!needs.blades || dt::blades_made()) && (!needs.caustics || dt::caustics_made());
}

}  // namespace client::app
