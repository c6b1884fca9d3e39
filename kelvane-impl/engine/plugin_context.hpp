#pragma once
// What a plug-in operation receives: the engine's parts, lent for the one
// call (or the calls of one step that share it), the step and the time so
// far, and the loop's lag, which a plug-in may change: setting it to 0 ends
// the current iteration's catching up after this step.

#include <chrono>
#include <memory>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/engine/input_state.hpp"
#include "kelvane-impl/engine/loop_controller.hpp"
#include "kelvane-impl/engine/task_pool_handler.hpp"
#include "kelvane-impl/engine/user_interfaces.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::script {
class ScriptProcessor;
}  // namespace kelvane_impl::script

namespace kelvane_impl::engine {

// How long the last step's stages took.
struct PerformanceStatistics {
    std::chrono::nanoseconds ui_update_time{0};
    std::chrono::nanoseconds scripts_update_time{0};
    // The plug-ins' update of the last step plus its post-update.
    std::chrono::nanoseconds plugins_update_time{0};
};

struct PluginContext {
    LoopController loop_controller;
    scene::SceneContainer& scenes;
    const kelvane_resource::ResourceManager& resource_manager;
    UserInterfaceContainer& user_interfaces;
    GraphicsContext& graphics_context;
    float& lag;  // s not yet simulated
    const std::shared_ptr<script::SerializationContext>& serialization_context;
    const std::shared_ptr<kelvane_ui::WidgetConstructorContainer>& widget_constructors;
    const std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer>& dyn_type_constructors;
    const PerformanceStatistics& performance_statistics;
    script::ScriptProcessor& script_processor;
    TaskPoolHandler& task_pool;
    InputState& input_state;
    float dt = 0.0f;            // s, the step being run (0 when switching on or off)
    float elapsed_time = 0.0f;  // s simulated so far
};

}  // namespace kelvane_impl::engine
