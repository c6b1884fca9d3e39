#pragma once
// A pool: a growable array of records, each a generation and an optional
// object, with a stack of free record indices (the index freed last is reused
// first). Objects are named by generational handles (handle.hpp).
//
// Invariants the pool guards: every index on the free stack is below the
// record count and names an empty record; an empty record whose index is not
// on the free stack is reserved (its object is out with a ticket); occupied
// records have generation 1 or more. No operation removes a record.
//
// The try_ accesses return a PoolError; the others stop the program with the
// error's text. Pools are plain single-thread data; a pool shared between
// threads is protected by its owner.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <exception>
#include <expected>
#include <iterator>
#include <limits>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/pool/payload.hpp"
#include "kelvane-core/pool/pool_error.hpp"
#include "kelvane-core/reflect/type_id.hpp"

namespace kelvane_core::reflect {
struct AnyRef;
struct AnyMut;
}  // namespace kelvane_core::reflect

namespace kelvane_core::visitor {
template <class T>
struct Visit;
}  // namespace kelvane_core::visitor

namespace kelvane_core::pool {

// An object that hands out a part of itself by type: the typed accesses
// (try_get, try_get_mut, the several-borrow context's typed access) ask the
// object through it. An object answers for its own type and for the parts it
// designates (a scene node for its light or animation data), and with none
// for any other type. A view it hands out must carry the id of the type the
// pointer really points to; the typed accesses check it.
template <class T>
concept ComponentProvider = requires(const T& object, T& mutable_object, reflect::TypeId id) {
    { object.query_component_ref(id) } -> std::same_as<std::optional<reflect::AnyRef>>;
    { mutable_object.query_component_mut(id) } -> std::same_as<std::optional<reflect::AnyMut>>;
};

template <class T, class P>
class Pool;
template <class T, class P = OptionPayload<T>>
class MultiBorrowContext;

// The borrow state kept by the several-borrow context: 0 none, n > 0 n
// shared borrows, -1 one exclusive borrow. New, loaded and copied records
// start at 0.
template <class P>
struct PoolRecord {
    std::uint32_t generation = 0;
    P payload;
    std::int64_t borrow_count = 0;

    PoolRecord() = default;
    PoolRecord(std::uint32_t generation_, P payload_)
        : generation(generation_), payload(std::move(payload_)) {}
    PoolRecord(const PoolRecord& other) : generation(other.generation), payload(other.payload) {}
    PoolRecord(PoolRecord&&) = default;
    PoolRecord& operator=(const PoolRecord& other) {
        generation = other.generation;
        payload = other.payload;
        borrow_count = 0;
        return *this;
    }
    PoolRecord& operator=(PoolRecord&&) = default;
};

// The index of a record whose object was taken out. It must go back to its
// pool through return_with_ticket or forget_ticket; one destroyed unconsumed
// stops the program.
template <class T>
class PoolTicket {
public:
    PoolTicket(PoolTicket&& other) noexcept
        : index_(other.index_), live_(std::exchange(other.live_, false)) {}
    PoolTicket& operator=(PoolTicket&&) = delete;
    ~PoolTicket() noexcept(false) {
        // While another failure unwinds, that one is the report.
        if (live_ && std::uncaught_exceptions() == 0) {
            common::panic(
                fmt::format("An object at index {} must be returned to a pool it was taken from! Call "
                            "Pool::forget_ticket if you don't need the object anymore.",
                            index_));
        }
    }

    std::uint32_t index() const { return index_; }

private:
    template <class, class>
    friend class Pool;
    explicit PoolTicket(std::uint32_t index) : index_(index) {}
    void consume() { live_ = false; }

    std::uint32_t index_;
    bool live_ = true;
};

namespace detail {

// The debug form of a stored object: its own debug(), a quoted string, or
// its formatted value.
template <class V>
std::string debug_text(const V& value) {
    if constexpr (requires {
                      { value.debug() } -> std::convertible_to<std::string>;
                  }) {
        return value.debug();
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        return common::debug_quoted(value);
    } else {
        return fmt::format("{}", value);
    }
}

[[noreturn]] void generation_overflow(std::uint32_t index, std::source_location where);

}  // namespace detail

template <class T, class P = OptionPayload<T>>
class Pool {
    static_assert(PayloadHolder<P, T>);

public:
    using Object = typename P::Object;
    using Record = PoolRecord<P>;

    Pool() = default;

    // Spawning reuses the top of the free stack (its generation grows by one)
    // or appends a record at generation 1.
    Handle<T> spawn(Object object) {
        return spawn_with([&object](Handle<T>) { return std::move(object); });
    }

    // The same, the object made by `produce`, which is given the handle the
    // object will have.
    template <class F>
    Handle<T> spawn_with(F&& produce) {
        if (free_stack_.empty()) {
            const Handle<T> handle(record_count(), 1);
            records_.emplace_back(1, P(std::forward<F>(produce)(handle)));
            return handle;
        }
        const std::uint32_t index = free_stack_.back();
        free_stack_.pop_back();
        if (index >= records_.size()) {
            common::panic(fmt::format("free stack contained invalid index: {}",
                                      PoolError::index_out_of_range(index).text()));
        }
        Record& record = records_[index];
        if (record.payload.is_some()) {
            common::panic(fmt::format(
                "Attempt to spawn an object at pool record with payload! Record index is {}", index));
        }
        const Handle<T> handle(index, next_generation(index));
        record.generation = handle.generation;
        record.payload.replace(std::forward<F>(produce)(handle));
        return handle;
    }

    // Stores the object at a chosen index, with the given generation (0: the
    // record's next one). An occupied index gives the object back and changes
    // nothing; an index past the end appends free gap records before it.
    std::expected<Handle<T>, Object> spawn_at_internal(std::uint32_t index, std::uint32_t generation,
                                                       Object object) {
        if (index < records_.size()) {
            Record& record = records_[index];
            if (record.payload.is_some()) return std::unexpected(std::move(object));
            const auto on_stack = std::find(free_stack_.rbegin(), free_stack_.rend(), index);
            if (on_stack == free_stack_.rend()) {
                common::panic(
                    "free_stack must contain the index of the empty record (most likely attempting to spawn "
                    "at a "
                    "reserved index)!");
            }
            free_stack_.erase(std::next(on_stack).base());
            record.generation = generation == 0 ? next_generation(index) : generation;
            record.payload.replace(std::move(object));
            return Handle<T>(index, record.generation);
        }
        for (std::uint32_t gap = record_count(); gap < index; ++gap) {
            records_.emplace_back(1, P());
            free_stack_.push_back(gap);
        }
        records_.emplace_back(generation == 0 ? 1 : generation, P(std::move(object)));
        return Handle<T>(index, records_.back().generation);
    }

    // The handle the next spawn will return; changes nothing.
    Handle<T> next_spawn_handle() const {
        if (free_stack_.empty()) return Handle<T>(record_count(), 1);
        const std::uint32_t index = free_stack_.back();
        if (index >= records_.size()) {
            common::panic(fmt::format("free stack contained invalid index: {}",
                                      PoolError::index_out_of_range(index).text()));
        }
        return Handle<T>(index, next_generation(index));
    }

    // The object's part of type U, asked of the object through its
    // ComponentProvider operations after the handle's checks; none, or a
    // part of another type, is WrongType.
    template <class U>
    std::expected<const U*, PoolError> try_get(Handle<T> handle) const requires ComponentProvider<T> {
        auto record = checked(handle);
        if (!record) return std::unexpected(record.error());
        const auto part = (*record)->payload.get()->query_component_ref(reflect::type_id_of<U>);
        if (!part || part->type_id != reflect::type_id_of<U> || part->ptr == nullptr) {
            return std::unexpected(PoolError::about(PoolErrorKind::WrongType, handle));
        }
        return static_cast<const U*>(part->ptr);
    }
    template <class U>
    std::expected<U*, PoolError> try_get_mut(Handle<T> handle) requires ComponentProvider<T> {
        auto record = checked(handle);
        if (!record) return std::unexpected(record.error());
        const auto part =
            const_cast<Record*>(*record)->payload.get()->query_component_mut(reflect::type_id_of<U>);
        if (!part || part->type_id != reflect::type_id_of<U> || part->ptr == nullptr) {
            return std::unexpected(PoolError::about(PoolErrorKind::WrongType, handle));
        }
        return static_cast<U*>(part->ptr);
    }

    std::expected<const T*, PoolError> try_borrow(Handle<T> handle) const {
        auto record = checked(handle);
        if (!record) return std::unexpected(record.error());
        return (*record)->payload.get();
    }
    std::expected<T*, PoolError> try_borrow_mut(Handle<T> handle) {
        auto record = checked(handle);
        if (!record) return std::unexpected(record.error());
        return const_cast<Record*>(*record)->payload.get();
    }

    // The common path is inline: one bounds test, one compare, one
    // occupancy test.
    const T& borrow(Handle<T> handle, std::source_location where = std::source_location::current()) const {
        if (handle.index < records_.size()) [[likely]] {
            const Record& record = records_[handle.index];
            if (record.generation == handle.generation) [[likely]] {
                if (const T* object = record.payload.get()) [[likely]]
                    return *object;
            }
        }
        fail_access(handle, where);
    }
    T& borrow_mut(Handle<T> handle, std::source_location where = std::source_location::current()) {
        return const_cast<T&>(std::as_const(*this).borrow(handle, where));
    }

    // Two different records at once.
    std::pair<T&, T&> borrow_two_mut(Handle<T> a, Handle<T> b,
                                     std::source_location where = std::source_location::current()) {
        if (a.index == b.index) {
            common::panic(fmt::format("Cannot borrow the record at index {} mutably twice at once.", a.index),
                          where);
        }
        T& first = borrow_mut(a, where);
        T& second = borrow_mut(b, where);
        return {first, second};
    }

    // The index of a freed record goes on the free stack; its generation is
    // kept, so a handle to it reports NoObject until the record is reused and
    // StaleGeneration after.
    Object free(Handle<T> handle, std::source_location where = std::source_location::current()) {
        auto record = checked(handle);
        if (!record) common::panic(record.error().text(), where);
        Object object = std::move(*const_cast<Record*>(*record)->payload.take());
        free_stack_.push_back(handle.index);
        return object;
    }

    // Takes the object out and keeps the record reserved: no spawn reuses it
    // and the generation stays, so the handle names the object again once it
    // is returned.
    std::pair<PoolTicket<T>, Object> take_with_ticket(
        Handle<T> handle, std::source_location where = std::source_location::current()) {
        auto taken = try_take_with_ticket(handle);
        if (!taken) common::panic(checked(handle).error().text(), where);
        return std::move(*taken);
    }

    std::optional<std::pair<PoolTicket<T>, Object>> try_take_with_ticket(Handle<T> handle) {
        auto record = checked(handle);
        if (!record) return std::nullopt;
        Object object = std::move(*const_cast<Record*>(*record)->payload.take());
        return std::pair<PoolTicket<T>, Object>(PoolTicket<T>(handle.index), std::move(object));
    }

    void return_with_ticket(PoolTicket<T>&& ticket, Object object) {
        if (ticket.index() >= records_.size()) common::panic("Ticket index was invalid");
        Record& record = records_[ticket.index()];
        if (record.payload.is_some()) common::panic("assertion failed: old.is_none()");
        record.payload.replace(std::move(object));
        ticket.consume();
    }

    // The reserved record stays reserved: nothing needs it afterwards.
    void forget_ticket(PoolTicket<T>&& ticket) { ticket.consume(); }

    std::uint32_t alive_count() const {
        std::uint64_t count = 0;
        for (const Record& record : records_) count += record.payload.is_some() ? 1 : 0;
        if (count > std::numeric_limits<std::uint32_t>::max()) common::panic("alive_count overflowed u32");
        return static_cast<std::uint32_t>(count);
    }

    std::uint32_t record_count() const {
        if (records_.size() > std::numeric_limits<std::uint32_t>::max()) {
            common::panic("records.len() overflowed u32");
        }
        return static_cast<std::uint32_t>(records_.size());
    }

    // The handle of the record at `index` as it stands, or none when there is
    // no such record or its generation is 0. Walks over records use it.
    Handle<T> handle_from_index(std::uint32_t index) const {
        if (index >= records_.size() || records_[index].generation == 0) return Handle<T>::NONE;
        return Handle<T>(index, records_[index].generation);
    }

    // The occupied records in index order, each with its current handle:
    // for (auto [handle, object] : pool.pairs()).
    template <class PoolRef, class Ref>
    class PairRange {
    public:
        class iterator {
        public:
            using value_type = std::pair<Handle<T>, Ref>;
            using difference_type = std::ptrdiff_t;

            iterator(PoolRef* pool, std::size_t at) : pool_(pool), at_(at) { skip_empty(); }
            value_type operator*() const {
                auto& record = pool_->records_[at_];
                return {Handle<T>(static_cast<std::uint32_t>(at_), record.generation), *record.payload.get()};
            }
            iterator& operator++() {
                ++at_;
                skip_empty();
                return *this;
            }
            bool operator==(const iterator& other) const { return at_ == other.at_; }

        private:
            void skip_empty() {
                while (at_ < pool_->records_.size() && !pool_->records_[at_].payload.is_some()) ++at_;
            }
            PoolRef* pool_;
            std::size_t at_;
        };

        explicit PairRange(PoolRef* pool) : pool_(pool) {}
        iterator begin() const { return iterator(pool_, 0); }
        iterator end() const { return iterator(pool_, pool_->records_.size()); }

    private:
        PoolRef* pool_;
    };

    PairRange<Pool, T&> pairs() { return PairRange<Pool, T&>(this); }
    PairRange<const Pool, const T&> pairs() const { return PairRange<const Pool, const T&>(this); }

    // "Pool { 0:1: 10, 2:1: 30 }": the occupied records by handle; empty and
    // reserved ones are left out.
    std::string debug() const {
        std::string out = "Pool";
        bool first = true;
        for (auto [handle, object] : pairs()) {
            out += first ? " { " : ", ";
            first = false;
            out += handle.to_string() + ": " + detail::debug_text(object);
        }
        if (!first) out += " }";
        return out;
    }

    const std::vector<Record>& records() const { return records_; }
    const std::vector<std::uint32_t>& free_stack() const { return free_stack_; }

    // The object of the record at `index`, or null when the record is empty
    // (free or reserved) or there is no such record. Walks over records use it.
    const T* object_at(std::uint64_t index) const {
        return index < records_.size() ? records_[index].payload.get() : nullptr;
    }
    T* object_at(std::uint64_t index) {
        return index < records_.size() ? records_[index].payload.get() : nullptr;
    }

    // A pool made of records and a free stack that come from outside (a
    // loaded file), when they keep the pool's invariants: every index on the
    // free stack is below the record count, names an empty record, appears
    // once and names a record whose generation can still grow; occupied
    // records have generation 1 or more. Otherwise the first broken rule, in
    // words, and nothing is made. Borrow counts start at 0.
    static std::expected<Pool, std::string> try_from_parts(std::vector<Record> records,
                                                           std::vector<std::uint32_t> free_stack) {
        if (records.size() > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(
                fmt::format("The pool has {} records, more than a handle can name.", records.size()));
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].borrow_count = 0;
            if (records[i].payload.is_some() && records[i].generation == 0) {
                return std::unexpected(
                    fmt::format("The pool's record {} holds an object but has generation 0.", i));
            }
        }
        std::vector<bool> listed(records.size(), false);
        for (const std::uint32_t index : free_stack) {
            if (index >= records.size()) {
                return std::unexpected(
                    fmt::format("The pool's free stack names record {}, but the pool has {} {}.", index,
                                records.size(), records.size() == 1 ? "record" : "records"));
            }
            if (records[index].payload.is_some()) {
                return std::unexpected(
                    fmt::format("The pool's free stack names record {}, which holds an object.", index));
            }
            if (listed[index]) {
                return std::unexpected(
                    fmt::format("The pool's free stack names record {} more than once.", index));
            }
            listed[index] = true;
            if (records[index].generation == std::numeric_limits<std::uint32_t>::max()) {
                return std::unexpected(
                    fmt::format("The pool's free stack names record {}, whose generation {} cannot grow.",
                                index, records[index].generation));
            }
        }
        Pool pool;
        pool.records_ = std::move(records);
        pool.free_stack_ = std::move(free_stack);
        return pool;
    }

private:
    template <class, class>
    friend class MultiBorrowContext;
    // The saved form (kelvane-core/visitor/pool.hpp) writes the records as
    // they are.
    template <class>
    friend struct visitor::Visit;

    // The checks every access by handle makes, in order: index, generation,
    // occupancy.
    std::expected<const Record*, PoolError> checked(Handle<T> handle) const {
        if (handle.index >= records_.size())
            return std::unexpected(PoolError::index_out_of_range(handle.index));
        const Record& record = records_[handle.index];
        if (record.generation != handle.generation) {
            return std::unexpected(PoolError::stale_generation(handle.generation));
        }
        if (!record.payload.is_some())
            return std::unexpected(PoolError::about(PoolErrorKind::NoObject, handle));
        return &record;
    }

    [[noreturn, gnu::cold, gnu::noinline]] void fail_access(Handle<T> handle,
                                                            std::source_location where) const {
        common::panic(checked(handle).error().text(), where);
    }

    std::uint32_t next_generation(std::uint32_t index) const {
        const std::uint32_t generation = records_[index].generation;
        if (generation == std::numeric_limits<std::uint32_t>::max()) {
            detail::generation_overflow(index, std::source_location::current());
        }
        return generation + 1;
    }

    std::vector<Record> records_;
    std::vector<std::uint32_t> free_stack_;
};

}  // namespace kelvane_core::pool
