#pragma once
// A job for the shared textures' workers that makes nothing: it notes what
// each worker was asked to make and on which thread, and holds that worker
// until the test lets it go.
//
//   HeldTextureWork held;
//   SharedTextures textures(held.job());
//   textures.ensure(false);
//   ASSERT_TRUE(held.begun(1));  // the worker runs, held
//   held.release();              // and may end

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "client/app/shared_textures.hpp"

namespace client::testing {

class HeldTextureWork {
public:
    struct Asked {
        app::TextureWork work;
        std::thread::id thread;
    };

    app::SharedTextures::Job job() {
        return [this](app::TextureWork work, const app::WantedFirst&) {
            std::unique_lock lock(mutex_);
            asked_.push_back({work, std::this_thread::get_id()});
            changed_.notify_all();
            // Bounded, so that a test that forgets to let it go fails
            // instead of hanging in the join.
            changed_.wait_for(lock, std::chrono::seconds(60), [&] { return released_ >= asked_.size(); });
        };
    }
    // Lets the next held worker end.
    void release() {
        const std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Lets every worker, held or still to come, end.
    void release_all() {
        const std::lock_guard lock(mutex_);
        released_ = static_cast<std::size_t>(-1);
        changed_.notify_all();
    }
    std::vector<Asked> asked() {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    std::vector<app::TextureWork> works() {
        std::vector<app::TextureWork> out;
        for (const Asked& a : asked()) out.push_back(a.work);
        return out;
    }
    // Waits until `count` workers have begun; false after ten quiet seconds.
    bool begun(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return asked_.size() >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Asked> asked_;
    std::size_t released_ = 0;
};

}  // namespace client::testing
