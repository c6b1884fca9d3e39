#pragma once
// What a resource holds: its data behind the `ResourceData` interface, the
// shared load error, and the state of its data (not loaded, loading with the
// tasks waiting for it, failed, or loaded).

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-core/task/task.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/visitor.hpp"

namespace kelvane_resource {

using kelvane_core::uuid::Uuid;

// Any error with a display text and a debug text.
class ErrorObject {
public:
    virtual ~ErrorObject() = default;
    virtual std::string display() const = 0;
    virtual std::string debug() const = 0;
};

// An optional, shared, immutable error. Copies share the error.
class LoadError {
public:
    LoadError() = default;
    explicit LoadError(std::shared_ptr<const ErrorObject> error) : error_(std::move(error)) {}
    // An error whose display text is `text`.
    static LoadError text(std::string text);
    // A new error object around `inner`: same display text, nested debug form.
    static LoadError wrap(const LoadError& inner);

    bool is_none() const { return !error_; }
    const std::shared_ptr<const ErrorObject>& error() const { return error_; }
    // "None", or the error's own text.
    std::string display() const;
    // "LoadError(None)" or "LoadError(Some(<error's debug>))".
    std::string debug() const;

private:
    std::shared_ptr<const ErrorObject> error_;
};

// The interface of every resource data type.
class ResourceData {
public:
    virtual ~ResourceData() = default;
    virtual std::string debug() const = 0;
    // The data type's UUID, written into saved references.
    virtual Uuid type_uuid() const = 0;
    // The data type's full type path.
    virtual std::string_view type_name() const = 0;
    virtual kelvane_core::visitor::VisitResult visit(std::string_view name,
                                                     kelvane_core::visitor::Visitor& visitor) = 0;
    virtual bool can_be_saved() const { return false; }
    virtual std::expected<void, std::string> save(const std::filesystem::path& path);
    // A copy, or null for data that cannot be copied.
    virtual std::unique_ptr<ResourceData> try_clone_box() const = 0;
};

class ResourceState {
public:
    struct Unloaded {};
    struct Pending {
        std::vector<kelvane_core::task::Waker> wakers;
    };
    struct LoadError {
        std::filesystem::path path;
        kelvane_resource::LoadError error;
    };
    struct Ok {
        std::unique_ptr<ResourceData> data;
    };
    using Value = std::variant<Unloaded, Pending, LoadError, Ok>;

    ResourceState() : value_(Unloaded{}) {}
    ResourceState(Value value) : value_(std::move(value)) {}  // NOLINT: a state is its variant
    static ResourceState load_error(std::filesystem::path path, kelvane_resource::LoadError error) {
        return ResourceState(LoadError{std::move(path), std::move(error)});
    }
    static ResourceState ok(std::unique_ptr<ResourceData> data) { return ResourceState(Ok{std::move(data)}); }
    static ResourceState pending() { return ResourceState(Pending{}); }

    ResourceState(ResourceState&&) noexcept = default;
    ResourceState& operator=(ResourceState&&) noexcept = default;
    // A copy: wakers cloned, the error shared, loaded data cloned (data that
    // cannot be copied stops the program).
    ResourceState clone() const;

    const Value& value() const { return value_; }
    Value& value() { return value_; }
    bool is_unloaded() const { return std::holds_alternative<Unloaded>(value_); }
    bool is_loading() const { return std::holds_alternative<Pending>(value_); }
    bool is_load_error() const { return std::holds_alternative<LoadError>(value_); }
    bool is_ok() const { return std::holds_alternative<Ok>(value_); }
    ResourceData* data() const;

    // Replaces a state that is not Pending by Pending with no wakers.
    void make_pending();
    // Installs `next` (never Pending) and wakes every task that waited, in
    // the order they registered.
    void commit(ResourceState next);
    // Adds the waker to a Pending state unless it is there already.
    void register_waker(const kelvane_core::task::Waker& waker);

    std::string display() const;
    std::string debug() const;

private:
    Value value_;
};

}  // namespace kelvane_resource
