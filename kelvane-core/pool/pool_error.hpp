#pragma once
// The error of access by handle. Each kind carries one value: an index, a
// generation or a handle. Its text is a fixed English sentence; the accesses
// that do not return errors stop the program with the same text.

#include <cstdint>
#include <ostream>
#include <string>

#include "kelvane-core/pool/handle.hpp"

namespace kelvane_core::pool {

enum class PoolErrorKind {
    IndexOutOfRange,           // value: the index
    StaleGeneration,           // value: the handle's generation
    WrongType,                 // value: the handle
    NoObject,                  // value: the handle
    MissingComponent,          // value: the handle
    AlreadyBorrowedMutably,    // value: the handle
    AlreadyBorrowedImmutably,  // value: the handle
    DependentHandleInvalid,    // value: the handle
};

struct PoolError {
    PoolErrorKind kind = PoolErrorKind::NoObject;
    std::uint32_t number = 0;  // the index or generation of the first two kinds
    ErasedHandle handle;       // the handle of the others

    static PoolError index_out_of_range(std::uint32_t index) {
        return {PoolErrorKind::IndexOutOfRange, index, {}};
    }
    static PoolError stale_generation(std::uint32_t generation) {
        return {PoolErrorKind::StaleGeneration, generation, {}};
    }
    static PoolError about(PoolErrorKind kind, ErasedHandle handle) { return {kind, 0, handle}; }

    std::string text() const;
    // The debug form is the text.
    std::string debug() const { return text(); }

    bool operator==(const PoolError&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const PoolError& e) { return out << e.text(); }
};

}  // namespace kelvane_core::pool
