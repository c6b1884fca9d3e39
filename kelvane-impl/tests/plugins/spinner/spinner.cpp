// The test plug-in of the engine's library reloads, built twice: version 1
// and version 2 differ only in SPINNER_VERSION, which is how far a spinner
// turns each step and which loader made a spin file's data. It has one of
// everything a reload must carry: a node kind with an angle (turned in
// every scene update), a script with a counter, a user-data type counting
// the plug-in's updates per scene, a resource type (".spin" files) with its
// loader, its own state (its update count and the spin file it holds), a
// scene render pass, added to the renderer whenever a graphics context
// exists, and, in version 1 only, a widget kind (a gauge).
//
// Linked against no engine library: the program that loads it provides the
// engine.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-impl/engine/plugin.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/script/script.hpp"
#include "kelvane-impl/tests/plugins/spinner/ids.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-ui/draw/command.hpp"
#include "kelvane-ui/widget/constructors.hpp"

#ifndef SPINNER_VERSION
#error "SPINNER_VERSION must be defined"
#endif

namespace spinner {

namespace kv = kelvane_core::visitor;
using kelvane_impl::engine::GameResult;

// Turns by SPINNER_VERSION degrees every scene update.
class Spinner : public kelvane_impl::scene::node::NodeKind<Spinner> {
public:
    kelvane_impl::scene::base::Base base;
    float angle = 0.0f;  // degrees

    static kelvane_core::uuid::Uuid type_uuid() { return ids::spinner_node; }
    static kelvane_impl::scene::node::GraphNodeConstructor constructor() {
        return kelvane_impl::scene::node::GraphNodeConstructor::of<Spinner>(ids::assembly);
    }
    std::string_view type_label() const override { return "spinner::Spinner"; }
    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = base.visit("Base", visitor); !r) return r;
        return kv::visit(angle, "Angle", visitor);
    }
    void update(kelvane_impl::scene::graph::NodeUpdateContext&) override { angle += SPINNER_VERSION; }
};

KELVANE_REFLECT(Spinner, "spinner::Spinner", "spinner", derived_from<kelvane_impl::scene::node::Node>,
                KELVANE_FIELD(base), KELVANE_FIELD(angle))

// Counts its updates.
struct Counter : kelvane_impl::script::ReflectedScript<Counter> {
    std::uint32_t count = 0;

    kelvane_core::uuid::Uuid id() const override { return ids::counter_script; }
    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        return kv::visit(count, "Count", visitor);
    }
    GameResult on_update(kelvane_impl::script::ScriptCallContext&) override {
        ++count;
        return {};
    }
};

KELVANE_REFLECT(Counter, "spinner::Counter", "spinner", KELVANE_FIELD(count))

// A scene's count of the plug-in's updates.
struct Laps : kelvane_core::dyntype::ReflectedDynamicValue<Laps> {
    std::uint32_t laps = 0;

    kelvane_core::uuid::Uuid type_uuid() const override { return ids::laps_user_data; }
    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        return kv::visit(laps, "Laps", visitor);
    }
};

KELVANE_REFLECT(Laps, "spinner::Laps", "spinner", KELVANE_FIELD(laps))

// A ".spin" file's text, and which version of the plug-in read it.
struct SpinData final : kelvane_resource::ResourceData {
    static constexpr std::string_view type_path = "spinner::SpinData";
    static kelvane_core::uuid::Uuid data_type_uuid() { return ids::spin_data; }

    std::string text;
    int loaded_by = SPINNER_VERSION;

    std::string debug() const override {
        return fmt::format("SpinData {{ text: {}, loaded_by: {} }}", common::debug_quoted(text), loaded_by);
    }
    kelvane_core::uuid::Uuid type_uuid() const override { return ids::spin_data; }
    std::string_view type_name() const override { return type_path; }
    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        return kv::visit(text, "Text", visitor);
    }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override {
        return std::make_unique<SpinData>(*this);
    }
};

class SpinLoader final : public kelvane_resource::ResourceLoader {
public:
    std::vector<std::string> extensions() const override { return {"spin"}; }
    kelvane_core::uuid::Uuid data_type_uuid() const override { return ids::spin_data; }
    kelvane_core::task::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override {
        auto bytes = co_await io->load_file(path);
        if (!bytes)
            co_return std::unexpected(kelvane_resource::LoadError::text("The spin file cannot be read."));
        auto data = std::make_unique<SpinData>();
        data->text.assign(bytes->begin(), bytes->end());
        co_return std::unique_ptr<kelvane_resource::ResourceData>(std::move(data));
    }
};

#if SPINNER_VERSION == 1
// A bar as long as its value, 8 pixels high.
struct Gauge final : kelvane_ui::CustomWidget {
    float value = 25.0f;

    kelvane_core::uuid::Uuid type_uuid() const override { return ids::gauge_widget; }
    std::unique_ptr<kelvane_ui::CustomWidget> clone() const override {
        return std::make_unique<Gauge>(*this);
    }
    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        return kv::visit(value, "Value", visitor);
    }
    glm::vec2 measure(glm::vec2) const override { return {value, 8.0f}; }
    void paint(kelvane_ui::UiDrawList& list, glm::vec2 size) const override {
        list.push_rect_filled(kelvane_ui::make_rect(0.0f, 0.0f, value, size.y));
    }
};

kelvane_ui::WidgetConstructor gauge_constructor() {
    auto make = [] {
        kelvane_ui::Widget w;
        w.kind = kelvane_ui::widget_kind::Custom(std::make_unique<Gauge>());
        return w;
    };
    return kelvane_ui::WidgetConstructor{make, {}, {}, ids::assembly};
}
#endif

class SpinnerPlugin;

// Draws nothing; it is there to be taken out of the renderer with the
// library that made it.
class SpinnerPass final : public kelvane_impl::renderer::SceneRenderPass {
public:
    kelvane_core::reflect::TypeId source_type_id() const override;
    kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> on_hdr_render(
        kelvane_impl::renderer::SceneRenderPassContext&) override {
        return kelvane_graphics::RenderPassStatistics{};
    }
    kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> on_ldr_render(
        kelvane_impl::renderer::SceneRenderPassContext&) override {
        return kelvane_graphics::RenderPassStatistics{};
    }
};

class SpinnerPlugin final : public kelvane_impl::engine::Plugin {
public:
    std::string_view assembly_name() const override { return ids::assembly; }
    kelvane_core::reflect::TypeId type_id() const override {
        return kelvane_core::reflect::type_id_of<SpinnerPlugin>;
    }

    GameResult on_graphics_context_initialized(kelvane_impl::engine::PluginContext& context) override {
        add_pass(context);
        return {};
    }
    GameResult on_loaded(kelvane_impl::engine::PluginContext& context) override {
        add_pass(context);
        return {};
    }

    GameResult register_types(kelvane_impl::engine::PluginRegistrationContext& context) override {
        context.serialization_context->node_constructors.add<Spinner>();
        context.serialization_context->script_constructors.add(
            ids::counter_script, kelvane_impl::script::ScriptConstructor{
                                     [] { return kelvane_impl::script::Script(std::make_unique<Counter>()); },
                                     "Counter", std::string(ids::assembly)});
        context.dyn_type_constructors->add(ids::laps_user_data, ids::assembly,
                                           [] { return std::make_unique<Laps>(); });
        context.resource_manager.state()->loaders()->safe_lock()->set(std::make_shared<SpinLoader>());
#if SPINNER_VERSION == 1
        context.widget_constructors->add(ids::gauge_widget, gauge_constructor());
#endif
        return {};
    }

    GameResult init(std::optional<std::string_view>, kelvane_impl::engine::PluginContext& context) override {
        spin = context.resource_manager.request<SpinData>("data/spin/a.spin");
        return {};
    }

    GameResult update(kelvane_impl::engine::PluginContext& context) override {
        ++updates;
        for (auto [handle, scene] : context.scenes.pool_mut().pairs()) {
            auto& user_data = scene.graph.user_data.value;
            if (!user_data || user_data->value().type_uuid() != ids::laps_user_data) continue;
            if (auto* laps = dynamic_cast<Laps*>(&user_data->value())) ++laps->laps;
        }
        return {};
    }

    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(updates, "Updates", visitor); !r) return r;
        return spin.visit("Spin", visitor);
    }

private:
    void add_pass(kelvane_impl::engine::PluginContext& context) {
        kelvane_impl::renderer::Renderer* renderer = context.graphics_context.renderer();
        if (renderer == nullptr) return;
        pass = std::make_shared<kelvane_impl::renderer::SceneRenderPassCell>(
            kelvane_impl::renderer::SceneRenderPassCell{std::make_unique<SpinnerPass>()});
        renderer->scene_passes.push_back(pass);
    }

    std::uint32_t updates = 0;
    kelvane_resource::Resource<SpinData> spin;
    std::shared_ptr<kelvane_impl::renderer::SceneRenderPassCell> pass;
};

kelvane_core::reflect::TypeId SpinnerPass::source_type_id() const {
    return kelvane_core::reflect::type_id_of<SpinnerPlugin>;
}

}  // namespace spinner

extern "C" kelvane_impl::engine::Plugin* kelvane_plugin_create() {
    // The engine takes ownership at once.
    return std::make_unique<spinner::SpinnerPlugin>().release();
}
