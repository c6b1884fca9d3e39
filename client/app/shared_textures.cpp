#include "client/app/shared_textures.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>

#include "client/scene/textures/cloud_noise.hpp"
#include "client/scene/textures/detail_textures.hpp"
#include "client/scene/textures/shared_textures.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace velarkin_client::app {

namespace {

constexpr std::string_view TEXTURES_LOG = "velarkin_client";

}  // namespace

void make_textures(TextureWork work) {
    const auto began = std::chrono::steady_clock::now();
    if (work.clouds) (void)client::cloud_noise::texture();
    if (work.details) {
        const auto pairs = client::texture_needs::detail_set();
        // Every result goes into the shared cache, so the order they end in
        // does not matter.
        tbb::parallel_for(std::size_t{0}, pairs.size(), [&](std::size_t i) {
            (void)client::detail_textures::for_pattern(pairs[i].first, pairs[i].second);
        });
        (void)client::detail_textures::blades();
        (void)client::detail_textures::caustics();
    }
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
        std::thread thread([job = job_, work, held = outcome]() mutable {
            common::set_thread_name("shared-textures");
            try {
                job(work);
            } catch (...) {
                held->failure = std::current_exception();
            }
            // What the job holds goes before the worker says it has ended.
            job = nullptr;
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

bool SharedTextures::ready_for(const client::texture_needs::Needs& needs, bool pretty) {
    if (made(pretty)) return true;
    namespace dt = client::detail_textures;
    if (needs.clouds && clouds_begun_ && !client::cloud_noise::built()) return false;
    if (!details_begun_) return true;
    const bool details = std::all_of(needs.details.begin(), needs.details.end(),
                                     [](const auto& key) { return dt::made(key.first, key.second); });
    return details && (!needs.blades || dt::blades_made()) && (!needs.caustics || dt::caustics_made());
}

}  // namespace velarkin_client::app
