#pragma once
// The client in the engine's own loop on a window of the test display, as
// the game runs it, with a watching plug-in after it in the plug-in list.
// The test gets a home of its own and a working folder holding the game's
// data; the watcher ends the loop.

#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "client/app/game.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/engine/plugin.hpp"

namespace client::testing {

using client::app::ClientConfig;
using client::app::Game;

class GameInTheEngine : public ::testing::Test {
protected:
    // Skips the test when no display can be had.
    void SetUp() override;
    void TearDown() override;

    // Runs the game made from `config` (with no sound and no update check)
    // on a window of `params` (never waiting for the screen), followed by
    // the plug-in `watch` makes for it, until the loop ends.
    using Watcher = std::function<std::unique_ptr<kelvane_impl::engine::Plugin>(Game&)>;
    void run(ClientConfig config, kelvane_impl::engine::GraphicsContextParams params, const Watcher& watch);

    ScopedHome home_;

private:
    std::filesystem::path previous_;
};

}  // namespace client::testing
