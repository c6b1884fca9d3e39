#include "kelvane-impl/scene/graph/sound_context.hpp"

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::scene::graph {

namespace kv = kelvane_core::visitor;

SoundContext::SoundContext() : native(kelvane_sound::context::SoundContext::create()) {
    native.state()->serialization_options.skip_sources = true;
}

void SoundContext::remove_sound(kelvane_core::pool::Handle<kelvane_sound::source::SoundSource> sound,
                                std::string_view node_name) {
    auto state = native.state();
    if (!state->sources.try_borrow(sound)) return;
    (void)state->sources.free(sound);
    kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Information,
                                    "Native sound source was removed for node: " + std::string(node_name));
}

SoundContext SoundContext::deep_clone() const {
    return SoundContext(native.deep_clone());
}

kv::VisitResult SoundContext::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    // A scene whose sound cannot be read still loads, with the sound it had;
    // a stored empty context would leave the scene without any.
    kelvane_sound::context::SoundContext before = native;
    if (!native.visit("Native", visitor) || !native.has_state()) {
        native = std::move(before);
        return {};
    }
    // The loaded state is built to read sources; the scene's own never
    // writes them. Its sound nodes make their sources again after the load,
    // so a scene saved after running would otherwise carry every source
    // twice into the next load: once stored, once made by its node.
    if (visitor.is_reading()) native.state()->serialization_options.skip_sources = true;
    return {};
}

}  // namespace kelvane_impl::scene::graph
