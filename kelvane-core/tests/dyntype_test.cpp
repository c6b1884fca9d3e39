// The dynamic type container: saving with the type UUID, loading through
// the constructor registry on the blackboard, the failures that keep the
// old content, the registry itself, and reflection.

#include "kelvane-core/dyntype/dyntype.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests::dyntype {

namespace kv = kelvane_core::visitor;
using namespace kelvane_core::dyntype;
using namespace kelvane_core::reflect;
using kelvane_core::uuid::Uuid;

// A game's own scene data, known to the engine only by its UUID.
struct LapNotes : ReflectedDynamicValue<LapNotes> {
    std::uint32_t laps = 0;
    std::string note;

    static Uuid uuid() { return *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8"); }

    LapNotes() = default;
    LapNotes(std::uint32_t laps_, std::string note_) : laps(laps_), note(std::move(note_)) {}

    Uuid type_uuid() const override { return uuid(); }
    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(laps, "Laps", visitor); !r) return r;
        return kv::visit(note, "Note", visitor);
    }
};
KELVANE_REFLECT(LapNotes, "kelvane_core_tests::dyntype::LapNotes", "kelvane-core-tests", KELVANE_FIELD(laps),
                KELVANE_FIELD(note))

const LapNotes& notes_of(const DynTypeContainer& container) {
    return dynamic_cast<const LapNotes&>(container.value->value());
}

DynTypeContainer holding(std::uint32_t laps, std::string note) {
    return DynTypeContainer{DynTypeWrapper(std::make_unique<LapNotes>(laps, std::move(note)))};
}

std::shared_ptr<DynTypeConstructorContainer> registry_with_notes() {
    auto registry = std::make_shared<DynTypeConstructorContainer>();
    EXPECT_TRUE(
        registry->add(LapNotes::uuid(), "kelvane-core-tests", [] { return std::make_unique<LapNotes>(); }));
    return registry;
}

std::vector<std::uint8_t> saved(DynTypeContainer container) {
    kv::Visitor writer;
    EXPECT_TRUE(container.visit("UserData", writer).has_value());
    return *writer.save_binary_to_memory();
}

kv::Visitor reader_of(const std::vector<std::uint8_t>& file,
                      std::shared_ptr<DynTypeConstructorContainer> registry) {
    auto reader = kv::Visitor::load_from_memory(file);
    EXPECT_TRUE(reader.has_value());
    if (registry) reader->blackboard.register_object(std::move(registry));
    return std::move(*reader);
}

TEST(DynTypeContainer, SavesTheTypeUuidBesideTheValueAndLoadsThroughTheRegistry) {
    // Empty: the nil UUID and nothing else.
    kv::Visitor empty_writer;
    DynTypeContainer empty;
    ASSERT_TRUE(empty.visit("UserData", empty_writer).has_value());
    const kv::VisitorNode& empty_node = empty_writer.node(empty_writer.current_node().children[0]);
    ASSERT_EQ(empty_node.fields.size(), 1u);
    EXPECT_EQ(empty_node.fields[0].name, "TypeUuid");
    EXPECT_TRUE(std::get<Uuid>(empty_node.fields[0].kind).is_nil());
    EXPECT_TRUE(empty_node.children.empty());

    // Held: the value's UUID and the value under "DynTypeData".
    const auto file = saved(holding(3, "wet"));
    kv::Visitor reader = reader_of(file, registry_with_notes());
    {
        auto region = reader.enter_region("UserData");
        ASSERT_TRUE(region.has_value());
        EXPECT_EQ(std::get<Uuid>(reader.find_field("TypeUuid")->kind), LapNotes::uuid());
        EXPECT_EQ(reader.child_region_names(), std::vector<std::string_view>{"DynTypeData"});
    }
    DynTypeContainer loaded;
    ASSERT_TRUE(loaded.visit("UserData", reader).has_value());
    EXPECT_EQ(notes_of(loaded).laps, 3u);
    EXPECT_EQ(notes_of(loaded).note, "wet");

    // Saved empty, loaded over a value: empty, as the file says.
    DynTypeContainer full = holding(1, "old");
    kv::Visitor empty_reader = reader_of(saved(DynTypeContainer{}), nullptr);
    ASSERT_TRUE(full.visit("UserData", empty_reader).has_value());
    EXPECT_FALSE(full.is_some());
}

TEST(DynTypeContainer, FailedLoadsNameTheirCauseAndKeepTheOldContent) {
    const auto notes_file = saved(holding(3, "wet"));
    kv::Visitor broken_writer;
    {
        auto region = broken_writer.enter_region("UserData");
        Uuid type = LapNotes::uuid();
        ASSERT_TRUE(kv::visit(type, "TypeUuid", broken_writer).has_value());
        auto data = broken_writer.enter_region("DynTypeData");
        std::uint32_t laps = 9;
        ASSERT_TRUE(kv::visit(laps, "Laps", broken_writer).has_value());  // no "Note"
    }
    const auto broken_file = *broken_writer.save_binary_to_memory();

    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        std::shared_ptr<DynTypeConstructorContainer> registry;
        std::string error;
    } cases[] = {
        {"no registry", notes_file, nullptr,
         "Unable to deserialize a dynamic type, because there's no DynTypeConstructorContainer provided!"},
        {"no constructor", notes_file, std::make_shared<DynTypeConstructorContainer>(),
         "Unable to deserialize a dynamic type, because there's no constructor provided for the "
         "6ba7b810-9dad-11d1-80b4-00c04fd430c8 type!"},
        {"damaged value", broken_file, registry_with_notes(),
         "field does not exist: __ROOT__ > UserData > DynTypeData > Note"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DynTypeContainer container = holding(1, "kept");
        const DynamicValue* before = &container.value->value();
        kv::Visitor reader = reader_of(c.file, c.registry);
        const kv::VisitResult result = container.visit("UserData", reader);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().to_string(), c.error);
        EXPECT_EQ(&container.value->value(), before);
        EXPECT_EQ(notes_of(container).laps, 1u);
        EXPECT_EQ(notes_of(container).note, "kept");
    }

    // The registry's errors travel as themselves: their debug form is their text.
    kv::Visitor reader = reader_of(notes_file, nullptr);
    DynTypeContainer container;
    const kv::VisitResult result = container.visit("UserData", reader);
    ASSERT_TRUE(result.error().is<kv::errors::Any>());
    const auto* error = dynamic_cast<const DynTypeError*>(result.error().as<kv::errors::Any>().error.get());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), DynTypeErrorKind::NoRegistry);
    EXPECT_EQ(result.error().debug(), error->to_string());
    EXPECT_EQ(DynTypeError::container_empty().to_string(), "The container is empty");
    EXPECT_EQ(DynTypeError::type_mismatch("a::A", "b::B").to_string(),
              "The actual type (a::A) of the dynamic type is different (b::B).");
}

TEST(DynTypeConstructorContainer, AddsCreatesIteratesAndRemoves) {
    DynTypeConstructorContainer registry;
    const Uuid other = *Uuid::parse("00000000-0000-0000-0000-000000000001");
    int made = 0;
    EXPECT_TRUE(registry.add(LapNotes::uuid(), "track-notes", [&made] {
        ++made;
        return std::make_unique<LapNotes>(5, "made");
    }));
    // A second registration of one UUID keeps the first.
    EXPECT_FALSE(registry.add(LapNotes::uuid(), "another", [] { return std::make_unique<LapNotes>(); }));
    // A constructor may use the registry itself: it runs outside the lock.
    EXPECT_TRUE(registry.add(other, "track-notes", [&registry, &made] {
        ++made;
        return registry.try_create(LapNotes::uuid())->value().clone_box();
    }));

    std::optional<DynTypeWrapper> created = registry.try_create(LapNotes::uuid());
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(dynamic_cast<const LapNotes&>(created->value()).note, "made");
    EXPECT_TRUE(registry.try_create(other).has_value());
    EXPECT_EQ(made, 3);

    std::set<std::string> assemblies;
    {
        auto entries = registry.lock();
        for (const auto& [uuid, entry] : *entries) assemblies.insert(entry.assembly_name);
        EXPECT_EQ(entries->size(), 2u);
    }
    EXPECT_EQ(assemblies, std::set<std::string>{"track-notes"});

    EXPECT_TRUE(registry.remove(LapNotes::uuid()));
    EXPECT_FALSE(registry.remove(LapNotes::uuid()));
    EXPECT_FALSE(registry.try_create(LapNotes::uuid()).has_value());
    EXPECT_TRUE(registry.add(LapNotes::uuid(), "track-notes", [] { return nullptr; }));
    EXPECT_FALSE(registry.try_create(LapNotes::uuid()).has_value());
}

TEST(DynTypeContainer, CopiesDebugFormsAndReflection) {
    const DynTypeContainer original = holding(2, "dry");
    DynTypeContainer copy = original;
    ASSERT_TRUE(copy.value.has_value());
    EXPECT_NE(&copy.value->value(), &original.value->value());
    EXPECT_EQ(notes_of(copy).note, "dry");

    EXPECT_EQ(DynTypeContainer{}.debug(), "DynTypeContainer(None)");
    EXPECT_EQ(Ref::of(DynTypeContainer{}).debug_text(), "DynTypeContainer(None)");
    EXPECT_EQ(original.debug(),
              "DynTypeContainer(Some(DynTypeWrapper(LapNotes { laps: 2, note: \"dry\" })))");

    // The container: one field "0", the optional wrapper.
    EXPECT_EQ(field_names(Ref::of(copy)), std::vector<std::string>{"0"});
    Ref::of(copy).fields_ref([](std::span<const FieldRef> fields) {
        EXPECT_EQ(fields[0].metadata->display_name, "0");
        EXPECT_EQ(fields[0].value.type_name(), "std::optional<kelvane_core::dyntype::DynTypeWrapper>");
    });
    EXPECT_EQ(field_address(Ref::of(copy), "0"), &copy.value);

    // The wrapper: one field "Content", the value itself as its own type.
    DynTypeWrapper& wrapper = *copy.value;
    const auto* notes = &dynamic_cast<LapNotes&>(wrapper.value());
    EXPECT_EQ(field_names(Ref::of(wrapper)), std::vector<std::string>{"Content"});
    Ref::of(wrapper).fields_ref([&](std::span<const FieldRef> fields) {
        EXPECT_EQ(fields[0].metadata->display_name, "Content");
        EXPECT_EQ(fields[0].metadata->doc, "");
        EXPECT_FALSE(fields[0].metadata->read_only);
        EXPECT_EQ(fields[0].value.type_id(), type_id_of<LapNotes>);
        EXPECT_EQ(fields[0].value.as_reflect().ptr, notes);
    });
    EXPECT_EQ(field_address(Ref::of(wrapper), "Content"), notes);
    EXPECT_EQ(field_address(Ref::of(wrapper), "content"), nullptr);

    EXPECT_TRUE(set_field(Mut::of(wrapper), "Content", ReflectBox::make<LapNotes>(7, "new")).has_value());
    EXPECT_EQ(notes->laps, 7u);
    EXPECT_EQ(failure_text(set_field(Mut::of(wrapper), "Content", ReflectBox::make<std::uint32_t>(1u))),
              "ValueTypeMismatch kelvane_core_tests::dyntype::LapNotes");
    resolve_path_mut(Mut::of(copy), "0.Some@0.Content.laps", [](std::expected<Mut, ReflectPathError> laps) {
        ASSERT_TRUE(laps.has_value());
        EXPECT_TRUE(laps->set(ReflectBox::make<std::uint32_t>(11u)).has_value());
    });
    EXPECT_EQ(notes->laps, 11u);
}

}  // namespace kelvane_core_tests::dyntype
