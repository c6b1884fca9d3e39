// Saved nodes by example: the default base against its committed text form,
// custom properties of every kind, script records (filled, empty, of an
// unknown type, in the older layout), node slots, the test kinds through the
// registry, summaries with a prefab, and mutated files.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support/mutation.hpp"
#include "common/tests/support/panic_text.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/support/counting_nodes.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_impl::scene::tests::saved_nodes {

namespace kv = kelvane_core::visitor;
using base::Base;
using base::BaseBuilder;
using base::Property;
using base::PropertyValue;
using base::ScriptRecord;
using kelvane_core::pool::ErasedHandle;
using kelvane_core::pool::Handle;
using kelvane_core::uuid::Uuid;
using node::Node;
using node::NodeContainer;
using pivot::Pivot;
using testing::TestScript;

const Uuid fixed_instance_id = *Uuid::parse("6f1c2d3e-4a5b-4c6d-8e7f-901a2b3c4d5e");

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of what `writer` holds, read back by a new visitor with the
// context (and the manager, when given) on its blackboard.
kv::Visitor read_back(const kv::Visitor& writer, std::shared_ptr<script::SerializationContext> context) {
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    EXPECT_TRUE(reader.has_value());
    if (context) reader->blackboard.register_object(std::move(context));
    return std::move(*reader);
}

kv::Visitor written(Base& base) {
    kv::Visitor writer;
    EXPECT_TRUE(base.visit("Base", writer).has_value());
    return writer;
}

TEST(SavedBase, ADefaultBaseMatchesTheGoldenTextAndReadsBackEqual) {
    Base original;
    original.instance_id.value = fixed_instance_id;
    kv::Visitor writer = written(original);
    const std::string text = *writer.save_ascii_to_string();
    const std::string golden =
        std::string(VELARKIN_SOURCE_DIR) + "/kelvane-impl/tests/golden/default_base.txt";
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1")
        std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, read_text_file(golden));

    // Nothing the graph keeps at run time is in the file.
    for (const char* absent : {"SelfHandle", "MessageSender", "GlobalTransform", "GlobalVisibility",
                               "GlobalEnabled", "InvBindPoseTransform"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    auto reader = kv::Visitor::load_from_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(reader.has_value());
    reader->blackboard.register_object(testing::test_serialization_context());
    Base loaded = BaseBuilder().with_name("other").with_tag("t").build_base();
    ASSERT_TRUE(loaded.visit("Base", *reader).has_value());
    EXPECT_EQ(loaded.instance_id.value, fixed_instance_id);
    EXPECT_TRUE(loaded.scripts.empty());
    kv::Visitor rewriter = written(loaded);
    EXPECT_EQ(*rewriter.save_ascii_to_string(), text);

    {
        auto scripts = reader->enter_region("Base");
        auto region = reader->enter_region("Scripts");
        ASSERT_TRUE(region.has_value());
        std::uint32_t length = 99;
        ASSERT_TRUE(kv::visit(length, "Length", *reader).has_value());
        EXPECT_EQ(length, 0u);
    }
}

// The file reader turns a zero unit quaternion into the identity before the
// transform sees it, so a damaged "PostRotation" leaves a usable transform
// without reaching the fallback of `build_post_rotation_matrix` (tested with
// the transforms).
TEST(SavedBase, AZeroPostRotationInAFileReadsAsTheIdentity) {
    Base original;
    const std::string text = *written(original).save_ascii_to_string();
    const std::string identity = "PostRotation[Value<quat:0; 0; 0; 1>";
    std::string zero = text;
    ASSERT_NE(zero.find(identity), std::string::npos);
    zero.replace(zero.find(identity), identity.size(), "PostRotation[Value<quat:0; 0; 0; 0>");
    auto reader = kv::Visitor::load_from_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(zero.data()), zero.size()));
    ASSERT_TRUE(reader.has_value());
    Base loaded =
        BaseBuilder()
            .with_local_transform(
                transform::TransformBuilder().with_post_rotation(glm::quat(0.0f, 1.0f, 0.0f, 0.0f)).build())
            .build_base();
    ASSERT_TRUE(loaded.visit("Base", *reader).has_value());
    EXPECT_EQ(*loaded.local_transform().post_rotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(loaded.local_transform().matrix(), glm::mat4(1.0f));
}

// One property of every kind, in variant order.
std::vector<Property> one_of_each_kind() {
    namespace pv = base::property_value;
    return {
        {"node", pv::NodeHandle{Handle<Node>(4, 2)}},
        {"handle", pv::Handle{ErasedHandle(7, 3)}},
        {"empty text", pv::String{""}},
        {"i64", pv::I64{-(std::int64_t{1} << 40)}},
        {"u64", pv::U64{~std::uint64_t{0}}},
        {"i32", pv::I32{-5}},
        {"u32", pv::U32{4000000000u}},
        {"i16", pv::I16{-300}},
        {"u16", pv::U16{65535}},
        {"i8", pv::I8{-128}},
        {"u8", pv::U8{255}},
        {"f32", pv::F32{0.25f}},
        {"f64", pv::F64{1e300}},
    };
}

TEST(SavedProperties, EveryKindRoundTripsUnderItsId) {
    const std::vector<Property> properties = one_of_each_kind();
    ASSERT_EQ(properties.size(), std::variant_size_v<PropertyValue::variant>);
    Base original;
    original.properties = kelvane_core::variable::InheritableVariable<std::vector<Property>>(properties);
    kv::Visitor writer = written(original);
    kv::Visitor reader = read_back(writer, testing::test_serialization_context());
    Base loaded;
    ASSERT_TRUE(loaded.visit("Base", reader).has_value());
    EXPECT_EQ(*loaded.properties, properties);

    // Each is stored with its variant index as "Id"; the empty text is kind 2.
    auto base = reader.enter_region("Base");
    auto list = reader.enter_region("Properties");
    auto value = reader.enter_region("Value");
    ASSERT_TRUE(value.has_value());
    for (std::size_t i = 0; i < properties.size(); ++i) {
        SCOPED_TRACE(properties[i].name);
        auto item = reader.enter_region("Item" + std::to_string(i));
        ASSERT_TRUE(item.has_value());
        auto value_region = reader.enter_region("Value");
        std::uint32_t id = 99;
        ASSERT_TRUE(kv::visit(id, "Id", reader).has_value());
        EXPECT_EQ(id, i);
    }
}

TEST(SavedProperties, AnUnknownIdIsRefusedWithItsNumber) {
    kv::Visitor writer;
    {
        auto property = writer.enter_region("Property");
        std::string name = "odd";
        ASSERT_TRUE(kv::visit(name, "Name", writer).has_value());
        auto value = writer.enter_region("Value");
        std::uint32_t id = 13;
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    kv::Visitor reader = read_back(writer, nullptr);
    Property property;
    auto result = property.visit("Property", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().to_string().find("Unknown ID for type `PropertyValue`: `13`"), std::string::npos)
        << result.error().to_string();
}

// A script type nobody registers.
struct StrayScript : script::ReflectedScript<StrayScript> {
    static Uuid type_uuid() { return *Uuid::parse("0d6a3b42-55e1-4d1f-a1c2-77e0c5a9b301"); }
    Uuid id() const override { return type_uuid(); }
    script::VisitResult visit(std::string_view name, script::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        return {};
    }
};

}  // namespace kelvane_impl::scene::tests::saved_nodes

namespace kelvane_impl::scene::tests::saved_nodes {
KELVANE_REFLECT(StrayScript, "kelvane_impl::scene::tests::saved_nodes::StrayScript", "kelvane-impl-tests")
}  // namespace kelvane_impl::scene::tests::saved_nodes

namespace kelvane_impl::scene::tests::saved_nodes {

const TestScript* test_script_of(const ScriptRecord& record) {
    return record.script ? record.script->cast<TestScript>() : nullptr;
}

TEST(SavedScripts, FilledAndEmptyRecordsReadBack) {
    std::vector<ScriptRecord> records;
    records.emplace_back(testing::make_test_script(5, "door"));
    records.back().script->initialized = true;
    records.emplace_back();
    Base original = BaseBuilder().with_scripts(std::move(records)).build_base();
    kv::Visitor writer = written(original);
    kv::Visitor reader = read_back(writer, testing::test_serialization_context());
    Base loaded;
    ASSERT_TRUE(loaded.visit("Base", reader).has_value());
    ASSERT_EQ(loaded.scripts.size(), 2u);
    const TestScript* first = test_script_of(loaded.scripts[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->counter, 5u);
    EXPECT_EQ(first->note, "door");
    EXPECT_TRUE(loaded.scripts[0].script->initialized);
    EXPECT_FALSE(loaded.scripts[1].script.has_value());

    // Scripts are made by the context's registry: reading one without it is
    // a programming error.
    kv::Visitor no_context = read_back(writer, nullptr);
    Base orphan;
    EXPECT_EQ(common::testing::panic_text([&] { (void)orphan.visit("Base", no_context); }),
              "Visitor blackboard must contain serialization context!");

    // The empty record is only its nil type.
    auto base = reader.enter_region("Base");
    auto scripts = reader.enter_region("Scripts");
    auto item = reader.enter_region("Item1");
    ASSERT_TRUE(item.has_value());
    Uuid type = TestScript::type_uuid();
    ASSERT_TRUE(kv::visit(type, "TypeUuid", reader).has_value());
    EXPECT_TRUE(type.is_nil());
    EXPECT_TRUE(reader.child_region_names().empty());
}

TEST(SavedScripts, AnUnregisteredTypeKeepsTheRecordsBeforeIt) {
    std::vector<ScriptRecord> records;
    records.emplace_back(testing::make_test_script(1));
    records.emplace_back(script::Script(std::make_unique<StrayScript>()));
    records.emplace_back(testing::make_test_script(3));
    Base original = BaseBuilder().with_name("Door").with_scripts(std::move(records)).build_base();
    kv::Visitor writer = written(original);
    kv::Visitor reader = read_back(writer, testing::test_serialization_context());
    Base loaded;
    ASSERT_TRUE(loaded.visit("Base", reader).has_value());
    EXPECT_EQ(loaded.name().text(), "Door");
    ASSERT_EQ(loaded.scripts.size(), 1u);
    ASSERT_NE(test_script_of(loaded.scripts[0]), nullptr);
    EXPECT_EQ(test_script_of(loaded.scripts[0])->counter, 1u);
}

TEST(SavedScripts, TheOlderLayoutIsReadWithAWarning) {
    // Saved today, then rewritten as older files stored a record: the
    // script's own fields directly in "ScriptData", without "Data" and
    // "Initialized".
    std::vector<ScriptRecord> records;
    records.emplace_back(testing::make_test_script(7, "door"));
    Base original = BaseBuilder().with_name("Door").with_scripts(std::move(records)).build_base();
    const std::string today = *written(original).save_ascii_to_string();
    const std::regex record(R"(ScriptData\[Initialized<bool:\w+>\]\s*\{\s*Data\[([^\]]*)\]\s*\{\s*\}\s*\})");
    const std::string older = std::regex_replace(today, record, "ScriptData[$1]{}");
    ASSERT_NE(older, today);

    auto reader = kv::Visitor::load_from_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(older.data()), older.size()));
    ASSERT_TRUE(reader.has_value()) << reader.error().to_string();
    reader->blackboard.register_object(testing::test_serialization_context());
    Base loaded;
    kelvane_core::testing::StdoutCapture capture;
    ASSERT_TRUE(loaded.visit("Base", *reader).has_value());
    const std::string log = capture.take();
    const std::string uuid = TestScript::type_uuid().to_string();
    EXPECT_NE(log.find("[WARNING]: Unable to load script instance of id " + uuid +
                       " in new format! Trying to load in old format..."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[WARNING]: Script instance of id " + uuid +
                       " loaded successfully using compatibility loader! Resave the script!"),
              std::string::npos)
        << log;
    ASSERT_EQ(loaded.scripts.size(), 1u);
    ASSERT_NE(test_script_of(loaded.scripts[0]), nullptr);
    EXPECT_EQ(test_script_of(loaded.scripts[0])->counter, 7u);
    EXPECT_EQ(test_script_of(loaded.scripts[0])->note, "door");
    EXPECT_FALSE(loaded.scripts[0].script->initialized);
}

TEST(SavedScripts, CopiesKeepTheInstanceIdAndStartTheirScriptsAgain) {
    std::vector<ScriptRecord> records;
    records.emplace_back(testing::make_test_script(9));
    records.back().script->initialized = true;
    records.back().script->started = true;
    records.back().should_be_deleted = true;
    Base original = BaseBuilder().with_scripts(std::move(records)).build_base();
    const Base copy = original;
    EXPECT_EQ(copy.instance_id, original.instance_id);
    ASSERT_EQ(copy.scripts.size(), 1u);
    EXPECT_TRUE(copy.scripts[0].should_be_deleted);
    ASSERT_NE(test_script_of(copy.scripts[0]), nullptr);
    EXPECT_EQ(test_script_of(copy.scripts[0])->counter, 9u);
    EXPECT_FALSE(copy.scripts[0].script->initialized);
    EXPECT_FALSE(copy.scripts[0].script->started);
}

TEST(SavedScripts, RemovingAScriptHandsItToTheGraphOrWarns) {
    auto make_door = [] {
        std::vector<ScriptRecord> records;
        records.emplace_back(testing::make_test_script(1));
        records.emplace_back();
        return BaseBuilder().with_name("Door").with_scripts(std::move(records)).build_base();
    };

    Base unconnected = make_door();
    kelvane_core::testing::StdoutCapture quiet;
    unconnected.remove_script(5);
    unconnected.remove_script(1);
    EXPECT_EQ(quiet.take(), "");
    EXPECT_TRUE(unconnected.scripts[1].should_be_deleted);
    EXPECT_FALSE(unconnected.scripts[0].should_be_deleted);
    kelvane_core::testing::StdoutCapture warned;
    unconnected.remove_script(0);
    EXPECT_NE(
        warned.take().find("[WARNING]: There is a script instance on a node Door, but no message sender. "
                           "The script won't be correctly destroyed!"),
        std::string::npos);
    EXPECT_TRUE(unconnected.scripts[0].should_be_deleted);
    EXPECT_FALSE(unconnected.scripts[0].script.has_value());
    EXPECT_EQ(unconnected.scripts.size(), 2u);

    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<base::NodeMessage>();
    auto [script_sender, script_receiver] = kelvane_core::sync::unbounded_channel<base::NodeScriptMessage>();
    Base connected = make_door();
    connected.on_connected_to_graph(Handle<Node>(3, 1), sender, script_sender);
    connected.remove_script(0);
    auto message = script_receiver.try_recv();
    ASSERT_TRUE(message.has_value());
    auto* destroy = std::get_if<base::node_script_message::DestroyScript>(&*message);
    ASSERT_NE(destroy, nullptr);
    EXPECT_EQ(destroy->handle, Handle<Node>(3, 1));
    EXPECT_EQ(destroy->script_index, 0u);
    ASSERT_NE(destroy->script.cast<TestScript>(), nullptr);
    EXPECT_EQ(destroy->script.cast<TestScript>()->counter, 1u);
}

TEST(SavedNodeSlots, EmptyPivotUnknownAndNoContext) {
    // An empty slot writes "IsSome" 0 and nothing else.
    NodeContainer empty;
    kv::Visitor empty_writer;
    ASSERT_TRUE(empty.visit("Payload", empty_writer).has_value());
    kv::Visitor empty_reader = read_back(empty_writer, nullptr);
    {
        auto payload = empty_reader.enter_region("Payload");
        ASSERT_TRUE(payload.has_value());
        EXPECT_TRUE(empty_reader.child_region_names().empty());
        std::uint8_t is_some = 9;
        ASSERT_TRUE(kv::visit(is_some, "IsSome", empty_reader).has_value());
        EXPECT_EQ(is_some, 0);
    }
    NodeContainer still_empty;
    ASSERT_TRUE(still_empty.visit("Payload", empty_reader).has_value());
    EXPECT_FALSE(still_empty.is_some());

    // A pivot: its type UUID, then its base directly under "NodeData".
    Base door = BaseBuilder().with_name("Door").with_tag("exit").build_base();
    door.properties = kelvane_core::variable::InheritableVariable<std::vector<Property>>(one_of_each_kind());
    NodeContainer saved{Node(Pivot(door))};
    kv::Visitor writer;
    ASSERT_TRUE(saved.visit("Payload", writer).has_value());
    kv::Visitor reader = read_back(writer, testing::test_serialization_context());
    {
        auto payload = reader.enter_region("Payload");
        auto data = reader.enter_region("Data");
        ASSERT_TRUE(data.has_value());
        Uuid type;
        ASSERT_TRUE(kv::visit(type, "TypeUuid", reader).has_value());
        EXPECT_EQ(type.to_string(), "dd2ecb96-b1f4-4ee0-943b-2a4d1844e3bb");
        auto node_data = reader.enter_region("NodeData");
        ASSERT_TRUE(node_data.has_value());
        std::string name;
        ASSERT_TRUE(kv::visit(name, "Name", reader).has_value());
        EXPECT_EQ(name, "Door");
    }
    NodeContainer loaded;
    ASSERT_TRUE(loaded.visit("Payload", reader).has_value());
    ASSERT_TRUE(loaded.is_some());
    ASSERT_NE(loaded.get()->cast<Pivot>(), nullptr);
    Base& read = loaded.get()->cast_mut<Pivot>()->base;
    kv::Visitor resaved = written(read);
    EXPECT_EQ(*resaved.save_ascii_to_string(), *written(door).save_ascii_to_string());

    // A kind nobody registered: refused by its UUID, the slot keeps what it held.
    auto counting = testing::test_serialization_context();
    NodeContainer counted{Node(testing::CountingBox())};
    kv::Visitor box_writer;
    ASSERT_TRUE(counted.visit("Payload", box_writer).has_value());
    kv::Visitor pivots_only = read_back(box_writer, std::make_shared<script::SerializationContext>());
    NodeContainer holder{Node(Pivot(door))};
    auto refused = holder.visit("Payload", pivots_only);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(
        refused.error().to_string().find("Unknown node type uuid 3c0c5a4e-6a0b-4c1e-9d3a-0f6f2b1e7a02!"),
        std::string::npos)
        << refused.error().to_string();
    ASSERT_NE(holder.get()->cast<Pivot>(), nullptr);

    // The registry makes the test kinds like any other.
    kv::Visitor with_kinds = read_back(box_writer, counting);
    NodeContainer box;
    ASSERT_TRUE(box.visit("Payload", with_kinds).has_value());
    EXPECT_NE(box.get()->cast<testing::CountingBox>(), nullptr);

    // Reading a node without the context is a programming error.
    kv::Visitor no_context = read_back(writer, nullptr);
    NodeContainer orphan;
    EXPECT_EQ(common::testing::panic_text([&] { (void)orphan.visit("Payload", no_context); }),
              "Visitor environment must contain serialization context!");
}

TEST(SavedNodeSlots, TheCountingKindsCountTheirCalls) {
    auto calls = std::make_shared<testing::NodeCalls>();
    testing::CountingNode counting(BaseBuilder().with_name("A").build_base(), calls);
    Node node(counting);
    Node copy = node;
    EXPECT_TRUE(copy->is_alive());
    (void)node->should_be_rendered(nullptr, graph::physics::BitMask::all());
    EXPECT_EQ(calls->alive_asked, 1);
    EXPECT_EQ(calls->render_asked, 1);
    EXPECT_EQ(node->summary(), "0:0 A<testing::CountingNode>");

    testing::CountingBox box;
    box.base.global_transform = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0));
    EXPECT_EQ(box.world_bounding_box().min, glm::vec3(8, -2, -2));
    auto context = testing::test_serialization_context();
    EXPECT_EQ(context->node_constructors.len(), 3u);
    auto guard = context->node_constructors.lock();
    EXPECT_EQ(guard->at(testing::CountingBox::type_uuid()).group, "Tests");
}

TEST(SavedNodeSlots, SummaryEndsWithThePrefabResource) {
    Pivot door(BaseBuilder().with_name("Door").build_base());
    door.base.self_handle = Handle<Node>(3, 1);
    door.base.children = {Handle<Node>(4, 1), Handle<Node>(5, 1)};
    door.base.scripts.emplace_back();
    door.base.is_resource_instance_root = true;
    door.base.original_handle_in_resource = Handle<Node>(7, 2);
    const resource::model::ModelResource model(kelvane_resource::UntypedResource::new_unloaded(
        *Uuid::parse("11111111-2222-4333-8444-555555555555"), kelvane_resource::ResourceKind::External));
    door.base.resource = model;
    EXPECT_EQ(door.summary(),
              "3:1 Door<pivot::Pivot> 2 children 1 scripts root from:7:2 " + model.untyped.display());
}

// A pivot with something in every saved field, in both file forms.
std::vector<common::testing::Bytes> saved_node_seeds() {
    std::vector<ScriptRecord> records;
    records.emplace_back(testing::make_test_script(7, "note"));
    records.emplace_back();
    base::LodGroup lod;
    lod.levels.push_back(base::LevelOfDetail{0.0f, 0.5f, {Handle<Node>(1, 1)}});
    Base door = BaseBuilder()
                    .with_name("Door")
                    .with_tag("exit")
                    .with_lifetime(3.0f)
                    .with_children({Handle<Node>(2, 1)})
                    .with_lod_group(lod)
                    .with_scripts(std::move(records))
                    .build_base();
    door.properties = kelvane_core::variable::InheritableVariable<std::vector<Property>>(one_of_each_kind());
    NodeContainer slot{Node(Pivot(door))};
    kv::Visitor writer;
    EXPECT_TRUE(slot.visit("Payload", writer).has_value());
    const std::string text = *writer.save_ascii_to_string();
    return {*writer.save_binary_to_memory(), common::testing::Bytes(text.begin(), text.end())};
}

class MutatedNodes : public kelvane_resource::testing::DataFolderTest {
protected:
    MutatedNodes() : DataFolderTest("mutated-nodes") {}
};

TEST_F(MutatedNodes, NeverCrash) {
    // Mutated records warn by the thousand; they tell nothing here.
    kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Warning, false);
    auto context = testing::test_serialization_context();
    // A scene is read with the resource manager on hand: a mutated "Resource"
    // asks it for the model.
    auto shared_manager = std::shared_ptr<kelvane_resource::ResourceManager>(
        std::shared_ptr<kelvane_resource::ResourceManager>{}, &manager());
    common::testing::FuzzOptions options;
    options.tokens = {"IsSome", "TypeUuid", "ScriptData", "Length", "Id", "<u32:4294967295>"};
    const auto report = common::testing::fuzz_reader(
        "saved node", saved_node_seeds(), 1500, 20261218,
        [&](const common::testing::Bytes& bytes) {
            auto reader = kv::Visitor::load_from_memory(bytes);
            if (!reader) return false;
            reader->blackboard.register_object(context);
            reader->blackboard.register_object(shared_manager);
            NodeContainer slot;
            if (!slot.visit("Payload", *reader)) return false;
            // Whatever loads is a whole node: it copies and summarises.
            if (slot.is_some()) {
                const Node copy = *slot.get();
                EXPECT_FALSE(copy->summary().empty());
            }
            return true;
        },
        options);
    kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Warning, true);
    EXPECT_GT(report.accepted, 10u);
}

}  // namespace kelvane_impl::scene::tests::saved_nodes
