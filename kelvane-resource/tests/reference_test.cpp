#include <gtest/gtest.h>

#include <array>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-resource/collect.hpp"
#include "kelvane-resource/tests/support.hpp"

namespace kelvane_resource::testing {

namespace kv = kelvane_core::visitor;

// A saved object with three references.
struct Holder {
    Resource<TestData> first;
    Resource<TestData> second;
    UntypedResource any;

    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(first, "First", visitor); !r) return r;
        if (auto r = kv::visit(second, "Second", visitor); !r) return r;
        return kv::visit(any, "Any", visitor);
    }
};

// Resources hidden at every depth the walk must reach.
struct Scenery {
    Resource<TestData> main;
    Resource<TestData> main_again;
    std::vector<std::vector<Resource<TestData>>> rows;
    std::array<UntypedResource, 2> pair;
    kelvane_core::hash::HashMap<std::string, UntypedResource> by_name;
    kelvane_core::variable::InheritableVariable<Resource<TestData>> inherited;
    std::vector<kelvane_core::variable::InheritableVariable<Resource<TestData>>> inherited_rows;
    std::vector<float> weights;
    std::optional<Resource<TestData>> maybe;
};
KELVANE_REFLECT(Scenery, "kelvane_resource::testing::Scenery", "kelvane-resource", KELVANE_FIELD(main),
                KELVANE_FIELD(main_again), KELVANE_FIELD(rows), KELVANE_FIELD(pair), KELVANE_FIELD(by_name),
                KELVANE_FIELD(inherited), KELVANE_FIELD(inherited_rows), KELVANE_FIELD(weights),
                KELVANE_FIELD(maybe))

namespace {

using kelvane_core::task::block_on;
using ReferenceTest = ResourceTest;

Resource<TestData> embedded(std::string text) {
    return Resource<TestData>::new_embedded(std::make_unique<TestData>(std::move(text)));
}

// The node at a path of region names below the root, or null.
const kv::VisitorNode* node_at(const kv::Visitor& visitor, std::initializer_list<std::string_view> path) {
    const kv::VisitorNode* node = &visitor.node(visitor.root_handle());
    for (std::string_view name : path) {
        const kv::VisitorNode* next = nullptr;
        for (auto child : node->children)
            if (visitor.node(child).name == name) next = &visitor.node(child);
        if (next == nullptr) return nullptr;
        node = next;
    }
    return node;
}

std::vector<std::string> field_names(const kv::VisitorNode& node) {
    std::vector<std::string> names;
    for (const auto& field : node.fields) names.push_back(field.name);
    return names;
}

std::vector<std::string> child_names(const kv::Visitor& visitor, const kv::VisitorNode& node) {
    std::vector<std::string> names;
    for (auto child : node.children) names.push_back(visitor.node(child).name);
    return names;
}

std::vector<std::uint8_t> save(Holder& holder) {
    kv::Visitor writer;
    EXPECT_TRUE(kv::visit(holder, "Holder", writer).has_value());
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::vector<std::uint8_t>{});
}

class SavedReferenceTest : public ResourceTest {
protected:
    ResourceManager& resources() {
        auto& made = manager();
        if (shared_ == nullptr) {
            made.state()->constructors()->safe_lock()->add<TestData>();
            made.state()->constructors()->safe_lock()->add<OtherData>();
            shared_ = std::make_shared<ResourceManager>(made);
        }
        return made;
    }
    kv::VisitResult read(std::span<const std::uint8_t> bytes, Holder& holder) {
        auto reader = kv::Visitor::load_from_memory(bytes);
        if (!reader) return kv::fail(std::move(reader.error()));
        reader->blackboard.register_object(shared_);
        return kv::visit(holder, "Holder", *reader);
    }
    void TearDown() override {
        shared_.reset();
        ResourceTest::TearDown();
    }

    std::shared_ptr<ResourceManager> shared_;
};

TEST_F(SavedReferenceTest, AnExternalReferenceIsItsUuidAloneAndReadsBackAsTheManagersHandle) {
    write("data/a.tst", "alpha");
    auto& manager = resources();
    auto a = manager.request<TestData>("data/a.tst");
    ASSERT_TRUE(block_on(a.untyped.wait()).has_value());
    Holder holder{a, a, a.untyped};

    kv::Visitor writer;
    ASSERT_TRUE(kv::visit(holder, "Holder", writer).has_value());
    const auto* first = node_at(writer, {"Holder", "First"});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(field_names(*first), std::vector<std::string>{"Uuid"});
    EXPECT_TRUE(first->children.empty());

    Holder loaded;
    ASSERT_TRUE(read(save(holder), loaded).has_value());
    EXPECT_TRUE(loaded.first == a);
    EXPECT_TRUE(loaded.second == a);
    EXPECT_TRUE(loaded.any == a.untyped);
}

TEST_F(SavedReferenceTest, OneEmbeddedResourceIsStoredOnceAndReadBackAsOneHandle) {
    resources();
    auto shared = embedded("inside");
    const Uuid uuid = shared.untyped.resource_uuid();
    Holder holder{shared, shared, shared.untyped};

    kv::Visitor writer;
    ASSERT_TRUE(kv::visit(holder, "Holder", writer).has_value());
    const auto* first = node_at(writer, {"Holder", "First", "Embedded"});
    const auto* second = node_at(writer, {"Holder", "Second", "Embedded"});
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(field_names(*first), std::vector<std::string>{"Id"});
    EXPECT_EQ(child_names(writer, *first), std::vector<std::string>{"ArcData"});
    EXPECT_EQ(first->fields[0], second->fields[0]);
    EXPECT_TRUE(second->children.empty());
    const auto* data = node_at(writer, {"Holder", "First", "Embedded", "ArcData"});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(field_names(*data), std::vector<std::string>{"TypeUuid"});
    EXPECT_EQ(child_names(writer, *data), std::vector<std::string>{"Data"});

    Holder loaded;
    ASSERT_TRUE(read(save(holder), loaded).has_value());
    EXPECT_TRUE(loaded.first == loaded.second);
    EXPECT_TRUE(loaded.any == loaded.first.untyped);
    EXPECT_FALSE(loaded.first == shared);
    EXPECT_EQ(loaded.first.untyped.resource_uuid(), uuid);
    EXPECT_EQ(loaded.first.untyped.kind(), ResourceKind::Embedded);
    EXPECT_EQ(loaded.first.data_ref()->text, "inside");
}

TEST_F(SavedReferenceTest, EmbeddedResourcesThatAreNotLoadedAreDefaultMarkers) {
    resources();
    UntypedResource fresh;  // the default header: embedded, failed
    const Uuid uuid = fresh.resource_uuid();
    Holder holder{embedded("a"), embedded("b"), fresh};
    kv::Visitor writer;
    ASSERT_TRUE(kv::visit(holder, "Holder", writer).has_value());
    const auto* any = node_at(writer, {"Holder", "Any"});
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(field_names(*any), (std::vector<std::string>{"Uuid", "Default"}));

    Holder loaded;
    ASSERT_TRUE(read(save(holder), loaded).has_value());
    EXPECT_EQ(loaded.any.resource_uuid(), uuid);
    EXPECT_EQ(loaded.any.kind(), ResourceKind::Embedded);
    EXPECT_EQ(loaded.any.lock()->state.display(),
              "Default resource state of unknown type. (for unknown path)");
    EXPECT_EQ(loaded.first.data_ref()->text, "a");
    EXPECT_EQ(loaded.second.data_ref()->text, "b");
}

TEST_F(SavedReferenceTest, ReadingRefusesDataOfAnotherTypeAndTypesWithoutConstructor) {
    resources();
    Holder holder{Resource<TestData>(UntypedResource::new_ok(Uuid::new_v4(), std::make_unique<OtherData>())),
                  embedded("b"), embedded("c").untyped};
    const Uuid other = OtherData::data_type_uuid();
    Holder loaded;
    auto mismatch = read(save(holder), loaded);
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error().to_string(),
              fmt::format("user defined error: Unable to deserialize untyped resource into its typed "
                          "version, because types do not "
                          "match! Untyped resource has {} type, but the required type is {}.",
                          other, TestData::data_type_uuid()));

    // An untyped reference to a type nobody constructs fails and is left failed.
    struct Unknown final : ResourceData {
        std::string debug() const override { return "Unknown"; }
        Uuid type_uuid() const override { return *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8"); }
        std::string_view type_name() const override { return "Unknown"; }
        kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
            auto region = visitor.enter_region(name);
            if (!region) return kv::fail(std::move(region.error()));
            return {};
        }
        std::unique_ptr<ResourceData> try_clone_box() const override { return std::make_unique<Unknown>(); }
    };
    Holder unknown{embedded("a"), embedded("b"),
                   UntypedResource::new_ok(Uuid::new_v4(), std::make_unique<Unknown>())};
    kelvane_core::testing::StdoutCapture capture;
    Holder read_back;
    auto missing = read(save(unknown), read_back);
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    ASSERT_FALSE(missing.has_value());
    const std::string text =
        "user defined error: There's no constructor registered for type "
        "6ba7b810-9dad-11d1-80b4-00c04fd430c8!";
    EXPECT_EQ(missing.error().to_string(), text);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[ERROR]: Resource error for untyped resource: " + text),
              lines.end());
    EXPECT_EQ(read_back.any.lock()->state.display(), text + " (for unknown path)");
}

TEST_F(SavedReferenceTest, MutatedFilesNeverCrash) {
    write("data/a.tst", "alpha");
    auto& manager = resources();
    auto a = manager.request<TestData>("data/a.tst");
    ASSERT_TRUE(block_on(a.untyped.wait()).has_value());
    auto shared = embedded("inside");
    Holder holder{a, shared, shared.untyped};
    const auto bytes = save(holder);
    ASSERT_FALSE(bytes.empty());
    kelvane_core::testing::StdoutCapture quiet;
    int read_whole = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xff}}) {
            auto mutated = bytes;
            mutated[at] ^= flip;
            Holder loaded;
            if (read(mutated, loaded)) ++read_whole;
        }
        Holder cut;
        (void)read(std::span(bytes).first(at), cut);
    }
    EXPECT_GT(read_whole, 0);
}

TEST(CollectTest, TheWalkFindsEveryResourceOnceAtAnyDepth) {
    auto main = embedded("main");
    auto in_row = embedded("row");
    auto in_pair = embedded("pair");
    auto key_value = embedded("map");
    auto inherited = embedded("inherited");
    auto in_inherited_row = embedded("inherited row");
    auto maybe = embedded("maybe");
    Scenery scenery;
    scenery.main = main;
    scenery.main_again = main;
    scenery.rows = {{}, {main, in_row}};
    scenery.pair = {in_pair.untyped, main.untyped};
    scenery.by_name.emplace("wood", key_value.untyped);
    scenery.inherited = inherited;
    scenery.inherited_rows.emplace_back(in_inherited_row);
    scenery.weights = {1.0f, 2.0f};
    scenery.maybe = maybe;

    ResourceSet found;
    collect_used_resources(kelvane_core::reflect::Ref::of(scenery), found);
    const ResourceSet expected{main.untyped,      in_row.untyped,    in_pair.untyped,
                               key_value.untyped, inherited.untyped, in_inherited_row.untyped,
                               maybe.untyped};
    EXPECT_EQ(found, expected);
    // A second walk adds nothing.
    collect_used_resources(kelvane_core::reflect::Ref::of(scenery), found);
    EXPECT_EQ(found.size(), expected.size());
}

}  // namespace
}  // namespace kelvane_resource::testing
