#include "kelvane-impl/engine/task_pool_handler.hpp"

namespace kelvane_impl::engine {

TaskPoolHandler::TaskPoolHandler(std::shared_ptr<kelvane_core::task::TaskPool> pool)
    : TaskPoolHandler(std::move(pool), kelvane_core::sync::unbounded_channel<TaskResult>()) {}

TaskPoolHandler::TaskPoolHandler(std::shared_ptr<kelvane_core::task::TaskPool> pool, Channel channel)
    : pool_(std::move(pool)), sender_(std::move(channel.first)), results_(std::move(channel.second)) {}

}  // namespace kelvane_impl::engine
