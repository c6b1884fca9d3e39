#include "kelvane-core/dyntype/dyntype.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_core::dyntype {

DynTypeWrapper::DynTypeWrapper(std::unique_ptr<DynamicValue> value) : value_(std::move(value)) {
    if (!value_) common::panic("A DynTypeWrapper must hold a value.");
}

std::string DynTypeContainer::debug() const {
    return "DynTypeContainer(" + (value ? "Some(" + value->debug() + ")" : std::string("None")) + ")";
}

visitor::VisitResult DynTypeContainer::visit(std::string_view name, visitor::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return visitor::fail(std::move(region.error()));
    uuid::Uuid type_uuid = value ? value->value().type_uuid() : uuid::Uuid::nil();
    if (auto r = visitor::visit(type_uuid, "TypeUuid", visitor); !r) return r;
    if (!visitor.is_reading()) {
        return value ? value->value().visit("DynTypeData", visitor) : visitor::VisitResult{};
    }
    // Saved empty: the container is empty after the load too, whatever it
    // held before.
    if (type_uuid.is_nil()) {
        value.reset();
        return {};
    }
    const std::shared_ptr<DynTypeConstructorContainer> registry =
        visitor.blackboard.get<DynTypeConstructorContainer>();
    if (!registry) return visitor::fail(DynTypeError::no_registry().into_visit_error());
    std::optional<DynTypeWrapper> created = registry->try_create(type_uuid);
    if (!created) return visitor::fail(DynTypeError::unregistered_type(type_uuid).into_visit_error());
    if (auto r = created->value().visit("DynTypeData", visitor); !r) return r;
    value = std::move(created);
    return {};
}

DynTypeError DynTypeError::unregistered_type(uuid::Uuid type_uuid) {
    DynTypeError error(DynTypeErrorKind::UnregisteredType);
    error.type_uuid_ = type_uuid;
    return error;
}

DynTypeError DynTypeError::type_mismatch(std::string actual, std::string expected) {
    DynTypeError error(DynTypeErrorKind::TypeMismatch);
    error.actual_ = std::move(actual);
    error.expected_ = std::move(expected);
    return error;
}

std::string DynTypeError::to_string() const {
    switch (kind_) {
        case DynTypeErrorKind::ContainerEmpty:
            return "The container is empty";
        case DynTypeErrorKind::NoRegistry:
            return "Unable to deserialize a dynamic type, because there's no DynTypeConstructorContainer "
                   "provided!";
        case DynTypeErrorKind::UnregisteredType:
            return fmt::format(
                "Unable to deserialize a dynamic type, because there's no constructor provided for the {} "
                "type!",
                type_uuid_.to_string());
        case DynTypeErrorKind::TypeMismatch:
            return fmt::format("The actual type ({}) of the dynamic type is different ({}).", actual_,
                               expected_);
    }
    return {};
}

visitor::VisitError DynTypeError::into_visit_error() const {
    return visitor::VisitError::any(std::make_shared<const DynTypeError>(*this));
}

bool DynTypeConstructorContainer::add(const uuid::Uuid& type_uuid, std::string_view assembly_name,
                                      DynTypeConstructor constructor) {
    auto map = map_.safe_lock();
    return map
        ->try_emplace(type_uuid, DynTypeConstructorEntry{std::move(constructor), std::string(assembly_name)})
        .second;
}

std::optional<DynTypeWrapper> DynTypeConstructorContainer::try_create(const uuid::Uuid& type_uuid) {
    DynTypeConstructor constructor;
    {
        auto map = map_.safe_lock();
        const auto found = map->find(type_uuid);
        if (found == map->end()) return std::nullopt;
        constructor = found->second.constructor;
    }
    std::unique_ptr<DynamicValue> made = constructor ? constructor() : nullptr;
    if (!made) return std::nullopt;
    return DynTypeWrapper(std::move(made));
}

bool DynTypeConstructorContainer::remove(const uuid::Uuid& type_uuid) {
    return map_.safe_lock()->erase(type_uuid) > 0;
}

}  // namespace kelvane_core::dyntype
