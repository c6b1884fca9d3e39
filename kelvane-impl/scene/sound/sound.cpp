#include "kelvane-impl/scene/sound/sound.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::sound {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_sound::source::SoundSource;

namespace {

float clamp_unit(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}
float clamp_panning(float value) {
    return std::clamp(value, -1.0f, 1.0f);
}
// Below or at 0, and not a number, close the filter completely.
float positive_cutoff(float hz) {
    return hz > 0.0f ? hz : 0.0f;
}

void log_failure(const kelvane_sound::SoundError& error) {
    Log::writeln(MessageKind::Error, "Operation failed! Reason: " + error.to_string());
}

// Unloaded, LoadError or Ok: the word the creation failure names a buffer's
// state with.
std::string_view state_word(const kelvane_resource::ResourceState& state) {
    if (state.is_unloaded()) return "Unloaded";
    if (state.is_load_error()) return "LoadError";
    if (state.is_loading()) return "Pending";
    return "Ok";
}

// A failing stop (a stream that cannot rewind) still leaves the source stopped.
void apply_status(SoundSource& source, Status status) {
    switch (status) {
        case Status::Stopped:
            if (auto r = source.stop(); !r) log_failure(r.error());
            break;
        case Status::Playing:
            source.play();
            break;
        case Status::Paused:
            source.pause();
            break;
    }
}

bool is_pending(const std::optional<SoundBufferResource>& buffer) {
    return buffer && buffer->untyped.is_loading();
}

}  // namespace

std::chrono::nanoseconds playback_duration(float seconds) {
    if (!(seconds > 0.0f)) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(
        common::saturating_cast<std::int64_t>(static_cast<double>(seconds) * 1e9));
}

kelvane_core::uuid::Uuid Sound::type_uuid() {
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x28, 0x62, 0x17, 0x35, 0x8c, 0xd1, 0x4f, 0xad, 0x8f, 0xaf, 0xec, 0xd2, 0x4b, 0xf8, 0xaa, 0x99}};
    return uuid;
}

node::GraphNodeConstructor Sound::constructor() {
    return node::GraphNodeConstructor::of<Sound>("kelvane-impl")
        .with_group("Sound")
        .with_variant("Sound Source", [] {
            return SoundBuilder(base::BaseBuilder().with_name("Sound Source")).build_node();
        });
}

std::optional<SoundBufferResource> Sound::set_buffer(std::optional<SoundBufferResource> value) {
    return buffer.set_value_and_mark(std::move(value));
}
float Sound::set_panning(float value) {
    return panning.set_value_and_mark(clamp_panning(value));
}
double Sound::set_pitch(double value) {
    return pitch.set_value_and_mark(std::abs(value));
}
float Sound::set_reverb_send(float value) {
    return reverb_send.set_value_and_mark(clamp_unit(value));
}
float Sound::set_spatial_blend(float value) {
    return spatial_blend.set_value_and_mark(clamp_unit(value));
}
float Sound::set_lowpass_cutoff_hz(float value) {
    return lowpass_cutoff_hz.set_value_and_mark(positive_cutoff(value));
}

void Sound::on_removed_from_graph(graph::Graph& graph) {
    graph.sound_context.remove_sound(native_.handle, base.name().text());
    native_.handle = {};
}

bool Sound::takes_part(node::NodeHandle self_handle, const graph::NodeSyncContext& context) const {
    if (!base.global_enabled) return false;
    if (context.switches == nullptr || !context.switches->node_subset) return true;
    const auto& subset = *context.switches->node_subset;
    return !subset.empty() && subset.contains(self_handle);
}

void Sound::sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) {
    if (!takes_part(self_handle, context)) {
        context.sound_context.remove_sound(native_.handle, base.name().text());
        native_.handle = {};
        return;
    }
    if (native_.handle.is_some()) {
        auto state = context.sound_context.native.state();
        if (auto source = state->sources.try_borrow_mut(native_.handle)) {
            write_changes(**source);
            return;
        }
        // The source went with a state replaced from outside: make a new one.
        native_.handle = {};
    }
    create_source(context);
}

void Sound::write_changes(SoundSource& source) const {
    if (const auto* value = buffer.try_sync()) {
        if (auto r = source.set_buffer(*value); !r) log_failure(r.error());
    }
    if (const auto* value = max_distance.try_sync()) source.set_max_distance(*value);
    if (const auto* value = rolloff_factor.try_sync()) source.set_rolloff_factor(*value);
    if (const auto* value = lowpass_cutoff_hz.try_sync())
        source.set_lowpass_cutoff_hz(positive_cutoff(*value));
    if (const auto* value = reverb_send.try_sync()) source.set_reverb_send(clamp_unit(*value));
    if (const auto* value = radius.try_sync()) source.set_radius(*value);
    if (const auto* value = playback_time.try_sync()) source.set_playback_time(playback_duration(*value));
    if (const auto* value = pitch.try_sync()) source.set_pitch(std::abs(*value));
    if (const auto* value = looping.try_sync()) source.set_looping(*value);
    if (const auto* value = panning.try_sync()) source.set_panning(clamp_panning(*value));
    if (const auto* value = gain.try_sync()) source.set_gain(*value);
    if (const auto* value = spatial_blend.try_sync()) source.set_spatial_blend(clamp_unit(*value));
    if (const auto* value = status.try_sync()) apply_status(source, *value);
    if (const auto* value = audio_bus.try_sync()) source.set_bus(*value);
}

void Sound::create_source(graph::NodeSyncContext& context) {
    if (native_.creation_failed) {
        // Silent until someone hands the node a buffer again.
        if (!buffer.need_sync()) return;
        native_.creation_failed = false;
    }
    SoundSource source;
    source.set_bus(*audio_bus);
    source.set_gain(*gain);
    source.set_panning(*panning);
    source.set_pitch(*pitch);
    source.set_radius(*radius);
    source.set_max_distance(*max_distance);
    source.set_rolloff_factor(*rolloff_factor);
    source.set_looping(*looping);
    source.set_reverb_send(clamp_unit(*reverb_send));
    source.set_spatial_blend(clamp_unit(*spatial_blend));
    source.set_lowpass_cutoff_hz(positive_cutoff(*lowpass_cutoff_hz));
    source.set_position(glm::vec3(base.global_transform[3]));
    apply_status(source, *status);
    auto taken = source.set_buffer(*buffer);
    if (!taken) {
        if (is_pending(*buffer)) return;  // the next sync tries again
        const std::string state =
            *buffer ? std::string(state_word((*buffer)->untyped.lock()->state)) : "<no buffer>";
        const std::string summary = *buffer ? (*buffer)->untyped.display() : "<no buffer>";
        // A missing sound file must not end a race: the node says so once,
        // with everything needed to find the file, and stays silent.
        Log::writeln(
            MessageKind::Error,
            fmt::format(
                "FATAL: failed to create native sound source for node '{}' (buffer state: {}, buffer "
                "summary: {}). Reason: {}. If state is LoadError/Unloaded, the .ogg file is missing or "
                "never requested — find the UUID above in data/resources.registry to see which file. If "
                "state is Ok, the buffer was decoded but the source build rejected it (e.g. zero "
                "duration, streaming buffer already in use).",
                base.name().text(), state, summary, taken.error().debug()));
        native_.creation_failed = true;
        (void)buffer.try_sync();
        return;
    }
    source.set_playback_time(playback_duration(*playback_time));
    {
        auto state = context.sound_context.native.state();
        native_.handle = state->sources.spawn(std::move(source));
    }
    Log::writeln(MessageKind::Information,
                 "Native sound source was created for node: " + std::string(base.name().text()));
}

void Sound::on_global_transform_changed(const glm::mat4& new_global_transform,
                                        graph::NodeSyncContext& context) {
    bool moved = false;
    for (int column = 0; column < 4 && !moved; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (std::abs(new_global_transform[column][row] - base.global_transform[column][row]) > 0.001f) {
                moved = true;
                break;
            }
        }
    }
    if (!moved) return;
    auto state = context.sound_context.native.state();
    if (auto source = state->sources.try_borrow_mut(native_.handle))
        (*source)->set_position(glm::vec3(new_global_transform[3]));
}

bool Sound::is_alive() const {
    return !(*play_once && *status == Status::Stopped);
}

void Sound::update(graph::NodeUpdateContext& context) {
    auto state = context.sound_context.native.state();
    auto source = state->sources.try_borrow(native_.handle);
    if (!source) return;
    status.get_value_mut_silent() = (*source)->status();
    const auto seconds = std::chrono::duration<double>((*source)->playback_time()).count();
    playback_time.get_value_mut_silent() = static_cast<float>(seconds);
}

std::expected<void, std::string> Sound::validate(const Scene&) const {
    if (!*buffer) return std::unexpected(std::string("Sound buffer is not set, the sound won't play!"));
    auto header = (*buffer)->untyped.lock();
    const auto& state = header->state;
    if (state.is_unloaded())
        return std::unexpected(std::string("Sound buffer is unloaded because it was never requested."));
    if (const auto* failed = std::get_if<kelvane_resource::ResourceState::LoadError>(&state.value())) {
        if (failed->error.is_none())
            return std::unexpected(std::string("Sound buffer is failed to load, the reason is unknown!"));
        return std::unexpected("Sound buffer is failed to load. Reason: " + failed->error.display());
    }
    return {};
}

node::VisitResult Sound::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = buffer.visit("Buffer", visitor); !r) return r;
    if (auto r = play_once.visit("PlayOnce", visitor); !r) return r;
    if (auto r = gain.visit("Gain", visitor); !r) return r;
    if (auto r = panning.visit("Panning", visitor); !r) return r;
    if (auto r = status.visit("Status", visitor); !r) return r;
    if (auto r = looping.visit("Looping", visitor); !r) return r;
    if (auto r = pitch.visit("Pitch", visitor); !r) return r;
    if (auto r = radius.visit("Radius", visitor); !r) return r;
    if (auto r = max_distance.visit("MaxDistance", visitor); !r) return r;
    if (auto r = rolloff_factor.visit("RolloffFactor", visitor); !r) return r;
    // Added after the first scene files were written: older files lack them.
    (void)lowpass_cutoff_hz.visit("LowpassCutoffHz", visitor);
    (void)reverb_send.visit("ReverbSend", visitor);
    (void)playback_time.visit("PlaybackTime", visitor);
    if (auto r = spatial_blend.visit("SpatialBlend", visitor); !r) return r;
    (void)audio_bus.visit("AudioBus", visitor);
    return {};
}

#define KELVANE_SOUND_WITH(field, type)                             \
    SoundBuilder&& SoundBuilder::with_##field(type value)&& {       \
        sound_.field = InheritableVariable<type>(std::move(value)); \
        return std::move(*this);                                    \
    }
KELVANE_SOUND_WITH(buffer, std::optional<SoundBufferResource>)
KELVANE_SOUND_WITH(play_once, bool)
KELVANE_SOUND_WITH(gain, float)
KELVANE_SOUND_WITH(panning, float)
KELVANE_SOUND_WITH(status, Status)
KELVANE_SOUND_WITH(looping, bool)
KELVANE_SOUND_WITH(pitch, double)
KELVANE_SOUND_WITH(radius, float)
KELVANE_SOUND_WITH(max_distance, float)
KELVANE_SOUND_WITH(rolloff_factor, float)
KELVANE_SOUND_WITH(lowpass_cutoff_hz, float)
KELVANE_SOUND_WITH(reverb_send, float)
KELVANE_SOUND_WITH(playback_time, float)
KELVANE_SOUND_WITH(spatial_blend, float)
KELVANE_SOUND_WITH(audio_bus, std::string)
#undef KELVANE_SOUND_WITH

Sound SoundBuilder::build_sound() && {
    Sound sound = std::move(sound_);
    sound.base = std::move(base_builder_).build_base();
    return sound;
}

node::NodeHandle SoundBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

}  // namespace kelvane_impl::scene::sound

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::sound::Sound>;
