// Saved pools: the layout against a committed file, loading back with every
// generation and the free stack, handles, a holder with a layout of its own,
// and damaged files refused with the pool left as it was.

#include "kelvane-core/visitor/pool.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kelvane-core/visitor/ascii.hpp"
#include "kelvane-core/visitor/values.hpp"

namespace kelvane_core_tests::pool_saved {

namespace kv = kelvane_core::visitor;
using kelvane_core::pool::Handle;
using kelvane_core::pool::Pool;
using kv::Visitor;
using kv::VisitResult;

struct Crate {
    std::string label;
    std::uint32_t mass = 0;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(label, "Label", visitor); !r) return r;
        return kv::visit(mass, "Mass", visitor);
    }
    bool operator==(const Crate&) const = default;
};

using CrateHandle = Handle<Crate>;

// {0: occupied, generation 3}, {1: free, generation 2}, free stack [1].
Pool<Crate> golden_pool() {
    Pool<Crate> pool;
    EXPECT_EQ(pool.spawn_at_internal(1, 2, Crate{"spare", 1}).value(), CrateHandle(1, 2));
    EXPECT_EQ(pool.spawn_at_internal(0, 3, Crate{"ballast", 250}).value(), CrateHandle(0, 3));
    (void)pool.free(CrateHandle(1, 2));
    return pool;
}

std::string golden_path() {
    return std::string(VELARKIN_SOURCE_DIR) + "/kelvane-core/tests/data/pool_golden.txt";
}

bool regenerating_golden() {
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    return regenerate != nullptr && std::string(regenerate) == "1";
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> as_bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Reads the pool saved under "Crates" out of a whole file.
VisitResult load_into(Pool<Crate>& pool, const std::vector<std::uint8_t>& file) {
    auto reader = Visitor::load_from_memory(file);
    if (!reader) return kv::fail(std::move(reader.error()));
    return kv::visit(pool, "Crates", *reader);
}

TEST(PoolSaved, TheLayoutMatchesTheCommittedFileAndLoadsBackWithGenerationsAndFreeStack) {
    Pool<Crate> pool = golden_pool();
    Visitor writer;
    ASSERT_TRUE(kv::visit(pool, "Crates", writer).has_value());
    const auto text = writer.save_ascii_to_string();
    ASSERT_TRUE(text.has_value()) << text.error();
    if (regenerating_golden()) std::ofstream(golden_path(), std::ios::binary) << *text;
    const std::string committed = read_text(golden_path());
    ASSERT_FALSE(committed.empty()) << golden_path();
    EXPECT_EQ(*text, committed);

    // The names and numbers of the layout, read straight out of the tree.
    auto reader = Visitor::load_from_memory(as_bytes(committed));
    ASSERT_TRUE(reader.has_value()) << reader.error();
    {
        auto crates = reader->enter_region("Crates");
        ASSERT_TRUE(crates.has_value());
        EXPECT_EQ(reader->child_region_names(), (std::vector<std::string_view>{"Records", "FreeStack"}));
        {
            auto records = reader->enter_region("Records");
            ASSERT_TRUE(records.has_value());
            EXPECT_EQ(std::get<std::uint32_t>(reader->find_field("Length")->kind), 2u);
            const struct {
                const char* item;
                std::uint32_t generation;
                std::uint8_t is_some;
            } expected[] = {{"Item0", 3, 1}, {"Item1", 2, 0}};
            for (const auto& e : expected) {
                auto item = reader->enter_region(e.item);
                ASSERT_TRUE(item.has_value());
                EXPECT_EQ(std::get<std::uint32_t>(reader->find_field("Generation")->kind), e.generation);
                auto payload = reader->enter_region("Payload");
                ASSERT_TRUE(payload.has_value());
                EXPECT_EQ(std::get<std::uint8_t>(reader->find_field("IsSome")->kind), e.is_some);
                EXPECT_EQ(reader->child_region_names().size(), e.is_some) << e.item;  // "Data"
            }
        }
        auto stack = reader->enter_region("FreeStack");
        ASSERT_TRUE(stack.has_value());
        EXPECT_EQ(std::get<std::uint32_t>(reader->find_field("Length")->kind), 1u);
        EXPECT_EQ(std::get<std::uint32_t>(reader->find_field("Item0")->kind), 1u);
    }

    // Loaded over a pool holding other things: the saved pool, exactly.
    Pool<Crate> loaded;
    loaded.spawn(Crate{"old", 1});
    loaded.spawn(Crate{"older", 2});
    loaded.spawn(Crate{"oldest", 3});
    ASSERT_TRUE(load_into(loaded, as_bytes(committed)).has_value());
    EXPECT_EQ(loaded.record_count(), 2u);
    EXPECT_EQ(loaded.free_stack(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(loaded.borrow(CrateHandle(0, 3)), (Crate{"ballast", 250}));
    EXPECT_EQ(loaded.try_borrow(CrateHandle(1, 2)).error().text(), "There's no object at 1:2 handle.");
    EXPECT_EQ(loaded.spawn(Crate{"new", 5}), CrateHandle(1, 3));
    EXPECT_EQ(loaded.spawn(Crate{"newer", 6}), CrateHandle(2, 1));
}

TEST(PoolSaved, AHandleLoadsAsSavedWhateverThePoolHolds) {
    struct Case {
        CrateHandle handle;
    } cases[] = {{CrateHandle(5, 2)}, {CrateHandle::NONE}, {CrateHandle(4294967295u, 4294967295u)}};
    for (const Case& c : cases) {
        Visitor writer;
        CrateHandle saved = c.handle;
        ASSERT_TRUE(kv::visit(saved, "Target", writer).has_value());
        EXPECT_EQ(writer.node(writer.current_node().children[0]).fields.size(), 2u);
        auto reader = Visitor::load_from_memory(*writer.save_binary_to_memory());
        CrateHandle loaded(9, 9);
        ASSERT_TRUE(kv::visit(loaded, "Target", *reader).has_value());
        EXPECT_EQ(loaded, c.handle);
    }
}

// A holder with a saved layout of its own, as the scene graph's node
// container has: a boxed object, region "Payload" with "Kind" and, for a
// held object, "Sides" beside it.
struct Shape {
    std::uint32_t sides = 0;
    bool operator==(const Shape&) const = default;
};

class ShapeHolder {
public:
    using Object = std::unique_ptr<Shape>;
    static constexpr std::string_view type_name = "kelvane_core_tests::pool_saved::ShapeHolder";

    ShapeHolder() = default;
    explicit ShapeHolder(Object object) : shape_(std::move(object)) {}
    ShapeHolder(const ShapeHolder& other)
        : shape_(other.shape_ ? std::make_unique<Shape>(*other.shape_) : nullptr) {}
    ShapeHolder(ShapeHolder&&) = default;
    ShapeHolder& operator=(ShapeHolder other) {
        shape_ = std::move(other.shape_);
        return *this;
    }

    bool is_some() const { return shape_ != nullptr; }
    Shape* get() { return shape_.get(); }
    const Shape* get() const { return shape_.get(); }
    std::optional<Object> take() {
        if (!shape_) return std::nullopt;
        return std::move(shape_);
    }
    std::optional<Object> replace(Object object) {
        std::optional<Object> previous = take();
        shape_ = std::move(object);
        return previous;
    }

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        std::string kind = shape_ ? "shape" : "none";
        if (auto r = kv::visit(kind, "Kind", visitor); !r) return r;
        if (!visitor.is_reading()) return shape_ ? kv::visit(shape_->sides, "Sides", visitor) : VisitResult{};
        if (kind == "none") {
            shape_.reset();
            return {};
        }
        auto shape = std::make_unique<Shape>();
        if (auto r = kv::visit(shape->sides, "Sides", visitor); !r) return r;
        shape_ = std::move(shape);
        return {};
    }

private:
    Object shape_;
};

TEST(PoolSaved, AHolderWithItsOwnLayoutRoundTrips) {
    Pool<Shape, ShapeHolder> shapes;
    const auto triangle = shapes.spawn(std::make_unique<Shape>(Shape{3}));
    const auto square = shapes.spawn(std::make_unique<Shape>(Shape{4}));
    (void)shapes.free(triangle);
    const auto hexagon = shapes.spawn(std::make_unique<Shape>(Shape{6}));
    (void)shapes.free(square);

    Visitor writer;
    ASSERT_TRUE(kv::visit(shapes, "Shapes", writer).has_value());
    const auto text = writer.save_ascii_to_string();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("Payload[Kind<str:\"shape\">Sides<u32:6>]"), std::string::npos) << *text;
    EXPECT_NE(text->find("Payload[Kind<str:\"none\">]"), std::string::npos) << *text;

    Pool<Shape, ShapeHolder> loaded;
    auto reader = Visitor::load_from_memory(as_bytes(*text));
    ASSERT_TRUE(kv::visit(loaded, "Shapes", *reader).has_value());
    EXPECT_EQ(loaded.borrow(hexagon), Shape{6});
    EXPECT_EQ(loaded.records()[1].generation, 1u);
    EXPECT_EQ(loaded.free_stack(), shapes.free_stack());
    EXPECT_EQ(loaded.next_spawn_handle(), shapes.next_spawn_handle());
}

// ---------------------------------------------------------------------------
// Damaged files

// A pool's layout written field by field, so that a case can break it.
struct StoredRecord {
    std::uint32_t generation = 1;
    std::optional<std::uint32_t> mass;  // none: an empty record
    bool cut = false;                   // the file ends after "Generation"
};

struct StoredPool {
    std::uint32_t length = 0;  // the stored count, whatever follows
    std::vector<StoredRecord> records;
    std::vector<std::uint32_t> free_stack;
};

std::vector<std::uint8_t> stored_file(const StoredPool& stored) {
    Visitor writer;
    {
        auto pool = writer.enter_region("Crates");
        {
            auto records = writer.enter_region("Records");
            std::uint32_t length = stored.length;
            EXPECT_TRUE(kv::visit(length, "Length", writer).has_value());
            for (std::size_t i = 0; i < stored.records.size(); ++i) {
                const StoredRecord& r = stored.records[i];
                auto item = writer.enter_region("Item" + std::to_string(i));
                std::uint32_t generation = r.generation;
                EXPECT_TRUE(kv::visit(generation, "Generation", writer).has_value());
                if (r.cut) continue;
                std::optional<Crate> payload;
                if (r.mass) payload = Crate{"c", *r.mass};
                EXPECT_TRUE(kv::visit(payload, "Payload", writer).has_value());
            }
        }
        std::vector<std::uint32_t> free_stack = stored.free_stack;
        EXPECT_TRUE(kv::visit(free_stack, "FreeStack", writer).has_value());
    }
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes.has_value());
    return *bytes;
}

// The pool a damaged load must leave alone: {0: "keep", generation 1},
// {1: free, generation 1}.
Pool<Crate> kept_pool() {
    Pool<Crate> pool;
    pool.spawn(Crate{"keep", 7});
    (void)pool.free(pool.spawn(Crate{"gone", 8}));
    return pool;
}

TEST(PoolSaved, DamagedFilesAreRefusedAndLeaveThePoolAsItWas) {
    const StoredRecord occupied{3, 250, false};
    const StoredRecord free_record{2, std::nullopt, false};
    const struct {
        const char* what;
        StoredPool stored;
        std::string error;
    } cases[] = {
        {"stack index out of range",
         {2, {occupied, free_record}, {5}},
         "user defined error: The pool's free stack names record 5, but the pool has 2 records."},
        {"stack names an occupied record",
         {2, {occupied, free_record}, {1, 0}},
         "user defined error: The pool's free stack names record 0, which holds an object."},
        {"stack names a record twice",
         {2, {occupied, free_record}, {1, 1}},
         "user defined error: The pool's free stack names record 1 more than once."},
        {"occupied record at generation 0",
         {2, {{0, 250, false}, free_record}, {1}},
         "user defined error: The pool's record 0 holds an object but has generation 0."},
        {"free record whose generation cannot grow",
         {2, {occupied, {4294967295u, std::nullopt, false}}, {1}},
         "user defined error: The pool's free stack names record 1, whose generation 4294967295 cannot "
         "grow."},
        {"count far above the items",
         {4000000000u, {occupied, free_record}, {1}},
         "region does not exist: __ROOT__ > Crates > Records > Item2"},
        {"file cut mid-record",
         {2, {occupied, {2, std::nullopt, true}}, {1}},
         "region does not exist: __ROOT__ > Crates > Records > Item1 > Payload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pool<Crate> pool = kept_pool();
        const VisitResult loaded = load_into(pool, stored_file(c.stored));
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().to_string(), c.error);

        EXPECT_EQ(pool.record_count(), 2u);
        EXPECT_EQ(pool.free_stack(), std::vector<std::uint32_t>{1});
        EXPECT_EQ(pool.borrow(CrateHandle(0, 1)), (Crate{"keep", 7}));
        EXPECT_EQ(pool.spawn(Crate{"next", 9}), CrateHandle(1, 2));
        EXPECT_EQ(pool.spawn(Crate{"after", 9}), CrateHandle(2, 1));
    }

    // The same layout unbroken loads: the table's cases differ from it in
    // their one fault only.
    Pool<Crate> pool = kept_pool();
    ASSERT_TRUE(load_into(pool, stored_file({2, {occupied, free_record}, {1}})).has_value());
    EXPECT_EQ(pool.spawn(Crate{}), CrateHandle(1, 3));
}

// Every truncation of the committed file and every byte of its binary form
// changed: each load either fails or gives a pool that keeps its invariants,
// so spawning, reading and freeing through it never stop the program.
TEST(PoolSaved, ChangedFilesNeverBreakThePool) {
    const std::string committed = read_text(golden_path());
    ASSERT_FALSE(committed.empty());
    auto reader = Visitor::load_from_memory(as_bytes(committed));
    ASSERT_TRUE(reader.has_value());
    const std::vector<std::uint8_t> binary = *reader->save_binary_to_memory();

    std::vector<std::vector<std::uint8_t>> files;
    for (std::size_t cut = 0; cut < binary.size(); ++cut) {
        files.emplace_back(binary.begin(), binary.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for (std::size_t cut = 0; cut < committed.size(); cut += 3)
        files.push_back(as_bytes(committed.substr(0, cut)));
    for (std::size_t at = 0; at < binary.size(); ++at) {
        for (const std::uint8_t change : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xff}}) {
            std::vector<std::uint8_t> changed = binary;
            changed[at] ^= change;
            files.push_back(std::move(changed));
        }
    }

    std::size_t loaded_count = 0;
    for (const auto& file : files) {
        Pool<Crate> pool = kept_pool();
        if (!load_into(pool, file)) {
            EXPECT_EQ(pool.borrow(CrateHandle(0, 1)), (Crate{"keep", 7}));
            continue;
        }
        ++loaded_count;
        std::vector<CrateHandle> alive;
        for (auto [handle, crate] : pool.pairs()) alive.push_back(handle);
        for (int i = 0; i < 3; ++i) alive.push_back(pool.spawn(Crate{"more", 1}));
        for (const CrateHandle handle : alive) (void)pool.free(handle);
        EXPECT_EQ(pool.alive_count(), 0u);
    }
    // Some changes (a label's letter, a mass) still load.
    EXPECT_GT(loaded_count, 0u);
}

}  // namespace kelvane_core_tests::pool_saved
