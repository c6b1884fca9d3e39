#pragma once
// Helpers of the engine tests: a plug-in and a script that write what they
// were called for into one shared record, a node kind that records the
// frame it was updated with, a clock that moves only when told (or when the
// loop sleeps), and a working folder of the test's own, so that the
// registry scan of a run never reads or writes the checkout.
//
//   auto record = std::make_shared<Lines>();
//   Executor executor = Executor::from_params({});
//   executor.add_plugin(std::make_unique<Recorder>("A", record));

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-impl/engine/engine.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/script/script.hpp"
#include "kelvane-impl/tests/support/counting_nodes.hpp"

namespace kelvane_impl::engine::tests {

using Lines = std::vector<std::string>;

// A plug-in that records "<name> <operation>" and runs the test's hooks.
struct Recorder : Plugin {
    using Hook = std::function<GameResult(PluginContext&)>;
    using UiHook =
        std::function<GameResult(PluginContext&, const kelvane_ui::UiMessage&, UserInterfaceHandle)>;

    Recorder(std::string n, std::shared_ptr<Lines> r) : name(std::move(n)), record(std::move(r)) {}
    ~Recorder() override { record->push_back(name + " destroyed"); }

    std::string name;
    std::shared_ptr<Lines> record;
    Hook on_init, on_update, on_deinit_hook;
    UiHook on_ui;
    bool handles_errors = false;

    GameResult init(std::optional<std::string_view> scene_path, PluginContext& context) override {
        record->push_back(name + " init " + (scene_path ? std::string(*scene_path) : std::string("<none>")));
        return on_init ? on_init(context) : GameResult{};
    }
    GameResult update(PluginContext& context) override {
        record->push_back(name + " update");
        return on_update ? on_update(context) : GameResult{};
    }
    // "<name> ui <interface> <widget> click", or "... value <v>".
    GameResult on_ui_message(PluginContext& context, const kelvane_ui::UiMessage& message,
                             UserInterfaceHandle ui) override {
        const auto* changed = std::get_if<kelvane_ui::msg::ValueChanged>(&message.data);
        record->push_back(name + " ui " + ui.to_string() + " " + message.widget.to_string() +
                          (changed ? " value " + std::to_string(changed->value) : std::string(" click")));
        return on_ui ? on_ui(context, message, ui) : GameResult{};
    }
    GameResult on_deinit(PluginContext& context) override {
        record->push_back(name + " on_deinit");
        return on_deinit_hook ? on_deinit_hook(context) : GameResult{};
    }
    bool on_game_error(PluginContext&, const GameError&) override { return handles_errors; }
};

// A script that records "<tag> <callback>".
struct Note : script::ReflectedScript<Note> {
    Note() = default;
    Note(std::string t, std::shared_ptr<Lines> r) : tag(std::move(t)), record(std::move(r)) {}

    std::string tag;
    std::shared_ptr<Lines> record;

    static kelvane_core::uuid::Uuid type_uuid() {
        return *kelvane_core::uuid::Uuid::parse("0b6c1a52-8f0e-4b6e-a1d3-5f2c9e7d4a10");
    }
    kelvane_core::uuid::Uuid id() const override { return type_uuid(); }
    script::VisitResult visit(std::string_view, script::Visitor&) override { return {}; }

    GameResult on_update(script::ScriptCallContext&) override { return write("on_update"); }
    GameResult on_deinit(script::ScriptDeinitCallContext&) override { return write("on_deinit"); }

private:
    GameResult write(std::string_view what) {
        if (record) record->push_back(tag + " " + std::string(what));
        return {};
    }
};

// A node that records "<name> update" and the frame size of its last update.
class FrameProbe : public testing::Counting<FrameProbe> {
public:
    FrameProbe(scene::base::Base b, std::shared_ptr<Lines> r)
        : Counting(std::move(b), std::make_shared<testing::NodeCalls>()), record(std::move(r)) {}

    std::shared_ptr<Lines> record;
    std::shared_ptr<glm::vec2> frame = std::make_shared<glm::vec2>(0.0f);

    static kelvane_core::uuid::Uuid type_uuid() {
        return *kelvane_core::uuid::Uuid::parse("0b6c1a52-8f0e-4b6e-a1d3-5f2c9e7d4a11");
    }
    std::string_view type_label() const override { return "tests::FrameProbe"; }
    void update(scene::graph::NodeUpdateContext& context) override {
        *frame = context.frame_size;
        if (record) record->push_back(std::string(base.name().text()) + " update");
    }
};

// Time moves only by `advance` and by the loop's sleeps.
struct FakeClock {
    std::shared_ptr<Instant> now = std::make_shared<Instant>(std::chrono::steady_clock::now());

    LoopClock loop_clock() const {
        return LoopClock{[now = now] { return *now; },
                         [now = now](std::chrono::nanoseconds d) { *now += d; }};
    }
    void advance(std::chrono::nanoseconds d) const { *now += d; }
};

// A fresh empty folder as the working directory while it lives.
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velarkin-engine-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        std::filesystem::current_path(folder_);
    }
    ~ScopedWorkingFolder() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

}  // namespace kelvane_impl::engine::tests

namespace kelvane_impl::engine::tests {
KELVANE_REFLECT(Note, "kelvane_impl::engine::tests::Note", "kelvane-impl-tests", KELVANE_FIELD(tag))
KELVANE_REFLECT(FrameProbe, "kelvane_impl::engine::tests::FrameProbe", "kelvane-impl-tests",
                derived_from<scene::node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(alive))
}  // namespace kelvane_impl::engine::tests
