#include "kelvane-resource/untyped.hpp"

#include "kelvane-core/log/log.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_resource {

namespace kv = kelvane_core::visitor;
using kelvane_core::visitor::VisitError;
using kelvane_core::visitor::VisitResult;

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

namespace {

constexpr std::string_view header_type_name =
    "kelvane_core::sync::Mutex<kelvane_resource::untyped::ResourceHeader>";

std::shared_ptr<ResourceManager> manager_of(const kv::Visitor& visitor, std::string_view missing) {
    auto manager = visitor.blackboard.get<ResourceManager>();
    if (!manager) common::panic(std::string(missing));
    return manager;
}

}  // namespace

VisitResult UntypedResource::visit_with_type_uuid(std::string_view name, std::optional<Uuid> required_type,
                                                  kv::Visitor& visitor) {
    if (!visitor.is_reading()) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        Uuid uuid = resource_uuid();
        if (auto r = kv::visit(uuid, "Uuid", visitor); !r) return r;
        bool embedded_ok = false;
        {
            auto header = lock();
            if (header->kind == ResourceKind::External) return {};
            embedded_ok = header->state.is_ok();
        }
        if (embedded_ok) return write_embedded(visitor);
        bool marker = true;
        return kv::visit(marker, "Default", visitor);
    }

    {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        Uuid uuid;
        if (auto r = kv::visit(uuid, "Uuid", visitor); !r) return r;
        bool marker = false;
        if (!kv::visit(marker, "Default", visitor)) marker = false;
        const auto children = visitor.child_region_names();
        if (marker) {
            *this = UntypedResource();
            set_uuid(uuid);
        } else if (std::ranges::find(children, std::string_view("Embedded")) != children.end()) {
            if (auto r = read_embedded(visitor); !r) return r;
            set_uuid(uuid);
            if (required_type) {
                if (auto actual = type_uuid(); actual && *actual != *required_type) {
                    return kv::fail(VisitError::user(
                        fmt::format("Unable to deserialize untyped resource into its typed version, because "
                                    "types do not match! Untyped resource has {} type, but the required type "
                                    "is {}.",
                                    *actual, *required_type)));
                }
            }
        } else {
            *this = new_unloaded(uuid, ResourceKind::External);
        }
    }
    auto manager = manager_of(visitor, "Resource manager must be available when deserializing resources!");
    manager->state()->request_resource(*this);
    return {};
}

VisitResult UntypedResource::write_embedded(kv::Visitor& visitor) {
    auto region = visitor.enter_region("Embedded");
    if (!region) return kv::fail(std::move(region.error()));
    std::uint64_t id = 0;
    for (const auto& [known_id, known] : visitor.shared_objects)
        if (known.object.get() == header_.get()) id = known_id;
    const bool first = id == 0;
    if (first) {
        id = visitor.next_shared_id++;
        visitor.shared_type_names.insert_or_assign(id, std::string(header_type_name));
        visitor.shared_objects.insert_or_assign(
            id, kv::SharedObject{header_, kelvane_core::reflect::type_id_of<SharedHeader>, header_type_name});
    }
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (!first) return {};
    auto data_region = visitor.enter_region("ArcData");
    if (!data_region) return kv::fail(std::move(data_region.error()));
    auto header = lock();
    if (header->kind == ResourceKind::External)
        return kv::fail(VisitError::user("Writing an external resource"));
    ResourceData* data = header->state.data();
    if (data == nullptr) return kv::fail(VisitError::user("Writing an embedded resource that is not ok."));
    Uuid type = data->type_uuid();
    if (auto r = kv::visit(type, "TypeUuid", visitor); !r) return r;
    return data->visit("Data", visitor);
}

VisitResult UntypedResource::read_embedded(kv::Visitor& visitor) {
    auto region = visitor.enter_region("Embedded");
    if (!region) return kv::fail(std::move(region.error()));
    std::uint64_t id = 0;
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (auto known = visitor.shared_objects.find(id); known != visitor.shared_objects.end()) {
        if (known->second.type != kelvane_core::reflect::type_id_of<SharedHeader>) {
            const bool named = visitor.shared_type_names.contains(id);
            return kv::fail(
                kv::errors::TypeMismatch{header_type_name, named ? known->second.type_name : "@MISSING"});
        }
        header_ = std::static_pointer_cast<SharedHeader>(known->second.object);
        return {};
    }
    // Read into a header of its own: the handle given may be shared with
    // others, who must not see half-read data.
    auto fresh = std::make_shared<SharedHeader>();
    visitor.shared_type_names.insert_or_assign(id, std::string(header_type_name));
    visitor.shared_objects.insert_or_assign(
        id, kv::SharedObject{fresh, kelvane_core::reflect::type_id_of<SharedHeader>, header_type_name});
    auto forget = [&](VisitResult result) {
        visitor.shared_type_names.erase(id);
        visitor.shared_objects.erase(id);
        return result;
    };
    auto data_region = visitor.enter_region("ArcData");
    if (!data_region) return forget(kv::fail(std::move(data_region.error())));
    Uuid type;
    if (auto r = kv::visit(type, "TypeUuid", visitor); !r) return forget(r);
    std::unique_ptr<ResourceData> data;
    {
        auto manager = manager_of(visitor,
                                  "Resource data constructor container must be provided when "
                                  "serializing resources!");
        auto constructors = manager->state()->constructors();
        data = constructors->safe_lock()->try_create(type);
    }
    if (!data)
        return forget(
            kv::fail(VisitError::user(fmt::format("There's no constructor registered for type {}!", type))));
    if (auto r = data->visit("Data", visitor); !r) return forget(r);
    {
        auto header = fresh->safe_lock();
        header->kind = ResourceKind::Embedded;
        header->state = ResourceState::ok(std::move(data));
    }
    header_ = std::move(fresh);
    return {};
}

VisitResult UntypedResource::visit(std::string_view name, kv::Visitor& visitor) {
    auto result = visit_with_type_uuid(name, std::nullopt, visitor);
    if (!result) {
        const std::string text = result.error().to_string();
        kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Error,
                                        fmt::format("Resource error for untyped resource: {}", text));
        commit_error({}, text);
    }
    return result;
}

std::string UntypedResource::display() const {
    auto header = header_->try_safe_lock();
    if (!header) return "locked";
    return (*header)->display();
}

}  // namespace kelvane_resource
