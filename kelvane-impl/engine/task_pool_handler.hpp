#pragma once
// The engine's task pool as plug-ins and scripts see it: the shared workers
// on which resources load and the game's own background tasks run. The
// executor adds the channel on which tasks report and the handlers that
// take their results; scripts receive it unchanged.

#include <memory>
#include <utility>

#include "kelvane-core/task/task_pool.hpp"

namespace kelvane_impl::engine {

class TaskPoolHandler {
public:
    explicit TaskPoolHandler(std::shared_ptr<kelvane_core::task::TaskPool> pool) : pool_(std::move(pool)) {}

    const std::shared_ptr<kelvane_core::task::TaskPool>& inner() const { return pool_; }

private:
    std::shared_ptr<kelvane_core::task::TaskPool> pool_;
};

}  // namespace kelvane_impl::engine
