#include "kelvane-core/pool/pool_error.hpp"

namespace kelvane_core::pool {

std::string PoolError::text() const {
    switch (kind) {
        case PoolErrorKind::IndexOutOfRange:
            return fmt::format("The index {} of the handle is invalid and does not point to any object!",
                               number);
        case PoolErrorKind::StaleGeneration:
            return fmt::format(
                "The generation {} of the handle is invalid! It means that the object at the handle was "
                "freed "
                "and it position was taken by some other object.",
                number);
        case PoolErrorKind::WrongType:
            return fmt::format(
                "The type of the object at the handle {} is different from what was requested!", handle);
        case PoolErrorKind::NoObject:
            return fmt::format("There's no object at {} handle.", handle);
        case PoolErrorKind::MissingComponent:
            return fmt::format("An object at {} handle does not have such component.", handle);
        case PoolErrorKind::AlreadyBorrowedMutably:
            return fmt::format(
                "An object at {} handle cannot be borrowed immutably, because it is already borrowed "
                "mutably.",
                handle);
        case PoolErrorKind::AlreadyBorrowedImmutably:
            return fmt::format(
                "An object at {} handle cannot be borrowed mutably, because it is already borrowed "
                "immutably.",
                handle);
        case PoolErrorKind::DependentHandleInvalid:
            return fmt::format(
                "Unable to fetch the dependent object by handle {}, because the handle is invalid!", handle);
    }
    return "An unknown pool error.";
}

}  // namespace kelvane_core::pool
