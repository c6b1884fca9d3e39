#pragma once
// An animation plays a set of tracks over a timeline. It keeps a time
// position inside its time slice, moves it by the elapsed time times its
// speed (backward for a negative speed), wraps it when looped or holds it at
// the ends when not, queues an event each time the position passes one of its
// signals, samples every bound track at the position into its pose and, with
// root motion settings, turns the motion of one root node into per-update
// deltas while holding that node in place.
//
// Owners call `update_pose` (sample at the current time) and then `advance`
// (events, new time, root motion); neither looks at `enabled`. The tracks
// live in a shared `AnimationTracksData` resource, locked while they are read
// with the engine's time-limited lock. An unloaded or foreign resource makes
// the animation produce nothing, silently: playback never stops on bad data.
//
// Generic over the handle type of the animated objects; the scene uses its
// node handles.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kelvane-animation/pose/pose.hpp"
#include "kelvane-animation/root_motion.hpp"
#include "kelvane-animation/signal/signal.hpp"
#include "kelvane-animation/track/track.hpp"
#include "kelvane-animation/tracks_data.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/range/range.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_animation {

struct AnimationEvent {
    kelvane_core::uuid::Uuid signal_id;
    std::string name;

    friend bool operator==(const AnimationEvent&, const AnimationEvent&) = default;
};

// Where a time lands in a slice: inside it, wrapped (looped) or clamped.
float wrap_time_position(float time, kelvane_core::range::Range<float> slice, bool looped);

inline constexpr std::string_view animation_name_prefix = "kelvane_animation::Animation<";
inline constexpr std::size_t default_max_event_capacity = 32;

template <class H>
class Animation {
public:
    using TracksResource = kelvane_resource::Resource<AnimationTracksData>;
    using Bindings = kelvane_core::hash::HashMap<kelvane_core::uuid::Uuid, track::TrackBinding<H>>;

    // Time 0, slice 0 to 0, speed 1, looped and enabled, with a new embedded
    // tracks resource of its own.
    Animation() = default;

    // A copy shares the tracks resource, keeps the stored settings and the
    // root motion, and starts with an empty pose and queue and the default
    // event capacity.
    Animation(const Animation& other)
        : name_(other.name_),
          tracks_data_(other.tracks_data_),
          track_bindings_(other.track_bindings_),
          time_position_(other.time_position_),
          time_slice_(other.time_slice_),
          speed_(other.speed_),
          looped_(other.looped_),
          enabled_(other.enabled_),
          signals_(other.signals_),
          root_motion_settings_(other.root_motion_settings_),
          root_motion_(other.root_motion_) {}
    Animation& operator=(const Animation& other) {
        if (this != &other) *this = Animation(other);
        return *this;
    }
    Animation(Animation&&) noexcept = default;
    Animation& operator=(Animation&&) noexcept = default;

    Animation clone() const { return Animation(*this); }

    // ---- stored settings ----

    const kelvane_core::sstorage::ImmutableString& name() const { return name_; }
    void set_name(kelvane_core::sstorage::ImmutableString name) { name_ = std::move(name); }

    const TracksResource& tracks_data() const { return tracks_data_; }
    void set_tracks_data(TracksResource data) { tracks_data_ = std::move(data); }

    const Bindings& track_bindings() const { return track_bindings_; }
    Bindings& track_bindings_mut() { return track_bindings_; }

    float time_position() const { return time_position_; }
    // Stores the time brought inside the slice (wrapped when looped, clamped
    // otherwise); rewinding is set_time_position(time_slice().start).
    void set_time_position(float time) { time_position_ = wrap_time_position(time, time_slice_, looped_); }

    kelvane_core::range::Range<float> time_slice() const { return time_slice_; }
    // The slice must be ordered (start <= end); the time position is then
    // brought inside it as set_time_position does.
    void set_time_slice(kelvane_core::range::Range<float> slice) {
        time_slice_ = slice;
        set_time_position(time_position_);
    }

    float speed() const { return speed_; }
    void set_speed(float speed) { speed_ = speed; }
    bool is_loop() const { return looped_; }
    void set_loop(bool looped) { looped_ = looped; }
    bool is_enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled; }

    const std::vector<signal::AnimationSignal>& signals() const { return signals_; }
    std::vector<signal::AnimationSignal>& signals_mut() { return signals_; }
    void add_signal(signal::AnimationSignal signal) { signals_.push_back(std::move(signal)); }

    const std::optional<RootMotionSettings<H>>& root_motion_settings() const { return root_motion_settings_; }
    void set_root_motion_settings(std::optional<RootMotionSettings<H>> settings) {
        root_motion_settings_ = std::move(settings);
    }

    std::size_t max_event_capacity() const { return max_event_capacity_; }
    void set_max_event_capacity(std::size_t capacity) { max_event_capacity_ = capacity; }

    // ---- run-time state ----

    const pose::AnimationPose<H>& pose() const { return pose_; }
    const std::optional<RootMotion>& root_motion() const { return root_motion_; }
    const std::deque<AnimationEvent>& events() const { return events_; }
    // The oldest event not yet taken.
    std::optional<AnimationEvent> pop_event() {
        if (events_.empty()) return std::nullopt;
        AnimationEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

    // Appends the track to the shared tracks and binds it under its id
    // (replacing a binding already there). An unloaded or foreign resource
    // drops the track. The time slice is the creator's to set.
    void add_track_with_binding(track::TrackBinding<H> binding, track::Track track) {
        auto guard = tracks_data_.untyped.lock();
        AnimationTracksData* data = tracks_of(guard->state);
        if (data == nullptr) return;
        track_bindings_.insert_or_assign(track.id, std::move(binding));
        data->tracks.push_back(std::move(track));
    }

    // Samples every bound, enabled track at the time position into the pose:
    // one node pose per target, its values in track order.
    void update_pose() {
        auto guard = tracks_data_.untyped.lock();
        const AnimationTracksData* data = tracks_of(guard->state);
        if (data == nullptr) return;
        pose_.reset();
        if (track_bindings_.empty()) return;
        for (const track::Track& track : data->tracks) {
            const auto binding = track_bindings_.find(track.id);
            if (binding == track_bindings_.end() || !binding->second.enabled) continue;
            std::optional<value::TrackValue> sampled = track.frames.fetch(time_position_);
            if (!sampled) continue;
            pose_.node_pose_for(binding->second.target)
                .values.values.push_back(value::BoundValue{track.binding, std::move(*sampled)});
        }
    }

    // Moves the animation by `dt` seconds: signals passed fire (tested
    // against the unwrapped time, so those between the slice start and a
    // wrapped position wait for the next cycle), the time moves, and root
    // motion is taken out of the pose sampled before the move.
    void advance(float dt) {
        const float prev = time_position_;
        const float next = prev + dt * speed_;
        queue_signals(prev, next);
        time_position_ = wrap_time_position(next, time_slice_, looped_);
        update_root_motion(prev);
    }

    // ---- saved form ----

    // "Name", "TracksData", "TrackBindings", "TimePosition", "TimeSlice",
    // "Speed", "Looped", "Enabled", "Signals", "RootMotionSettings",
    // "MaxEventCapacity". A loaded animation starts with no pose, events or
    // root motion.
    kelvane_core::visitor::VisitResult visit(std::string_view region_name,
                                             kelvane_core::visitor::Visitor& visitor) {
        namespace kv = kelvane_core::visitor;
        auto region = visitor.enter_region(region_name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(name_, "Name", visitor); !r) return r;
        if (auto r = tracks_data_.visit("TracksData", visitor); !r) return r;
        if (auto r = kv::visit(track_bindings_, "TrackBindings", visitor); !r) return r;
        if (auto r = kv::visit(time_position_, "TimePosition", visitor); !r) return r;
        if (auto r = kv::visit(time_slice_, "TimeSlice", visitor); !r) return r;
        if (auto r = kv::visit(speed_, "Speed", visitor); !r) return r;
        if (auto r = kv::visit(looped_, "Looped", visitor); !r) return r;
        if (auto r = kv::visit(enabled_, "Enabled", visitor); !r) return r;
        if (auto r = kv::visit(signals_, "Signals", visitor); !r) return r;
        if (auto r = kv::visit(root_motion_settings_, "RootMotionSettings", visitor); !r) return r;
        std::uint64_t capacity = max_event_capacity_;
        if (auto r = kv::visit(capacity, "MaxEventCapacity", visitor); !r) return r;
        if (visitor.is_reading()) {
            max_event_capacity_ = static_cast<std::size_t>(capacity);
            pose_.reset();
            pose_.root_motion.reset();
            events_.clear();
            root_motion_.reset();
        }
        return {};
    }

    // The debug form below.
    std::string debug() const { return debug_text(*this); }

    // The stored settings; run-time state is not compared.
    friend bool operator==(const Animation& a, const Animation& b) {
        return a.name_ == b.name_ && a.tracks_data_ == b.tracks_data_ &&
               a.track_bindings_ == b.track_bindings_ && a.time_position_ == b.time_position_ &&
               a.time_slice_ == b.time_slice_ && a.speed_ == b.speed_ && a.looped_ == b.looped_ &&
               a.enabled_ == b.enabled_ && a.signals_ == b.signals_ &&
               a.root_motion_settings_ == b.root_motion_settings_ &&
               a.max_event_capacity_ == b.max_event_capacity_;
    }

    friend KELVANE_REFLECT(
        Animation,
        (kelvane_core::reflect::joined<animation_name_prefix, kelvane_core::reflect::Reflector<H>::type_name,
                                       kelvane_core::reflect::angle_close>),
        "kelvane-animation",
        type_doc(
            " # Overview\n\n Animation allows you to change properties of arbitrary objects at runtime using "
            "a set "
            "of key frames. Each animation has a set of tracks, every track animates one property of one "
            "object "
            "with up to four parametric curves of key frames, interpolated constantly, linearly or by cubic "
            "splines between keys. Tracks are bound to their target objects by track bindings, which can "
            "also "
            "switch a track off.\n\n # Time slice and looping\n\n An animation plays the part of its "
            "timeline "
            "given by its time slice; a looped animation wraps around at the ends of the slice, any other "
            "one "
            "stops there. Speed scales the playback rate (negative speed plays backward), and a disabled "
            "animation is not played by its owner.\n\n # Signals\n\n Signals are named markers on the "
            "timeline: "
            "when playback passes one, an event carrying its id and name is queued.\n\n # Example\n\n "
            "```cpp\n "
            "Animation<Handle<Node>> bounce;\n bounce.add_track_with_binding(TrackBinding(node), "
            "Track(Position{}, "
            "TrackDataContainer(TrackValueKind::Vector3, {x, y, z})));\n bounce.set_time_slice({0.0f, "
            "1.0f});\n "
            "```"),
        KELVANE_FIELD_AS(name_, "name"), KELVANE_FIELD_AS(tracks_data_, "tracks_data"),
        KELVANE_FIELD_AS(track_bindings_, "track_bindings"),
        KELVANE_FIELD_AS(time_position_, "time_position"), KELVANE_FIELD_AS(time_slice_, "time_slice"),
        KELVANE_FIELD_AS(speed_, "speed"), KELVANE_FIELD_AS(looped_, "looped"),
        KELVANE_FIELD_AS(enabled_, "enabled"), KELVANE_FIELD_AS(signals_, "signals"),
        KELVANE_FIELD_AS(root_motion_settings_, "root_motion_settings"),
        KELVANE_FIELD_AS(max_event_capacity_, "max_event_capacity"))

        private : static AnimationTracksData* tracks_of(const kelvane_resource::ResourceState& state) {
        return dynamic_cast<AnimationTracksData*>(state.data());
    }

    void queue_signals(float prev, float next) {
        for (const signal::AnimationSignal& signal : signals_) {
            if (!signal.enabled) continue;
            const bool forward = speed_ >= 0.0f && prev < signal.time && signal.time <= next;
            const bool backward = speed_ < 0.0f && next <= signal.time && signal.time < prev;
            if (!forward && !backward) continue;
            // A full queue drops the event: nobody may be reading it.
            if (events_.size() < max_event_capacity_)
                events_.push_back(AnimationEvent{signal.id, signal.name});
        }
    }

    // The first track bound to `Position` (or `Rotation`), fetched at `time`,
    // or the zero vector (identity) when it is missing or of another value.
    static glm::vec3 position_sample(const AnimationTracksData& data, float time) {
        for (const track::Track& track : data.tracks) {
            if (track.binding.index() != 0) continue;
            const auto sampled = track.frames.fetch(time);
            if (sampled && sampled->index() == 2) return std::get<2>(*sampled);
            return glm::vec3(0.0f);
        }
        return glm::vec3(0.0f);
    }
    static glm::quat rotation_sample(const AnimationTracksData& data, float time) {
        for (const track::Track& track : data.tracks) {
            if (track.binding.index() != 2) continue;
            const auto sampled = track.frames.fetch(time);
            if (sampled && sampled->index() == 4) return std::get<4>(*sampled);
            return glm::identity<glm::quat>();
        }
        return glm::identity<glm::quat>();
    }

    // Takes the root node's motion out of the pose: the node stays at the
    // slice start on the extracted axes and the deltas carry what it moved
    // since the previous advance. The part of a cycle between the last
    // sample and the cycle's end is carried across a wrap in the remainders
    // and added once, in the next advance.
    void update_root_motion(float prev) {
        if (!root_motion_settings_) return;
        auto guard = tracks_data_.untyped.lock();
        const AnimationTracksData* data = tracks_of(guard->state);
        if (data == nullptr) return;
        const RootMotionSettings<H>& settings = *root_motion_settings_;
        const float tp = time_position_;
        const RootMotion before = root_motion_.value_or(RootMotion{});
        const bool new_cycle = looped_ && ((speed_ > 0.0f && tp < prev) || (speed_ < 0.0f && tp > prev));
        const float cycle_start = speed_ > 0.0f ? time_slice_.start : time_slice_.end;
        const float cycle_end = speed_ > 0.0f ? time_slice_.end : time_slice_.start;

        RootMotion motion;
        pose::NodePose<H>* root = pose_.poses.find(settings.node);
        if (root == nullptr || root->values.values.empty()) {
            root_motion_ = motion;
            return;
        }
        const bool ignore[3] = {settings.ignore_x_movement, settings.ignore_y_movement,
                                settings.ignore_z_movement};
        bool position_remainder_used = false;
        bool rotation_remainder_used = false;
        for (value::BoundValue& bound : root->values.values) {
            if (bound.binding.index() == 0 && bound.value.index() == 2) {
                glm::vec3& p = std::get<2>(bound.value);
                if (new_cycle) {
                    motion.prev_position = position_sample(*data, cycle_start);
                    motion.position_offset_remainder = position_sample(*data, cycle_end) - p;
                } else {
                    motion.prev_position = p;
                }
                const bool add_remainder = before.position_offset_remainder && !position_remainder_used;
                for (int a = 0; a < 3; ++a) {
                    if (ignore[a]) {
                        motion.delta_position[a] = 0.0f;
                        continue;
                    }
                    float delta = p[a] - before.prev_position[a];
                    if (add_remainder) delta += (*before.position_offset_remainder)[a];
                    motion.delta_position[a] = delta;
                }
                position_remainder_used = true;
                const glm::vec3 start = position_sample(*data, time_slice_.start);
                for (int a = 0; a < 3; ++a) {
                    if (!ignore[a]) p[a] = start[a];
                }
            } else if (bound.binding.index() == 2 && bound.value.index() == 4 && !settings.ignore_rotations) {
                glm::quat& q = std::get<4>(bound.value);
                if (new_cycle) {
                    motion.prev_rotation = rotation_sample(*data, cycle_start);
                    motion.rotation_remainder = glm::conjugate(rotation_sample(*data, cycle_end)) * q;
                } else {
                    motion.prev_rotation = q;
                }
                const glm::quat carried = before.rotation_remainder && !rotation_remainder_used
                                              ? *before.rotation_remainder
                                              : glm::identity<glm::quat>();
                motion.delta_rotation = carried * glm::conjugate(before.prev_rotation) * q;
                rotation_remainder_used = true;
                q = rotation_sample(*data, time_slice_.start);
            }
        }
        root_motion_ = motion;
    }

    kelvane_core::sstorage::ImmutableString name_;
    TracksResource tracks_data_ = TracksResource::new_embedded(std::make_unique<AnimationTracksData>());
    Bindings track_bindings_;
    float time_position_ = 0.0f;  // s
    kelvane_core::range::Range<float> time_slice_{0.0f, 0.0f};
    float speed_ = 1.0f;
    bool looped_ = true;
    bool enabled_ = true;
    std::vector<signal::AnimationSignal> signals_;
    std::optional<RootMotionSettings<H>> root_motion_settings_;
    std::size_t max_event_capacity_ = default_max_event_capacity;
    std::optional<RootMotion> root_motion_;
    pose::AnimationPose<H> pose_;
    std::deque<AnimationEvent> events_;
};

template <class H>
std::string debug_text(const Animation<H>& animation) {
    return fmt::format(
        "Animation {{ name: {}, tracks_data: {}, track_bindings: {} bindings, time_position: {}, time_slice: "
        "{}..{}, "
        "speed: {}, looped: {}, enabled: {}, signals: {} signals, root_motion_settings: {}, "
        "max_event_capacity: "
        "{}, root_motion: {}, pose: {} node poses, events: {} events }}",
        animation.name().debug(), animation.tracks_data().debug(), animation.track_bindings().size(),
        animation.time_position(), animation.time_slice().start, animation.time_slice().end,
        animation.speed(), animation.is_loop(), animation.is_enabled(), animation.signals().size(),
        animation.root_motion_settings() ? "Some(" + debug_text(*animation.root_motion_settings()) + ")"
                                         : std::string("None"),
        animation.max_event_capacity(),
        animation.root_motion() ? "Some(" + debug_text(*animation.root_motion()) + ")" : std::string("None"),
        animation.pose().poses.size(), animation.events().size());
}

}  // namespace kelvane_animation
