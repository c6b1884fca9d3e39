#pragma once
// The sound node: the scene's face of one sound source. It keeps the
// source's settings as inheritable properties, saves them with the scene,
// and on every graph update writes the changed ones into a `SoundSource` it
// owns in the scene's sound context; the source's status and position in
// the sound are read back after it. Nothing here mixes audio.
//
//   Sound horn = SoundBuilder(BaseBuilder().with_name("Horn"))
//                    .with_buffer(resources.request<SoundBuffer>("data/sfx/horn.wav"))
//                    .with_play_once(true)
//                    .with_status(Status::Playing)
//                    .build_sound();
//
// What callers may rely on:
// - A node makes its source at the first update in which it is globally
//   enabled and inside the update's node subset (when there is one), and
//   logs "Native sound source was created for node: <name>". Leaving either
//   removes the source; coming back makes a fresh one from the current
//   settings. A buffer still loading makes no source yet, and no message.
// - Later updates write only what changed (NEED_SYNC), field by field.
//   `play_once` and the position are never written there; the position
//   follows the node's global transform when any element of it moves by more
//   than 0.001.
// - The read-back of status and playback time marks nothing, so it is
//   neither saved as a change nor written back.
// - A play-once node whose source has stopped is dead: the graph removes it.
// - A source that cannot be made (a buffer that failed to load, a zero
//   length sound, a stream another source holds) is logged once as an error
//   beginning "FATAL: failed to create native sound source for node" and the
//   node stays silent until its buffer is set again; the game goes on.
// - The setters (and reflection) clamp panning to −1 … 1, reverb send and
//   spatial blend to 0 … 1, store pitch's absolute value and a cutoff that
//   is not above 0 (or not a number) as 0.
// - A playback time that is negative or not a number starts the sound at 0;
//   one too large to be a time is the largest time.
// - Copies and loaded nodes start without a source.
// - Saved: "Base", then the inheritable "Buffer", "PlayOnce", "Gain",
//   "Panning", "Status", "Looping", "Pitch", "Radius", "MaxDistance",
//   "RolloffFactor", "LowpassCutoffHz", "ReverbSend", "PlaybackTime",
//   "SpatialBlend", "AudioBus". The four later additions (cutoff, reverb,
//   playback time, bus) that a file lacks or holds damaged keep their
//   values; any other failure ends the load.

#include <chrono>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/graph/physics/stored_enum.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-sound/source.hpp"

namespace kelvane_impl::scene::sound {

using kelvane_core::variable::InheritableVariable;
using kelvane_sound::source::SoundBufferResource;
using kelvane_sound::source::Status;
using SoundSourceHandle = kelvane_core::pool::Handle<kelvane_sound::source::SoundSource>;

// The source a node owns. A copy of a node owns nothing until it makes its
// own, so the handle (and the memory of a failed creation) stays behind.
struct NativeSource {
    SoundSourceHandle handle;
    // The creation failure was logged; cleared when the buffer is set again.
    bool creation_failed = false;

    NativeSource() = default;
    NativeSource(const NativeSource&) {}
    NativeSource& operator=(const NativeSource& other) {
        if (this != &other) *this = NativeSource();
        return *this;
    }
    NativeSource(NativeSource&&) noexcept = default;
    NativeSource& operator=(NativeSource&&) noexcept = default;
};

// Seconds as a duration: not a number and negative give 0, too large the
// largest duration.
std::chrono::nanoseconds playback_duration(float seconds);

class Sound : public node::NodeKind<Sound> {
public:
    // What SoundBuilder gives from a default base: every inheritable field
    // MODIFIED only.
    Sound() = default;
    explicit Sound(base::Base b) : base(std::move(b)) {}

    base::Base base;
    InheritableVariable<std::optional<SoundBufferResource>> buffer;
    InheritableVariable<bool> play_once{false};
    InheritableVariable<float> gain{1.0f};
    InheritableVariable<float> panning{0.0f};
    InheritableVariable<Status> status{Status::Stopped};
    InheritableVariable<bool> looping{false};
    InheritableVariable<double> pitch{1.0};
    InheritableVariable<float> radius{10.0f};
    InheritableVariable<float> max_distance{std::numeric_limits<float>::max()};
    InheritableVariable<float> rolloff_factor{1.0f};
    // Hz; infinity lets everything through.
    InheritableVariable<float> lowpass_cutoff_hz{std::numeric_limits<float>::infinity()};
    InheritableVariable<float> reverb_send{1.0f};
    InheritableVariable<float> playback_time{0.0f};  // s
    InheritableVariable<float> spatial_blend{1.0f};
    InheritableVariable<std::string> audio_bus{std::string("Primary")};

    // 28621735-8cd1-4fad-8faf-ecd24bf8aa99
    static kelvane_core::uuid::Uuid type_uuid();
    // Group "Sound"; one variant, "Sound Source".
    static node::GraphNodeConstructor constructor();

    // The source this node owns in its scene's context, or none.
    SoundSourceHandle native() const { return native_.handle; }

    // Each stores the (clamped) value marked MODIFIED and NEED_SYNC and hands
    // the old one back.
    std::optional<SoundBufferResource> set_buffer(std::optional<SoundBufferResource> value);
    float set_panning(float value);
    double set_pitch(double value);
    float set_reverb_send(float value);
    float set_spatial_blend(float value);
    float set_lowpass_cutoff_hz(float value);

    std::string_view type_label() const override { return "sound::Sound"; }
    void on_removed_from_graph(graph::Graph& graph) override;
    void sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) override;
    void on_global_transform_changed(const glm::mat4& new_global_transform,
                                     graph::NodeSyncContext& context) override;
    bool is_alive() const override;
    void update(graph::NodeUpdateContext& context) override;
    std::expected<void, std::string> validate(const Scene& scene) const override;
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;

private:
    friend struct kelvane_core::reflect::Reflector<Sound>;

    bool takes_part(node::NodeHandle self_handle, const graph::NodeSyncContext& context) const;
    void write_changes(kelvane_sound::source::SoundSource& source) const;
    void create_source(graph::NodeSyncContext& context);

    NativeSource native_;
};

KELVANE_REFLECT(
    Sound, "kelvane_impl::scene::sound::Sound", "kelvane-impl", type_doc(" Sound source."),
    derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(buffer, setter<&Sound::set_buffer>),
    KELVANE_FIELD(play_once), KELVANE_FIELD(gain, min(0.0), step(0.05)),
    KELVANE_FIELD(panning, min(-1.0), max(1.0), step(0.05), setter<&Sound::set_panning>),
    KELVANE_FIELD(status), KELVANE_FIELD(looping),
    KELVANE_FIELD(pitch, min(0.0), step(0.05), setter<&Sound::set_pitch>),
    KELVANE_FIELD(radius, min(0.0), step(0.05)), KELVANE_FIELD(max_distance, min(0.0), step(0.05)),
    KELVANE_FIELD(rolloff_factor, min(0.0), step(0.05)),
    KELVANE_FIELD(
        lowpass_cutoff_hz,
        doc(" Per-source low-pass cutoff in Hz. Drives a one-pole IIR on the native source (see "
            "kelvane-sound SoundSource::apply_lpf). Gameplay code sets this from a continuous "
            "function of (wall_count, distance) for smooth occlusion + air absorption — no per-tier "
            "bus routing needed. `f32::INFINITY` disables."),
        setter<&Sound::set_lowpass_cutoff_hz>),
    KELVANE_FIELD(
        reverb_send,
        doc(" Aux reverb-bus send level. 1.0 = full send, 0.0 = dry only. A per-source knob for how "
            "much a class of sound excites the room reverb: loud classes (gunshot) sit at 1.0, quiet "
            "ones (footstep) much lower."),
        setter<&Sound::set_reverb_send>),
    KELVANE_FIELD(playback_time, min(0.0)), KELVANE_FIELD(spatial_blend, setter<&Sound::set_spatial_blend>),
    KELVANE_FIELD(audio_bus,
                  doc(" A name of a sound effect to which the sound will attach to when instantiated.")))

class SoundBuilder {
public:
    explicit SoundBuilder(base::BaseBuilder base_builder) : base_builder_(std::move(base_builder)) {}

    SoundBuilder&& with_buffer(std::optional<SoundBufferResource> value) &&;
    SoundBuilder&& with_play_once(bool value) &&;
    SoundBuilder&& with_gain(float value) &&;
    SoundBuilder&& with_panning(float value) &&;
    SoundBuilder&& with_status(Status value) &&;
    SoundBuilder&& with_looping(bool value) &&;
    SoundBuilder&& with_pitch(double value) &&;
    SoundBuilder&& with_radius(float value) &&;
    SoundBuilder&& with_max_distance(float value) &&;
    SoundBuilder&& with_rolloff_factor(float value) &&;
    SoundBuilder&& with_lowpass_cutoff_hz(float value) &&;
    SoundBuilder&& with_reverb_send(float value) &&;
    SoundBuilder&& with_playback_time(float value) &&;
    SoundBuilder&& with_spatial_blend(float value) &&;
    SoundBuilder&& with_audio_bus(std::string value) &&;

    // Every inheritable field MODIFIED only; no source.
    Sound build_sound() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_sound()); }
    // Adds the sound to the graph (as the root's last child) and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
    Sound sound_;
};

}  // namespace kelvane_impl::scene::sound

namespace kelvane_core::visitor {

// A region holding the status's number as a U32 "Id" (Stopped 0, Playing 1,
// Paused 2); another id is refused and the value stays.
template <>
struct Visit<kelvane_sound::source::Status> {
    static VisitResult visit(kelvane_sound::source::Status& value, std::string_view name, Visitor& visitor) {
        return kelvane_impl::scene::graph::physics::visit_stored_enum(value, "Status", 3, name, visitor);
    }
};

}  // namespace kelvane_core::visitor

// The kind's node members are compiled once, in sound.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::sound::Sound>;
