#include "kelvane-resource/untyped.hpp"

namespace kelvane_resource {

std::string_view to_string(ResourceKind kind) {
    return kind == ResourceKind::Embedded ? "Embedded" : "External";
}

std::string ResourceHeader::display() const {
    const std::string_view kind_text = kind == ResourceKind::Embedded ? "Embed" : "Extern";
    std::string state_text;
    if (const auto* failed = std::get_if<ResourceState::LoadError>(&state.value()))
        state_text = fmt::format("Error({}, {})", common::debug_quoted(failed->path.string()),
                                 failed->error.display());
    else
        state_text = state.display();
    return fmt::format("{}:{}:{}", uuid, kind_text, state_text);
}

std::string ResourceHeader::debug() const {
    return fmt::format("ResourceHeader {{ uuid: {}, kind: {}, state: {} }}", uuid, to_string(kind),
                       state.debug());
}

UntypedResource::UntypedResource() : header_(std::make_shared<SharedHeader>()) {}

UntypedResource::UntypedResource(ResourceHeader header)
    : header_(std::make_shared<SharedHeader>(std::move(header))) {}

UntypedResource UntypedResource::new_load_error(std::filesystem::path path, LoadError error) {
    return UntypedResource(ResourceHeader{Uuid::new_v4(), ResourceKind::External,
                                          ResourceState::load_error(std::move(path), std::move(error))});
}

UntypedResource UntypedResource::new_ok(Uuid uuid, std::unique_ptr<ResourceData> data) {
    return UntypedResource(ResourceHeader{uuid, ResourceKind::Embedded, ResourceState::ok(std::move(data))});
}

UntypedResource UntypedResource::new_pending(Uuid uuid, ResourceKind kind) {
    return UntypedResource(ResourceHeader{uuid, kind, ResourceState::pending()});
}

UntypedResource UntypedResource::new_unloaded(Uuid uuid, ResourceKind kind) {
    return UntypedResource(ResourceHeader{uuid, kind, ResourceState()});
}

Uuid UntypedResource::resource_uuid() const {
    return lock()->uuid;
}
ResourceKind UntypedResource::kind() const {
    return lock()->kind;
}
bool UntypedResource::is_loading() const {
    return lock()->state.is_loading();
}
bool UntypedResource::is_ok() const {
    return lock()->state.is_ok();
}

std::optional<Uuid> UntypedResource::type_uuid() const {
    auto header = lock();
    if (auto* data = header->state.data()) return data->type_uuid();
    return std::nullopt;
}

void UntypedResource::set_uuid(Uuid uuid) const {
    lock()->uuid = uuid;
}

void UntypedResource::make_pending() const {
    lock()->state.make_pending();
}

void UntypedResource::commit_ok(std::unique_ptr<ResourceData> data) const {
    lock()->state.commit(ResourceState::ok(std::move(data)));
}

void UntypedResource::commit_error(std::filesystem::path path, const LoadError& error) const {
    lock()->state.commit(ResourceState::load_error(std::move(path), LoadError::wrap(error)));
}

void UntypedResource::commit_error(std::filesystem::path path, std::string text) const {
    lock()->state.commit(ResourceState::load_error(std::move(path), LoadError::text(std::move(text))));
}

std::optional<WaitResult> UntypedResource::poll(const kelvane_core::task::Waker& waker) const {
    auto header = lock();
    const auto& value = header->state.value();
    if (std::holds_alternative<ResourceState::Pending>(value)) {
        header->state.register_waker(waker);
        return std::nullopt;
    }
    if (const auto* failed = std::get_if<ResourceState::LoadError>(&value))
        return std::unexpected(failed->error);
    if (std::holds_alternative<ResourceState::Ok>(value)) return WaitResult(*this);
    return std::unexpected(LoadError::text("Unloaded resource is not loading"));
}

kelvane_core::task::Task<WaitResult> UntypedResource::wait() const {
    UntypedResource self = *this;
    return kelvane_core::task::poll_fn(
        [self](const kelvane_core::task::Waker& waker) { return self.poll(waker); });
}

std::string UntypedResource::display() const {
    auto header = header_->try_safe_lock();
    if (!header) return "locked";
    return (*header)->display();
}

}  // namespace kelvane_resource
