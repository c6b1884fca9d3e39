// Fixed arrays (nested too) and GLM values through reflection: names, the
// array view's bounds, "self" and its absence on quaternions, replacement by
// exact type only, and GLM's storage reached down to single numbers.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "kelvane-core/tests/reflect/collections_fixtures.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests::reflect_fixtures {

// A tile definition handle: a page and a tile, two vectors of i16.
struct TileDefinitionHandle {
    glm::i16vec2 page{};
    glm::i16vec2 tile{};
    friend bool operator==(const TileDefinitionHandle&, const TileDefinitionHandle&) = default;
};
KELVANE_REFLECT(TileDefinitionHandle, "kelvane_impl::scene::tilemap::TileDefinitionHandle", "kelvane-impl",
                KELVANE_FIELD(page), KELVANE_FIELD(tile))

namespace {

using namespace kelvane_core::reflect;
using Column3 = std::array<std::array<float, 3>, 1>;

ArrayRef array_view(Ref value) {
    std::optional<ArrayRef> view;
    value.as_array([&](std::optional<ArrayRef> a) { view = a; });
    EXPECT_TRUE(view.has_value());
    return *view;
}

template <class T>
Ref field_of(const T& value, std::string_view name) {
    std::optional<Ref> found;
    Ref::of(value).field(name, [&](std::optional<Ref> f) { found = f; });
    EXPECT_TRUE(found.has_value()) << name;
    return *found;
}

TEST(ReflectArrayGlm, TypeNamesPackagesAndDocs) {
    const Ref values[] = {
        Ref::of(std::array<std::uint32_t, 3>{}),
        Ref::of(Column3{}),
        Ref::of(glm::vec3{}),
        Ref::of(glm::ivec2{}),
        Ref::of(glm::i16vec2{}),
        Ref::of(glm::mat4{}),
        Ref::of(glm::mat<2, 3, float>{}),
        Ref::of(ArrayStorage<float, 3, 1>{}),
        Ref::of(glm::quat{}),
        Ref::of(std::array<TileDefinitionHandle, 256>{}),
    };
    const std::string_view names[] = {
        "std::array<u32, 3>",  "std::array<std::array<f32, 3>, 1>",
        "glm::vec<3, f32>",    "glm::vec<2, i32>",
        "glm::vec<2, i16>",    "glm::mat<4, 4, f32>",
        "glm::mat<2, 3, f32>", "kelvane_core::reflect::ArrayStorage<f32, 3, 1>",
        "glm::qua<f32>",       "std::array<kelvane_impl::scene::tilemap::TileDefinitionHandle, 256>",
    };
    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(values[i].type_name(), names[i]);
        EXPECT_EQ(values[i].assembly_name(), "kelvane-core");
        EXPECT_EQ(values[i].doc(), "");
        EXPECT_TRUE(values[i].query_derived_types().empty());
    }
    // A matrix's storage takes rows, then columns: 3 rows of 2 columns.
    EXPECT_EQ(field_of(glm::mat<2, 3, float>{}, "data").type_name(),
              "kelvane_core::reflect::ArrayStorage<f32, 3, 2>");
    EXPECT_NE((type_id_of<glm::vec2>), (type_id_of<std::array<float, 2>>));
    EXPECT_NE((type_id_of<ArrayStorage<float, 2, 1>>), (type_id_of<std::array<std::array<float, 2>, 1>>));
}

TEST(ReflectArrayGlm, TheArrayViewGivesItemsBelowTheLengthOnly) {
    std::array<float, 4> four{1, 2, 3, 4};
    const ArrayRef view = array_view(Ref::of(four));
    EXPECT_EQ(view.reflect_len(), 4u);
    EXPECT_EQ(view.reflect_index(3)->ptr, &four[3]);
    EXPECT_EQ(view.reflect_index(3)->type_name(), "f32");
    for (const std::uint64_t past : {std::uint64_t{4}, std::uint64_t{SIZE_MAX}, ~std::uint64_t{0} - 3})
        EXPECT_FALSE(view.reflect_index(past).has_value()) << past;

    // The column array of one column of three: length 1, its column length 3.
    const Column3 column{{{1, 2, 3}}};
    const ArrayRef outer = array_view(Ref::of(column));
    EXPECT_EQ(outer.reflect_len(), 1u);
    EXPECT_FALSE(outer.reflect_index(1).has_value());
    const Ref inner = *outer.reflect_index(0);
    EXPECT_EQ(inner.type_name(), "std::array<f32, 3>");
    EXPECT_EQ(array_view(inner).reflect_len(), 3u);
    EXPECT_EQ(array_view(inner).reflect_index(2)->ptr, &column[0][2]);

    EXPECT_EQ(Ref::of(four).debug_text(), "[1.0, 2.0, 3.0, 4.0]");
    Ref::of(four).as_list([](std::optional<ListRef> list) { EXPECT_FALSE(list.has_value()); });
    Ref::of(four).as_hash_map([](std::optional<HashMapRef> map) { EXPECT_FALSE(map.has_value()); });
    Ref::of(glm::vec3{}).as_array([](std::optional<ArrayRef> a) { EXPECT_FALSE(a.has_value()); });
}

TEST(ReflectArrayGlm, ArraysAnswerSelfAndQuaternionsNothing) {
    std::array<float, 4> four{1, 2, 3, 4};
    EXPECT_EQ(field_address(Ref::of(four), "self"), &four);
    for (const std::string_view other : {"Self", "self ", "0", "", "[0]"}) {
        EXPECT_EQ(field_address(Ref::of(four), other), nullptr) << other;
    }
    EXPECT_TRUE(field_names(Ref::of(four)).empty());

    SetFieldResult shorter = set_field(Mut::of(four), "self", ReflectBox::make<std::array<float, 3>>());
    EXPECT_EQ(failure_text(shorter), "ValueTypeMismatch std::array<f32, 4>");
    EXPECT_EQ(handed_back(shorter).ref().type_name(), "std::array<f32, 3>");
    EXPECT_EQ(failure_text(set_field(Mut::of(four), "", ReflectBox::make<float>())), "FieldNotFound ");

    SetFieldResult same = set_field(Mut::of(four), "self",
                                    ReflectBox::make<std::array<float, 4>>(std::array<float, 4>{5, 6, 7, 8}));
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ((*take<std::array<float, 4>>(std::move(*same))), (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(four, (std::array<float, 4>{5, 6, 7, 8}));

    glm::quat rotation{1, 0, 0, 0};
    EXPECT_TRUE(field_names(Ref::of(rotation)).empty());
    EXPECT_EQ(field_address(Ref::of(rotation), "self"), nullptr);
    EXPECT_EQ(failure_text(set_field(Mut::of(rotation), "self", ReflectBox::make<glm::quat>())),
              "FieldNotFound self");

    // Stored exactly as given: not normalised.
    const glm::quat long_one{2.0f, 0.5f, -3.0f, 0.25f};
    std::expected<ReflectBox, ReflectBox> previous =
        Mut::of(rotation).set(ReflectBox::make<glm::quat>(long_one));
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(std::memcmp(&rotation, &long_one, sizeof rotation), 0);
    EXPECT_EQ(*take<glm::quat>(std::move(*previous)), glm::quat(1, 0, 0, 0));
}

TEST(ReflectArrayGlm, ValuesOfTheSameBytesButAnotherTypeAreRefused) {
    glm::vec2 v{1, 2};
    glm::vec3 v3{1, 2, 3};
    std::array<float, 2> a{3, 4};
    struct Case {
        Mut target;
        ReflectBox offered;
    } cases[] = {
        {Mut::of(v), ReflectBox::make<std::array<float, 2>>()},
        {Mut::of(v), ReflectBox::make<ArrayStorage<float, 2, 1>>()},
        {Mut::of(v), ReflectBox::make<glm::ivec2>()},
        {Mut::of(a), ReflectBox::make<glm::vec2>()},
        {Mut::of(v3), ReflectBox::make<glm::dvec3>()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.offered.ref().type_name());
        const void* block = c.offered.get();
        std::expected<ReflectBox, ReflectBox> result = c.target.set(std::move(c.offered));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().get(), block);
    }
    EXPECT_EQ(v, glm::vec2(1, 2));
    EXPECT_EQ(a, (std::array<float, 2>{3, 4}));
}

TEST(ReflectArrayGlm, AMatrixIsARecordOfItsStorageDownToSingleNumbers) {
    glm::mat4 m(1.0f);
    // "data" (display "Data") is the storage, at the matrix's own address; its
    // "0" is the column array, again at that address.
    Ref::of(m).fields_ref([&](std::span<const FieldRef> fields) {
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].name(), "data");
        EXPECT_EQ(fields[0].metadata->display_name, "Data");
        EXPECT_EQ(fields[0].value.as_reflect().ptr, &m);
        EXPECT_EQ(fields[0].value.type_name(), "kelvane_core::reflect::ArrayStorage<f32, 4, 4>");
    });
    const Ref storage = field_of(m, "data");
    const Ref columns = [&] {
        std::optional<Ref> found;
        storage.field("0", [&](std::optional<Ref> f) { found = f; });
        return *found;
    }();
    EXPECT_EQ(columns.ptr, &m);
    EXPECT_EQ(columns.type_name(), "std::array<std::array<f32, 4>, 4>");
    for (const std::string_view other : {"Data", "data ", "", "self", "0"})
        EXPECT_EQ(field_address(Ref::of(m), other), nullptr);
    for (const std::string_view other : {"00", "data", "self"}) {
        storage.field(other, [&](std::optional<Ref> f) { EXPECT_FALSE(f.has_value()) << other; });
    }
    // Column 3, row 1.
    m[3][1] = 7.0f;
    const Ref column3 = *array_view(columns).reflect_index(3);
    EXPECT_EQ(column3.ptr, &m[3]);
    EXPECT_EQ(array_view(column3).reflect_index(1)->ptr, &m[3][1]);
    EXPECT_EQ(Ref::of(glm::vec3(1, 2, 3)).debug_text(), "[1.0, 2.0, 3.0]");
    EXPECT_EQ(Ref::of(glm::mat2(1.0f)).debug_text(), "[[1.0, 0.0], [0.0, 1.0]]");

    // "data" takes a storage, never a matrix.
    SetFieldResult matrix_offered = set_field(Mut::of(m), "data", ReflectBox::make<glm::mat4>(2.0f));
    EXPECT_EQ(failure_text(matrix_offered),
              "ValueTypeMismatch kelvane_core::reflect::ArrayStorage<f32, 4, 4>");
    EXPECT_EQ(handed_back(matrix_offered).ref().type_name(), "glm::mat<4, 4, f32>");
    EXPECT_EQ(m[3][1], 7.0f);

    ArrayStorage<float, 4, 4> next;
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t r = 0; r < 4; ++r) next.columns[c][r] = static_cast<float>(10 * c + r);
    SetFieldResult storage_offered =
        set_field(Mut::of(m), "data", ReflectBox::make<ArrayStorage<float, 4, 4>>(next));
    ASSERT_TRUE(storage_offered.has_value());
    const ArrayStorage<float, 4, 4> previous = *take<ArrayStorage<float, 4, 4>>(std::move(*storage_offered));
    EXPECT_EQ(previous.columns[3][1], 7.0f);
    EXPECT_EQ(previous.columns[2][2], 1.0f);
    EXPECT_EQ(m[2][1], 21.0f);
    EXPECT_EQ(m[3][0], 30.0f);

    // The storage's "0" takes the column array.
    glm::vec3 position{1, 2, 3};
    Mut::of(position).field_mut("data", [&](std::optional<Mut> data) {
        SetFieldResult set = set_field(*data, "0", ReflectBox::make<Column3>(Column3{{{4, 5, 6}}}));
        ASSERT_TRUE(set.has_value());
        EXPECT_EQ(*take<Column3>(std::move(*set)), (Column3{{{1, 2, 3}}}));
        EXPECT_EQ(failure_text(set_field(*data, "0", ReflectBox::make<glm::vec3>())),
                  "ValueTypeMismatch std::array<std::array<f32, 3>, 1>");
        // A copy of the storage seen through the vector is a storage of its own.
        std::optional<ReflectBox> copy = data->try_clone_box();
        EXPECT_EQ((take<ArrayStorage<float, 3, 1>>(std::move(*copy))->columns[0][2]), 6.0f);
    });
    EXPECT_EQ(position, glm::vec3(4, 5, 6));
}

TEST(ReflectArrayGlm, AClonedArrayOfRecordsIsIndependent) {
    std::array<TileDefinitionHandle, 256> chunk{};
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = {glm::i16vec2(static_cast<std::int16_t>(i), 1),
                    glm::i16vec2(2, static_cast<std::int16_t>(-i))};
    static_assert(sizeof chunk == 2048);
    std::optional<ReflectBox> copy = Ref::of(chunk).try_clone_box();
    ASSERT_TRUE(copy.has_value());
    EXPECT_NE(copy->get(), &chunk);
    std::unique_ptr<std::array<TileDefinitionHandle, 256>> cloned =
        *downcast<std::array<TileDefinitionHandle, 256>>(std::move(*copy));
    EXPECT_EQ(*cloned, chunk);
    (*cloned)[255].tile.x = 99;
    EXPECT_EQ(chunk[255].tile.x, 2);

    // Items are the records' own reflection: a path-like walk to one number.
    const Ref item = *array_view(Ref::of(chunk)).reflect_index(7);
    EXPECT_EQ(field_names(item), (std::vector<std::string>{"page", "tile"}));
    EXPECT_EQ(field_of(chunk[7], "page").type_name(), "glm::vec<2, i16>");
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
