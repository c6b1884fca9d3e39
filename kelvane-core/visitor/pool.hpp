#pragma once
// The saved form of pools. A pool keeps every record's generation and its
// free stack across a save and a load, so handles saved beside it still name
// their objects afterwards.
//
//   Pool     region: "Records" (region: "Length" U32, then "Item0",
//            "Item1", ... one record each, free and reserved ones included),
//            then "FreeStack" in the list form (bottom of the stack first)
//   record   region: "Generation" (U32), then the payload under "Payload"
//   payload  the default holder: region "Payload" with "IsSome" (U8) and,
//            when 1, the object under "Data"; another holder (the scene
//            graph's node container) writes a layout of its own
//
// Loading reads the whole pool aside and takes it only when it keeps the
// pool's invariants (Pool::try_from_parts): a damaged file is an error and
// leaves the pool as it was, instead of a pool that stops the program at a
// later spawn or lets the none handle name an object. The stored record
// count never sizes an allocation: records are appended as they are read.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::visitor {

template <class T>
struct Visit<pool::OptionPayload<T>> {
    static VisitResult visit(pool::OptionPayload<T>& value, std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        std::uint8_t is_some = value.is_some() ? 1 : 0;
        if (auto r = visit_field(is_some, "IsSome", visitor); !r) return r;
        if (!visitor.is_reading())
            return is_some != 0 ? visitor::visit(*value.get(), "Data", visitor) : VisitResult{};
        // Any stored value but 0 counts as present.
        if (is_some == 0) {
            (void)value.take();
            return {};
        }
        T data{};
        if (auto r = visitor::visit(data, "Data", visitor); !r) return r;
        (void)value.replace(std::move(data));
        return {};
    }
};

template <class P>
struct Visit<pool::PoolRecord<P>> {
    static VisitResult visit(pool::PoolRecord<P>& record, std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        if (auto r = visit_field(record.generation, "Generation", visitor); !r) return r;
        return visitor::visit(record.payload, "Payload", visitor);
    }
};

template <class T, class P>
struct Visit<pool::Pool<T, P>> {
    using Pool = pool::Pool<T, P>;
    using Record = typename Pool::Record;

    static VisitResult visit(Pool& value, std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        return visitor.is_reading() ? read(value, visitor) : write(value, visitor);
    }

private:
    static VisitResult write(Pool& value, Visitor& visitor) {
        {
            auto records = visitor.enter_region("Records");
            if (!records) return fail(std::move(records.error()));
            if (auto r = detail::count_fits(value.records_.size(), "Records"); !r) return r;
            std::uint32_t length = static_cast<std::uint32_t>(value.records_.size());
            if (auto r = visit_field(length, "Length", visitor); !r) return r;
            for (std::size_t i = 0; i < value.records_.size(); ++i) {
                if (auto r = visitor::visit(value.records_[i], detail::item_name(i), visitor); !r) return r;
            }
        }
        return visitor::visit(value.free_stack_, "FreeStack", visitor);
    }

    static VisitResult read(Pool& value, Visitor& visitor) {
        std::vector<Record> records;
        {
            auto region = visitor.enter_region("Records");
            if (!region) return fail(std::move(region.error()));
            std::uint32_t length = 0;
            if (auto r = visit_field(length, "Length", visitor); !r) return r;
            for (std::uint32_t i = 0; i < length; ++i) {
                Record record;
                if (auto r = visitor::visit(record, detail::item_name(i), visitor); !r) return r;
                records.push_back(std::move(record));
            }
        }
        std::vector<std::uint32_t> free_stack;
        if (auto r = visitor::visit(free_stack, "FreeStack", visitor); !r) return r;
        auto loaded = Pool::try_from_parts(std::move(records), std::move(free_stack));
        if (!loaded) return fail(VisitError::user(std::move(loaded.error())));
        value = std::move(*loaded);
        return {};
    }
};

}  // namespace kelvane_core::visitor
