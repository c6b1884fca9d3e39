// Golden tables of reflection: field metadata of the fixtures (names, display
// names, docs with their leading blank, flags, limits, order) and the type
// names, packages and ids of the leaves and core generic types.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/tests/reflect/fixtures.hpp"
#include "kelvane-core/tests/reflect/golden_types.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests::reflect_fixtures {

// A limb holding a list of child limbs: the tables of the two types refer to
// each other.
struct Limb;
struct LimbList {
    std::vector<Limb> items;
};
struct Limb {
    std::uint32_t bone = 0;
    LimbList children;
};
KELVANE_REFLECT(Limb, "kelvane_impl::scene::ragdoll::Limb", "kelvane-impl", KELVANE_FIELD(bone),
                KELVANE_FIELD(children))

}  // namespace kelvane_core_tests::reflect_fixtures

namespace kelvane_core::reflect {

// A list seen through the array view, written here as a container's
// reflection is.
template <>
struct Reflector<kelvane_core_tests::reflect_fixtures::LimbList>
    : DefaultReflector<kelvane_core_tests::reflect_fixtures::LimbList> {
    using List = kelvane_core_tests::reflect_fixtures::LimbList;
    static constexpr std::string_view type_name = "kelvane_core_tests::LimbList";

    static std::optional<Ref> reflect_index(const void* self, std::uint64_t index) {
        const List& list = *static_cast<const List*>(self);
        if (index >= list.items.size()) return std::nullopt;
        return Ref::of(list.items[index]);
    }
    static std::optional<Mut> reflect_index_mut(void* self, std::uint64_t index) {
        List& list = *static_cast<List*>(self);
        if (index >= list.items.size()) return std::nullopt;
        return Mut::of(list.items[index]);
    }
    static std::uint64_t reflect_len(const void* self) {
        return static_cast<const List*>(self)->items.size();
    }
    static void as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback);
    static void as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback);
};

using LimbListReflector = Reflector<kelvane_core_tests::reflect_fixtures::LimbList>;
inline constexpr ArrayVTable limb_list_array_vtable{
    reflect_vtable<kelvane_core_tests::reflect_fixtures::LimbList>, &LimbListReflector::reflect_index,
    &LimbListReflector::reflect_index_mut, &LimbListReflector::reflect_len};

inline void LimbListReflector::as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback) {
    callback(ArrayRef{self.ptr, &limb_list_array_vtable});
}
inline void LimbListReflector::as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback) {
    callback(ArrayMut{self.ptr, &limb_list_array_vtable});
}

}  // namespace kelvane_core::reflect

namespace kelvane_core_tests::reflect_fixtures {
namespace {

using namespace kelvane_core::reflect;

struct MetadataRow {
    std::string name;
    std::string display_name;
    std::string doc;
    bool read_only = false;
    bool immutable_collection = false;
    std::optional<double> min_value;
    std::optional<double> max_value;
    std::optional<double> step;
    bool operator==(const MetadataRow&) const = default;
};

void PrintTo(const MetadataRow& row, std::ostream* out) {
    *out << row.name << " | " << row.display_name << " | \"" << row.doc << "\" | ro " << row.read_only
         << " | ic " << row.immutable_collection << " | min " << row.min_value.value_or(-1) << " | max "
         << row.max_value.value_or(-1) << " | step " << row.step.value_or(-1);
}

std::vector<MetadataRow> metadata_rows(Ref value) {
    std::vector<MetadataRow> rows;
    value.fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& field : fields) {
            const FieldMetadata& m = *field.metadata;
            EXPECT_EQ(m.tag, "");
            EXPECT_EQ(m.precision, std::nullopt);
            rows.push_back({std::string(m.name), std::string(m.display_name), std::string(m.doc), m.read_only,
                            m.immutable_collection, m.min_value, m.max_value, m.step});
        }
    });
    return rows;
}

// The mutable listing carries the very same records.
void expect_mutable_listing_shares_metadata(Mut value) {
    std::vector<const FieldMetadata*> read;
    std::vector<const FieldMetadata*> written;
    value.fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& field : fields) read.push_back(field.metadata);
    });
    value.fields_mut([&](std::span<FieldMut> fields) {
        for (FieldMut& field : fields) written.push_back(field.metadata);
    });
    EXPECT_EQ(read, written);
}

TEST(ReflectGolden, FieldMetadataOfTheFixturesInDeclarationOrder) {
    IntegrationParameters parameters;
    EXPECT_EQ(metadata_rows(Ref::of(parameters)),
              (std::vector<MetadataRow>{
                  {"z_far", "Z Far", "", false, false, 0.0, std::nullopt, 0.1},
                  {"body1", "Body 1", "", true, false, std::nullopt, std::nullopt, std::nullopt},
                  {"physics2d", "Physics 2 D", " Two lines\n of doc.", false, false, std::nullopt,
                   std::nullopt, std::nullopt},
                  {"num_internal_pgs_iterations", "Num Internal Pgs Iterations", "", false, true, 0.0,
                   std::nullopt, std::nullopt},
                  {"label", "Shown Label", "", false, false, std::nullopt, std::nullopt, std::nullopt},
                  {"weight", "Weight", "", false, false, 0.0, 100.0, 1.0},
              }));
    expect_mutable_listing_shares_metadata(Mut::of(parameters));

    AnimationSignal signal;
    EXPECT_EQ(metadata_rows(Ref::of(signal)),
              (std::vector<MetadataRow>{
                  {"id", "Id", "", false, false, std::nullopt, std::nullopt, std::nullopt},
                  {"name", "Name", "", false, false, std::nullopt, std::nullopt, std::nullopt},
                  {"time", "Time", " A position (in seconds) on an animation time line.", false, false, 0.0,
                   std::nullopt, 0.1},
                  {"enabled", "Enabled", " The flag defines whether the signal is enabled or not.", false,
                   false, std::nullopt, std::nullopt, std::nullopt},
              }));
    EXPECT_EQ(Ref::of(signal).doc(),
              " Signal is a named marker on specific time position on the animation timeline.");
    EXPECT_EQ(Ref::of(signal).assembly_name(), "kelvane-animation");
}

TEST(ReflectGolden, VariantOptionalAndRangeFieldNames) {
    const MetadataRow none{};
    auto only_names = [&](Ref value) {
        std::vector<std::pair<std::string, std::string>> names;
        for (const MetadataRow& row : metadata_rows(value)) names.emplace_back(row.name, row.display_name);
        return names;
    };
    using Names = std::vector<std::pair<std::string, std::string>>;

    ValueBinding property{binding::Property{"speed", 3}};
    EXPECT_EQ(only_names(Ref::of(property)),
              (Names{{"Property@name", "Name"}, {"Property@value_type", "Value Type"}}));
    expect_mutable_listing_shares_metadata(Mut::of(property));

    Parameter weight{parameter::Weight{0.5f}};
    EXPECT_EQ(only_names(Ref::of(weight)), (Names{{"Weight@0", "0"}}));
    Parameter index;  // the declared default: Index
    EXPECT_EQ(only_names(Ref::of(index)), (Names{{"Index@0", "0"}}));

    std::optional<float> some = 1.0f;
    EXPECT_EQ(only_names(Ref::of(some)), (Names{{"Some@0", "0"}}));
    expect_mutable_listing_shares_metadata(Mut::of(some));

    kelvane_core::range::Range<float> range{1.0f, 2.0f};
    EXPECT_EQ(only_names(Ref::of(range)), (Names{{"start", "Start"}, {"end", "End"}}));
    for (const MetadataRow& row : metadata_rows(Ref::of(range))) {
        EXPECT_EQ(row.doc, "");
        EXPECT_EQ(row.min_value, none.min_value);
        EXPECT_EQ(row.step, none.step);
    }
}

template <class T>
Ref golden_value() {
    static const T value{};
    return Ref::of(value);
}

template <class... T>
std::vector<Ref> golden_values(TypeList<T...>) {
    return {golden_value<T>()...};
}

TEST(ReflectGolden, TypeNamesPackagesAndIdsOfLeavesAndCoreGenerics) {
    const std::vector<std::string> names{"i8",
                                         "i16",
                                         "i32",
                                         "i64",
                                         "u8",
                                         "u16",
                                         "u32",
                                         "u64",
                                         "f32",
                                         "f64",
                                         "bool",
                                         "char",
                                         "()",
                                         "std::string",
                                         "std::filesystem::path",
                                         "kelvane_core::uuid::Uuid",
                                         "kelvane_core::sstorage::ImmutableString",
                                         "kelvane_core::cell::Cell<bool>",
                                         "std::optional<f32>",
                                         "kelvane_core::range::Range<i32>",
                                         "kelvane_core::math::Rect<f32>",
                                         "std::vector<f32>",
                                         "std::array<u32, 3>",
                                         "std::array<std::array<f32, 3>, 1>",
                                         "glm::vec<3, f32>",
                                         "glm::mat<4, 4, f32>",
                                         "kelvane_core::reflect::ArrayStorage<f32, 3, 1>",
                                         "glm::qua<f32>",
                                         "std::unordered_map<kelvane_core::sstorage::ImmutableString, f32, "
                                         "kelvane_core::hash::FastHasher>"};
    const std::vector<Ref> values = golden_values(GoldenLeafTypes{});
    const std::vector<TypeId> ids = ids_of(GoldenLeafTypes{});
    const std::vector<TypeId> ids_elsewhere = golden_ids_from_second_unit();
    ASSERT_EQ(values.size(), names.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(values[i].type_name(), names[i]);
        EXPECT_EQ(values[i].doc(), "");
        EXPECT_EQ(values[i].assembly_name(), "kelvane-core");
        EXPECT_TRUE(values[i].query_derived_types().empty());
        EXPECT_EQ(values[i].type_id(), ids[i]);
        EXPECT_EQ(ids[i], ids_elsewhere[i]);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]) << "same id as " << names[j];
    }
}

TEST(ReflectGolden, TypeIdsComeFromTheCompilersSpellingOfTheTypeAlone) {
    EXPECT_EQ(detail::spelling<std::uint32_t>, "unsigned int");
    EXPECT_EQ(detail::spelling<kelvane_core::range::Range<float>>, "kelvane_core::range::Range<float>");
}

// Spellings that are not the same in every translation unit are refused.
static_assert(!detail::spelling_is_unique("kelvane_core_tests::{anonymous}::Local"));
static_assert(!detail::spelling_is_unique("main()::<lambda()>"));
static_assert(!detail::spelling_is_unique("run()::Local"));
static_assert(detail::spelling_is_unique("kelvane_core::range::Range<float>"));

template <class... T>
std::vector<std::string> range_and_rect_names(TypeList<T...>) {
    std::vector<std::string> names;
    ((names.emplace_back(Ref::of(kelvane_core::range::Range<T>{}).type_name()),
      names.emplace_back(Ref::of(kelvane_core::math::Rect<T>{}).type_name())),
     ...);
    return names;
}

TEST(ReflectGolden, RangesAndRectanglesOfEveryNumberType) {
    const std::vector<std::string> names =
        range_and_rect_names(TypeList<std::int8_t, std::int16_t, std::int32_t, std::int64_t, std::uint8_t,
                                      std::uint16_t, std::uint32_t, std::uint64_t, float, double>{});
    const std::vector<std::string> numbers{"i8",  "i16", "i32", "i64", "u8",
                                           "u16", "u32", "u64", "f32", "f64"};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(names[2 * i], "kelvane_core::range::Range<" + numbers[i] + ">");
        EXPECT_EQ(names[2 * i + 1], "kelvane_core::math::Rect<" + numbers[i] + ">");
    }
}

TEST(ReflectGolden, TypeIdsKeyTheEngineHashMaps) {
    kelvane_core::hash::HashMap<TypeId, int> by_type;
    by_type[type_id_of<float>] = 1;
    by_type[type_id_of<double>] = 2;
    EXPECT_EQ(by_type.at(type_id_of<const float&>), 1);
    EXPECT_EQ(by_type.size(), 2u);
    EXPECT_NE(std::hash<TypeId>{}(type_id_of<float>), std::hash<TypeId>{}(type_id_of<double>));
}

TEST(ReflectGolden, TypeIdsIgnoreConstVolatileAndReferences) {
    EXPECT_EQ(type_id_of<const float&>, type_id_of<float>);
    EXPECT_EQ(type_id_of<volatile float>, type_id_of<float>);
    EXPECT_EQ(type_id_of<float&&>, type_id_of<float>);
    EXPECT_NE(type_id_of<float*>, type_id_of<float>);
    EXPECT_NE(type_id_of<std::int64_t>, type_id_of<long long>);
}

TEST(ReflectGolden, ARecordHoldingAListOfItselfIsWalkedThroughBothTables) {
    Limb root{1, {{Limb{2, {}}, Limb{3, {{Limb{4, {}}}}}}}};
    EXPECT_EQ(field_names(Ref::of(root)), (std::vector<std::string>{"bone", "children"}));

    // root.children[1].children[0].bone, reached by name and index only.
    std::optional<std::uint32_t> bone;
    Mut::of(root).field_mut("children", [&](std::optional<Mut> children) {
        children->as_array_mut([&](std::optional<ArrayMut> array) {
            ASSERT_EQ(array->reflect_len(), 2u);
            EXPECT_FALSE(array->reflect_index(2).has_value());
            array->reflect_index_mut(1)->field_mut("children", [&](std::optional<Mut> grandchildren) {
                grandchildren->as_array([&](std::optional<ArrayRef> inner) {
                    inner->reflect_index(0)->field("bone", [&](std::optional<Ref> value) {
                        downcast_ref<std::uint32_t>(*value, [&](const std::uint32_t* b) { bone = *b; });
                    });
                });
            });
        });
    });
    EXPECT_EQ(bone, 4u);
    EXPECT_EQ(Ref::of(root.children.items[1]).debug_text(),
              "Limb { bone: 3, children: kelvane_core_tests::LimbList }");
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
