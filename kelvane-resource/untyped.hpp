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
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-core/task/task.hpp"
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

    // The header's display text, or "locked" when another holder has it.
    std::string display() const;
    std::string debug() const { return fmt::format("UntypedResource({})", display()); }

    // How many handles share the header.
    long use_count() const { return header_.use_count(); }
    const void* identity() const { return header_.get(); }
    bool operator==(const UntypedResource& other) const { return header_ == other.header_; }

private:
    explicit UntypedResource(std::shared_ptr<SharedHeader> header) : header_(std::move(header)) {}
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
    // "Resource<type path>(<untyped display>)"
    std::string debug() const { return fmt::format("Resource<{}>({})", T::type_path, untyped.display()); }
    bool operator==(const Resource& other) const { return untyped == other.untyped; }

    UntypedResource untyped;
};

}  // namespace kelvane_resource
