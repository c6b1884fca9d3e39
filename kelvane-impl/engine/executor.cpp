#include "kelvane-impl/engine/executor.hpp"

#include <algorithm>
#include <optional>

#include "common/text.hpp"
#include "common/whole_file.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/engine/args.hpp"
#include "kelvane-impl/engine/event_loop.hpp"
#include "kelvane-impl/engine/game_loop.hpp"
#include "kelvane-impl/engine/resource_loaders.hpp"
#include "kelvane-impl/engine/scripted_scenes.hpp"
#include "kelvane-ui/widget/constructors.hpp"

namespace kelvane_impl::engine {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

// The arguments the process was started with, its name first.
std::vector<std::string> process_arguments() {
    const std::string bytes =
        common::read_whole_text("/proc/self/cmdline", common::PROCESS_ARGUMENTS_MAX_BYTES).value_or("");
    std::vector<std::string> arguments;
    std::string current;
    for (char c : bytes) {
        if (c == '\0') {
            arguments.push_back(std::exchange(current, {}));
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) arguments.push_back(std::move(current));
    return arguments;
}

void watch_for_changes(const kelvane_resource::ResourceManager& resource_manager) {
    auto watching = resource_manager.state()->enable_watcher(".");
    if (!watching)
        Log::writeln(MessageKind::Error, "Unable to create resource watcher. Reason " +
                                             common::debug_quoted(watching.error().message));
}

void run_headless(Engine& engine, const std::atomic<std::uint32_t>& desired_update_rate,
                  const std::optional<std::string>& override_scene) {
    bool running = true;
    const LoopController controller = LoopController::headless(running);
    Instant previous = engine.clock.now();
    float lag = 1.0f / static_cast<float>(std::max<std::uint32_t>(desired_update_rate.load(), 1));
    while (true) {
        const std::uint32_t rate = std::max<std::uint32_t>(desired_update_rate.load(), 1);
        if (!engine.plugins_enabled && engine.resource_manager.registry_is_loaded())
            engine.enable_plugins(override_scene, true, controller);
        register_scripted_scenes(engine.script_processor, engine.scenes, engine.resource_manager);

        const float step = 1.0f / static_cast<float>(rate);
        game_loop_iteration(engine, controller, previous, lag, step);

        const float elapsed = seconds_between(previous, engine.clock.now());
        const float pause = std::max(step - elapsed, 0.0f) * 0.66666f;
        if (pause > 0.0f)
            engine.clock.sleep(std::chrono::nanoseconds(static_cast<std::int64_t>(pause * 1e9f)));
        if (!running) break;
    }
}

}  // namespace

Executor Executor::from_params(GraphicsContextParams params) {
    auto serialization_context = std::make_shared<script::SerializationContext>();
    scene::register_builtin_node_kinds(serialization_context->node_constructors);

    auto task_pool = std::make_shared<kelvane_core::task::TaskPool>();
    kelvane_resource::ResourceManager resource_manager(
        task_pool, std::make_shared<kelvane_resource::FsResourceIo>(), "data/resources.registry");
    auto widget_constructors = kelvane_ui::make_widget_constructors();
    auto dyn_type_constructors = std::make_shared<kelvane_core::dyntype::DynTypeConstructorContainer>();
    initialize_resource_manager_loaders(resource_manager, serialization_context, widget_constructors,
                                        dyn_type_constructors);

    auto [model_events_sender, model_events_receiver] =
        kelvane_core::sync::unbounded_channel<kelvane_resource::ResourceEvent>();
    (void)resource_manager.state()->event_broadcaster.add(std::move(model_events_sender));

    return Executor(std::make_unique<Engine>(Engine::Parts{
        params,
        std::move(resource_manager),
        std::move(task_pool),
        std::move(model_events_receiver),
        kelvane_sound::context::SoundEngine(),
        std::move(serialization_context),
        std::move(widget_constructors),
        std::move(dyn_type_constructors),
    }));
}

Executor Executor::from_params(std::unique_ptr<EventLoop> event_loop, GraphicsContextParams params) {
    Executor executor = from_params(std::move(params));
    executor.event_loop_ = std::move(event_loop);
    return executor;
}

void Executor::add_plugin(std::unique_ptr<Plugin> plugin) {
    engine_->register_plugin_types(*plugin);
    engine_->plugins.emplace_back(std::move(plugin));
}

void Executor::add_dynamic_plugin(std::unique_ptr<DynamicPlugin> plugin) {
    if (plugin->is_loaded()) engine_->register_plugin_types(plugin->loaded_plugin());
    engine_->plugins.emplace_back(std::move(plugin));
}

void Executor::run() && {
    std::move(*this).run(process_arguments());
}

void Executor::run(std::vector<std::string> arguments) && {
    Log::writeln(MessageKind::Information, "Initializing resource registry.");
    engine_->resource_manager.update_or_load_registry();
    if (resource_hot_reload) watch_for_changes(engine_->resource_manager);

    std::optional<std::string> override_scene;
    if (std::optional<Args> args = Args::parse(arguments)) override_scene = std::move(args->override_scene);

    if (event_loop_ == nullptr) {
        run_headless(*engine_, *desired_update_rate, override_scene);
        engine_.reset();
        return;
    }
    ExecutorEventLoop handler(std::move(engine_), std::move(override_scene), desired_update_rate,
                              frame_rate_limit);
    event_loop_->run([&handler](OsEvent event, ActiveLoop& loop) { handler.handle(event, loop); });
}

}  // namespace kelvane_impl::engine
