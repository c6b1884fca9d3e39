#pragma once
// Resource handles. An `UntypedResource` is a shared pointer to one locked
// `ResourceHeader` (UUID, kind, state); copies are the same resource, so the
// data a loading task installs is seen by every holder at once. A handle is
// awaited through `wait`, which ends when the load succeeds or fails.
// `Resource<T>` is the same handle with the data type fixed; its data is
// borrowed through `ResourceDataRef<T>`, which holds the header lock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-resource/state.hpp"

namespace kelvane_resource {

enum class ResourceKind : std::uint8_t { Embedded = 0, External = 1 };

std::string_view to_string(ResourceKind kind);

struct ResourceHeader {
    Uuid uuid = Uuid::new_v4();
    ResourceKind kind = ResourceKind::Embedded;
    ResourceState state =
        ResourceState::load_error({}, LoadError::text("Default resource state of unknown type."));

    // "<uuid>:Embed:Ok", "<uuid>:Extern:Error(\"a.png\", text)" ...
    std::string display() const;
    // ResourceHeader { uuid: ..., kind: ..., state: ... }
    std::string debug() const;
};

using SharedHeader = kelvane_core::sync::Mutex<ResourceHeader>;

class UntypedResource;
using WaitResult = std::expected<UntypedResource, LoadError>;

class UntypedResource {
public:
    // A handle with the default header.
    UntypedResource();
    explicit UntypedResource(ResourceHeader header);

    static UntypedResource new_load_error(std::filesystem::path path, LoadError error);
    static UntypedResource new_ok(Uuid uuid, std::unique_ptr<ResourceData> data);
    static UntypedResource new_pending(Uuid uuid, ResourceKind kind);
    static UntypedResource new_unloaded(Uuid uuid, ResourceKind kind);

    SharedHeader::MutexGuard lock() const { return header_->safe_lock(); }
    SharedHeader& shared_header() const { return *header_; }

    Uuid resource_uuid() const;
    ResourceKind kind() const;
    bool is_loading() const;
    bool is_ok() const;
    std::optional<Uuid> type_uuid() const;
    void set_uuid(Uuid uuid) const;

    void make_pending() const;
    void commit_ok(std::unique_ptr<ResourceData> data) const;
    void commit_error(std::filesystem::path path, const LoadError& error) const;
    void commit_error(std::filesystem::path path, std::string text) const;

    // One look at the state: not ready (the waker registered) while Pending.
    std::optional<WaitResult> poll(const kelvane_core::task::Waker& waker) const;
    // Ends with this handle once loaded, or with the load error.
    kelvane_core::task::Task<WaitResult> wait() const;

    // The saved reference under `name`: "Uuid", then for embedded loaded
    // data the shared header ("Embedded": "Id", and at its first occurrence
    // in the file "ArcData" with "TypeUuid" and "Data"), for embedded data
    // that is not loaded "Default" = true, for external data nothing more.
    // Reading may replace this handle: by the manager's resource of the
    // UUID read (the manager must be on the visitor's blackboard), by the
    // handle already read for the same "Id", or by a new handle. Embedded
    // data of another type than `required_type` fails the read.
    kelvane_core::visitor::VisitResult visit_with_type_uuid(std::string_view name,
                                                            std::optional<Uuid> required_type,
                                                            kelvane_core::visitor::Visitor& visitor);
    // The same without a required type; a failure is logged and leaves the
    // handle failed with the error's text, never half read.
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    // The header's display text, or "locked" when another holder has it.
    std::string display() const;
    std::string debug() const { return fmt::format("UntypedResource({})", display()); }

    // How many handles share the header.
    long use_count() const { return header_.use_count(); }
    const void* identity() const { return header_.get(); }
    bool operator==(const UntypedResource& other) const { return header_ == other.header_; }

private:
    explicit UntypedResource(std::shared_ptr<SharedHeader> header) : header_(std::move(header)) {}
    kelvane_core::visitor::VisitResult write_embedded(kelvane_core::visitor::Visitor& visitor);
    kelvane_core::visitor::VisitResult read_embedded(kelvane_core::visitor::Visitor& visitor);
    std::shared_ptr<SharedHeader> header_;
};

struct UntypedResourceHash {
    std::size_t operator()(const UntypedResource& r) const { return std::hash<const void*>()(r.identity()); }
};

// What a data type offers to typed handles: its full type path and UUID.
template <class T>
concept ResourceDataType = std::derived_from<T, ResourceData> && requires {
    { T::type_path } -> std::convertible_to<std::string_view>;
    { T::data_type_uuid() } -> std::same_as<Uuid>;
};

template <ResourceDataType T>
class ResourceDataRef {
public:
    ResourceDataRef(UntypedResource resource)  // NOLINT: borrowed from the handle
        : resource_(std::move(resource)), guard_(resource_.lock()) {}

    const T& get() const { return *checked(true); }
    T& get_mut() { return *checked(false); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    std::string debug() const {
        const auto& state = guard_->state;
        if (state.is_unloaded()) return "Attempt to get reference to resource data while it is unloaded!";
        if (state.is_loading()) return "Attempt to get reference to resource data while it is loading!";
        if (state.is_load_error()) return "Attempt to get reference to resource data which failed to load!";
        return fmt::format("ResourceDataWrapper({})", state.data()->debug());
    }

private:
    T* checked(bool read) const {
        const auto& state = guard_->state;
        const auto& value = state.value();
        if (const auto* ok = std::get_if<ResourceState::Ok>(&value)) {
            auto* data = dynamic_cast<T*>(ok->data.get());
            if (data == nullptr) common::panic("Type mismatch!");
            return data;
        }
        if (state.is_unloaded())
            common::panic(
                read ? fmt::format("Attempt to get reference to resource data while it is unloaded! Type {}",
                                   T::type_path)
                     : std::string("Attempt to get reference to resource data while it is unloaded!"));
        if (state.is_loading())
            common::panic(
                read ? fmt::format("Attempt to get reference to resource data while it is loading! Type {}",
                                   T::type_path)
                     : std::string("Attempt to get reference to resource data while it is loading!"));
        const auto& failed = std::get<ResourceState::LoadError>(value);
        if (!read) common::panic("Attempt to get reference to resource data which failed to load!");
        const std::string path = failed.path.empty() ? "Unknown" : common::debug_quoted(failed.path.string());
        common::panic(fmt::format(
            "Attempt to get reference to resource data which failed to load! Type {}. Path: {}. Error: {}",
            T::type_path, path, failed.error.debug()));
    }

    UntypedResource resource_;
    SharedHeader::MutexGuard guard_;
};

template <ResourceDataType T>
class Resource {
public:
    Resource() = default;
    explicit Resource(UntypedResource untyped) : untyped(std::move(untyped)) {}
    static Resource new_embedded(std::unique_ptr<T> data) {
        return Resource(UntypedResource::new_ok(Uuid::new_v4(), std::move(data)));
    }

    ResourceDataRef<T> data_ref() const { return ResourceDataRef<T>(untyped); }
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor) {
        return untyped.visit_with_type_uuid(name, T::data_type_uuid(), visitor);
    }
    // "Resource<type path>(<untyped display>)"
    std::string debug() const { return fmt::format("Resource<{}>({})", T::type_path, untyped.display()); }
    bool operator==(const Resource& other) const { return untyped == other.untyped; }

    UntypedResource untyped;
};

}  // namespace kelvane_resource

// Reflection: an untyped handle is a leaf, replaced only whole (the copy
// shares the header); a typed handle is a record of one field, "untyped".
// Neither ever looks inside the resource's data.
namespace kelvane_core::reflect {

namespace detail {
inline constexpr std::string_view resource_prefix = "kelvane_resource::Resource<";
inline constexpr FieldMetadata resource_untyped_field{"untyped", "Untyped", "", "", false,
                                                      false,     {},        {}, {}, {}};
}  // namespace detail

template <>
struct Reflector<kelvane_resource::UntypedResource> : DefaultReflector<kelvane_resource::UntypedResource> {
    static constexpr std::string_view type_name = "kelvane_resource::untyped::UntypedResource";
    static constexpr std::string_view assembly_name = "kelvane-resource";
    static constexpr std::string_view doc =
        " Untyped resource is a universal way of storing arbitrary resource types. Internally it is a "
        "shared handle to a resource header: its UUID, its kind and the state of its data.";
    static void debug_text(Ref self, std::string& out) {
        out += cast<kelvane_resource::UntypedResource>(self).debug();
    }
};

template <kelvane_resource::ResourceDataType T>
struct Reflector<kelvane_resource::Resource<T>> : DefaultReflector<kelvane_resource::Resource<T>> {
    using R = kelvane_resource::Resource<T>;
    static constexpr std::string_view type_name = joined<detail::resource_prefix, T::type_path, angle_close>;
    static constexpr std::string_view assembly_name = "kelvane-resource";
    static constexpr std::string_view doc =
        " A resource of particular data type. It is a typed wrapper around [`UntypedResource`] which does "
        "type checks at runtime. See [`UntypedResource`] for more info.\n\n ## Default State\n\n Default "
        "state of the resource will be [`ResourceState::Ok`] with `T::default`.";
    static void debug_text(Ref self, std::string& out) { out += cast<R>(self).debug(); }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        const std::array<FieldRef, 1> fields{
            field_ref(detail::resource_untyped_field, cast<R>(self).untyped)};
        callback(fields);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        std::array<FieldMut, 1> fields{field_mut(detail::resource_untyped_field, cast<R>(self).untyped)};
        callback(fields);
    }
};

}  // namespace kelvane_core::reflect
