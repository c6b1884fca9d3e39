#pragma once
// Borrowing several records of one pool at once, with the borrow rules
// checked at run time: any number of shared borrows of a record, or one
// exclusive borrow. The context has the pool to itself while it lives (the
// caller must not touch the pool otherwise); each access releases its
// borrow when it ends. Objects freed through the context keep their records
// out of reach until the context ends; then their indices go on the pool's
// free stack in the order they were freed.
//
// This guards against two accesses to one record within one thread, not
// against threads.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/panic.hpp"
#include "kelvane-core/pool/pool.hpp"

namespace kelvane_core::pool {

template <class T, class P>
class MultiBorrowContext {
public:
    using Record = PoolRecord<P>;

    // A borrow of one record; `Exclusive` decides which kind.
    template <class Ref, bool Exclusive>
    class Borrow {
    public:
        Borrow(Borrow&& other) noexcept
            : record_(std::exchange(other.record_, nullptr)), object_(other.object_) {}
        Borrow& operator=(Borrow&&) = delete;
        ~Borrow() {
            if (record_ == nullptr) return;
            if constexpr (Exclusive) {
                record_->borrow_count = 0;
            } else {
                --record_->borrow_count;
            }
        }

        Ref& operator*() const { return *object_; }
        Ref* operator->() const { return object_; }

    private:
        friend class MultiBorrowContext;
        Borrow(Record& record, Ref* object) : record_(&record), object_(object) {}

        Record* record_;
        Ref* object_;
    };

    using Ref = Borrow<const T, false>;
    using RefMut = Borrow<T, true>;

    explicit MultiBorrowContext(Pool<T, P>& pool) : pool_(pool) {}
    MultiBorrowContext(const MultiBorrowContext&) = delete;
    MultiBorrowContext& operator=(const MultiBorrowContext&) = delete;
    ~MultiBorrowContext() {
        pool_.free_stack_.insert(pool_.free_stack_.end(), freed_indices_.begin(), freed_indices_.end());
    }

    std::expected<Ref, PoolError> try_get(Handle<T> handle) {
        auto record = located(handle);
        if (!record) return std::unexpected(record.error());
        Record& r = **record;
        if (r.borrow_count < 0)
            return std::unexpected(PoolError::about(PoolErrorKind::AlreadyBorrowedMutably, handle));
        if (!r.payload.is_some()) return std::unexpected(PoolError::about(PoolErrorKind::NoObject, handle));
        if (r.borrow_count == std::numeric_limits<std::int64_t>::max()) {
            common::panic("The borrow count of a pool record overflowed.");
        }
        ++r.borrow_count;
        return Ref(r, r.payload.get());
    }

    std::expected<RefMut, PoolError> try_get_mut(Handle<T> handle) {
        auto record = located(handle);
        if (!record) return std::unexpected(record.error());
        Record& r = **record;
        if (auto refused = exclusive_refusal(r, handle)) return std::unexpected(*refused);
        if (!r.payload.is_some()) return std::unexpected(PoolError::about(PoolErrorKind::NoObject, handle));
        r.borrow_count = -1;
        return RefMut(r, r.payload.get());
    }

    // Exclusive access to the object's part of type U (see
    // ComponentProvider): the exclusive borrow's checks, then the object is
    // asked for the part. A missing part, or one of another type, is
    // WrongType and leaves the record as borrowable as before.
    template <class U>
    std::expected<Borrow<U, true>, PoolError> try_get_component_of_type_mut(Handle<T> handle) requires
        ComponentProvider<T> {
        auto record = located(handle);
        if (!record) return std::unexpected(record.error());
        Record& r = **record;
        if (auto refused = exclusive_refusal(r, handle)) return std::unexpected(*refused);
        T* object = r.payload.get();
        if (object == nullptr) return std::unexpected(PoolError::about(PoolErrorKind::NoObject, handle));
        const auto part = object->query_component_mut(reflect::type_id_of<U>);
        if (!part || part->type_id != reflect::type_id_of<U> || part->ptr == nullptr) {
            return std::unexpected(PoolError::about(PoolErrorKind::WrongType, handle));
        }
        r.borrow_count = -1;
        return Borrow<U, true>(r, static_cast<U*>(part->ptr));
    }

    // Takes the object out of an unborrowed record; the record is reused only
    // after the context ends.
    std::expected<typename P::Object, PoolError> free(Handle<T> handle) {
        auto record = located(handle);
        if (!record) return std::unexpected(record.error());
        Record& r = **record;
        if (auto refused = exclusive_refusal(r, handle)) return std::unexpected(*refused);
        auto object = r.payload.take();
        if (!object) return std::unexpected(PoolError::about(PoolErrorKind::NoObject, handle));
        freed_indices_.push_back(handle.index);
        return std::move(*object);
    }

private:
    std::expected<Record*, PoolError> located(Handle<T> handle) {
        if (handle.index >= pool_.records_.size()) {
            return std::unexpected(PoolError::index_out_of_range(handle.index));
        }
        Record& record = pool_.records_[handle.index];
        if (record.generation != handle.generation) {
            return std::unexpected(PoolError::stale_generation(handle.generation));
        }
        return &record;
    }

    static std::optional<PoolError> exclusive_refusal(const Record& record, Handle<T> handle) {
        if (record.borrow_count > 0) return PoolError::about(PoolErrorKind::AlreadyBorrowedImmutably, handle);
        if (record.borrow_count < 0) return PoolError::about(PoolErrorKind::AlreadyBorrowedMutably, handle);
        return std::nullopt;
    }

    Pool<T, P>& pool_;
    std::vector<std::uint32_t> freed_indices_;
};

}  // namespace kelvane_core::pool
