// The draw state as a value: its default and debug text, its saved form in
// both visitor forms (every combination of optional fields, the golden tree,
// the reading rules of optional values and enumeration ids) and its
// reflection.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvane-graphics/draw_state.hpp"

namespace kelvane_graphics {
namespace {

namespace kv = kelvane_core::visitor;
using namespace kelvane_core::reflect;

std::vector<std::uint8_t> binary_of(const kv::Visitor& writer) {
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> text_of(const kv::Visitor& writer) {
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text.has_value());
    return text ? std::vector<std::uint8_t>(text->begin(), text->end()) : std::vector<std::uint8_t>{};
}

kv::Visitor reader_of(const std::vector<std::uint8_t>& bytes) {
    auto reader = kv::Visitor::load_from_memory(bytes);
    EXPECT_TRUE(reader.has_value());
    return reader ? std::move(*reader) : kv::Visitor{};
}

// A value with every optional present and nothing at its default.
DrawParameters fully_present() {
    return DrawParameters{
        .cull_face = CullFace::Front,
        .color_write = {true, false, true, false},
        .depth_write = false,
        .stencil_test = StencilFunc{CompareFunc::Equal, 7, 0xFF},
        .depth_test = CompareFunc::Greater,
        .blend = BlendParameters{{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
                                  BlendFactor::OneMinusSrc1Alpha},
                                 {BlendMode::ReverseSubtract, BlendMode::Max}},
        .stencil_op = {StencilAction::Replace, StencilAction::IncrWrap, StencilAction::Invert, 0xF0},
        .scissor_box = ScissorBox{-1, 2, 300, 400},
    };
}

TEST(DrawParameters, DefaultPrintsTheDerivedForm) {
    const DrawParameters defaults;
    EXPECT_EQ(Ref::of(defaults).debug_text(),
              "DrawParameters { cull_face: Some(Back), color_write: ColorMask { red: true, green: true, "
              "blue: true, "
              "alpha: true }, depth_write: true, stencil_test: None, depth_test: Some(Less), blend: None, "
              "stencil_op: StencilOp { fail: Keep, zfail: Keep, zpass: Keep, write_mask: 4294967295 }, "
              "scissor_box: None }");
    EXPECT_EQ(Ref::of(fully_present().blend).debug_text(),
              "Some(BlendParameters { func: BlendFunc { sfactor: SrcAlpha, dfactor: OneMinusSrcAlpha, "
              "alpha_sfactor: One, alpha_dfactor: OneMinusSrc1Alpha }, equation: BlendEquation { rgb: "
              "ReverseSubtract, alpha: Max } })");
    EXPECT_EQ(Ref::of(fully_present().scissor_box).debug_text(),
              "Some(ScissorBox { x: -1, y: 2, width: 300, height: 400 })");
}

TEST(DrawParameters, EveryCombinationOfOptionalsRoundTripsInBothForms) {
    const DrawParameters full = fully_present();
    for (unsigned mask = 0; mask < 32; ++mask) {
        DrawParameters value = full;
        if ((mask & 1) == 0) value.cull_face.reset();
        if ((mask & 2) == 0) value.stencil_test.reset();
        if ((mask & 4) == 0) value.depth_test.reset();
        if ((mask & 8) == 0) value.blend.reset();
        if ((mask & 16) == 0) value.scissor_box.reset();

        kv::Visitor writer;
        ASSERT_TRUE(value.visit("DrawParameters", writer).has_value());
        for (const bool text : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "mask " << mask << (text ? " text" : " binary"));
            kv::Visitor reader = reader_of(text ? text_of(writer) : binary_of(writer));
            // Start from the opposite presence so that every field must be read.
            DrawParameters read = full;
            if (value.cull_face) read.cull_face.reset();
            if (value.stencil_test) read.stencil_test.reset();
            if (value.depth_test) read.depth_test.reset();
            if (value.blend) read.blend.reset();
            if (value.scissor_box) read.scissor_box.reset();
            read.depth_write = true;
            ASSERT_TRUE(read.visit("DrawParameters", reader).has_value());
            EXPECT_EQ(read, value);
        }
    }
}

// The text form of a fully present value holds the saved tree in its order.
// VELARKIN_REGENERATE_GOLDEN=1 rewrites the file.
TEST(DrawParameters, SavedTreeMatchesTheGoldenText) {
    DrawParameters value = fully_present();
    kv::Visitor writer;
    ASSERT_TRUE(value.visit("DrawParameters", writer).has_value());
    const auto text = writer.save_ascii_to_string();
    ASSERT_TRUE(text.has_value());

    const std::string path =
        std::string(VELARKIN_SOURCE_DIR) + "/kelvane-graphics/tests/golden/draw_parameters.txt";
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        std::ofstream(path, std::ios::binary) << *text;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no golden text at " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(*text, golden.str());

    DrawParameters read;
    kv::Visitor reader = reader_of(std::vector<std::uint8_t>(text->begin(), text->end()));
    ASSERT_TRUE(read.visit("DrawParameters", reader).has_value());
    EXPECT_EQ(read, value);
}

// A region "V" holding "Id".
kv::Visitor tree_with_id(std::uint32_t id) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("V");
        EXPECT_TRUE(region.has_value());
        EXPECT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    return reader_of(binary_of(writer));
}

TEST(DrawParameters, EnumerationIdsOutsideTheVariantsAreRefused) {
    {
        BlendFactor factor = BlendFactor::Zero;
        kv::Visitor reader = tree_with_id(18);
        ASSERT_TRUE(kv::visit(factor, "V", reader).has_value());
        EXPECT_EQ(factor, BlendFactor::OneMinusSrc1Alpha);
    }
    {
        BlendFactor factor = BlendFactor::DstColor;
        kv::Visitor reader = tree_with_id(19);
        const auto result = kv::visit(factor, "V", reader);
        ASSERT_FALSE(result.has_value());
        ASSERT_TRUE(result.error().is<kv::errors::User>());
        EXPECT_EQ(result.error().as<kv::errors::User>().text, "Unknown ID for type `BlendFactor`: `19`");
        EXPECT_EQ(result.error().to_string(), "user defined error: Unknown ID for type `BlendFactor`: `19`");
        EXPECT_EQ(factor, BlendFactor::DstColor);
    }
    const struct {
        std::uint32_t id;
        std::string text;
        kv::VisitResult (*read)(kv::Visitor&);
    } refusals[] = {
        {2, "Unknown ID for type `CullFace`: `2`",
         [](kv::Visitor& r) {
             CullFace v = CullFace::Front;
             auto result = kv::visit(v, "V", r);
             EXPECT_EQ(v, CullFace::Front);
             return result;
         }},
        {5, "Unknown ID for type `BlendMode`: `5`",
         [](kv::Visitor& r) {
             BlendMode v = BlendMode::Min;
             return kv::visit(v, "V", r);
         }},
        {8, "Unknown ID for type `StencilAction`: `8`",
         [](kv::Visitor& r) {
             StencilAction v = StencilAction::Keep;
             return kv::visit(v, "V", r);
         }},
        {4000000000u, "Unknown ID for type `CompareFunc`: `4000000000`",
         [](kv::Visitor& r) {
             CompareFunc v = CompareFunc::Less;
             return kv::visit(v, "V", r);
         }},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.text);
        kv::Visitor reader = tree_with_id(c.id);
        const auto result = c.read(reader);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kv::VisitError::user(c.text));
    }
}

TEST(DrawParameters, OptionalsReadAsTheirOwnRulesSay) {
    // "IsSome" 2 reads as present.
    {
        kv::Visitor writer;
        {
            auto region = writer.enter_region("V");
            std::uint8_t two = 2;
            ASSERT_TRUE(kv::visit(two, "IsSome", writer).has_value());
            CullFace front = CullFace::Front;
            ASSERT_TRUE(kv::visit(front, "Data", writer).has_value());
        }
        kv::Visitor reader = reader_of(binary_of(writer));
        std::optional<CullFace> face;
        ASSERT_TRUE(visit_draw_optional(face, "V", reader).has_value());
        EXPECT_EQ(face, CullFace::Front);
    }
    // A stencil test whose "Data" lacks "Mask" fails and keeps the old value.
    {
        kv::Visitor writer;
        {
            auto region = writer.enter_region("V");
            std::uint8_t one = 1;
            ASSERT_TRUE(kv::visit(one, "IsSome", writer).has_value());
            auto data = writer.enter_region("Data");
            CompareFunc func = CompareFunc::Greater;
            ASSERT_TRUE(kv::visit(func, "Func", writer).has_value());
            std::uint32_t ref = 9;
            ASSERT_TRUE(kv::visit(ref, "RefValue", writer).has_value());
        }
        const auto bytes = binary_of(writer);
        for (const std::optional<StencilFunc> before :
             {std::optional<StencilFunc>{},
              std::optional<StencilFunc>{StencilFunc{CompareFunc::Never, 1, 2}}}) {
            kv::Visitor reader = reader_of(bytes);
            std::optional<StencilFunc> stencil = before;
            const auto result = visit_draw_optional(stencil, "V", reader);
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(result.error().is<kv::errors::FieldDoesNotExist>()) << result.error().debug();
            EXPECT_EQ(stencil, before);
        }
    }
    // "IsSome" 0 makes a present value absent.
    {
        kv::Visitor writer;
        std::optional<CompareFunc> none;
        ASSERT_TRUE(visit_draw_optional(none, "V", writer).has_value());
        kv::Visitor reader = reader_of(binary_of(writer));
        std::optional<CompareFunc> present = CompareFunc::Always;
        ASSERT_TRUE(visit_draw_optional(present, "V", reader).has_value());
        EXPECT_FALSE(present.has_value());
    }
}

TEST(DrawParameters, PresentOptionalsStartFromTheirTypesDefault) {
    EXPECT_EQ(draw_default<CompareFunc>(), CompareFunc::LessOrEqual);
    EXPECT_EQ(draw_default<CullFace>(), CullFace::Back);
    EXPECT_EQ(draw_default<StencilFunc>(), (StencilFunc{CompareFunc::Always, 0, 0xFFFF'FFFF}));
    EXPECT_EQ(draw_default<BlendParameters>(), BlendParameters{});
    EXPECT_EQ(draw_default<ScissorBox>(), (ScissorBox{0, 0, 0, 0}));
    EXPECT_EQ(DrawParameters{}.depth_test, CompareFunc::Less);
}

struct FieldRow {
    std::string name;
    std::string display_name;
    std::string doc;
    std::string type_name;
};

std::vector<FieldRow> fields_of(Ref value) {
    std::vector<FieldRow> rows;
    value.fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& f : fields) {
            EXPECT_EQ(f.metadata->tag, "");
            EXPECT_FALSE(f.metadata->read_only);
            EXPECT_FALSE(f.metadata->immutable_collection);
            EXPECT_FALSE(f.metadata->min_value.has_value());
            rows.push_back({std::string(f.name()), std::string(f.metadata->display_name),
                            std::string(f.metadata->doc), std::string(f.value.type_name())});
        }
    });
    return rows;
}

TEST(DrawParameters, ReflectsItsEightFields) {
    DrawParameters value;
    const std::vector<FieldRow> expected{
        {"cull_face", "Cull Face", " An optional cull face. If [`None`], then the culling is disabled.",
         "std::optional<kelvane_graphics::CullFace>"},
        {"color_write", "Color Write", " Color write mask.", "kelvane_graphics::ColorMask"},
        {"depth_write", "Depth Write",
         " A flag, that defines whether the depth values should be written to the depth buffer or not.",
         "bool"},
        {"stencil_test", "Stencil Test",
         " Stencil test options. If [`None`], then the stencil test is disabled.",
         "std::optional<kelvane_graphics::StencilFunc>"},
        {"depth_test", "Depth Test", " Depth test options. If [`None`], then the depth test is disabled.",
         "std::optional<kelvane_graphics::CompareFunc>"},
        {"blend", "Blend", " Blending options. If [`None`], then the blending is disabled.",
         "std::optional<kelvane_graphics::BlendParameters>"},
        {"stencil_op", "Stencil Op", " Stencil operation.", "kelvane_graphics::StencilOp"},
        {"scissor_box", "Scissor Box",
         " Optional scissor box. If [`None`], then the scissor test is disabled.",
         "std::optional<kelvane_graphics::ScissorBox>"},
    };
    const auto rows = fields_of(Ref::of(value));
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].display_name, expected[i].display_name);
        EXPECT_EQ(rows[i].doc, expected[i].doc);
        EXPECT_EQ(rows[i].type_name, expected[i].type_name);
    }
    EXPECT_EQ(Ref::of(value).type_name(), "kelvane_graphics::DrawParameters");
    EXPECT_EQ(Ref::of(value).assembly_name(), "kelvane-graphics");
    EXPECT_EQ(
        Ref::of(value).doc(),
        " A set of drawing parameters, that are used during draw call. It defines pretty much all pipeline "
        "settings all at once.");
    const BlendFactor factor = BlendFactor::One;
    EXPECT_EQ(Ref::of(factor).type_name(), "kelvane_graphics::BlendFactor");
    EXPECT_EQ(Ref::of(factor).assembly_name(), "kelvane-graphics");
    EXPECT_TRUE(fields_of(Ref::of(factor)).empty());

    const std::vector<std::pair<std::string, std::string>> other_fields{
        {"StencilFunc", "func ref_value mask"},
        {"StencilOp", "fail zfail zpass write_mask"},
        {"BlendFunc", "sfactor dfactor alpha_sfactor alpha_dfactor"},
        {"ScissorBox", "x y width height"},
    };
    auto joined = [](const std::vector<FieldRow>& rows) {
        std::string out;
        for (const auto& r : rows) out += (out.empty() ? "" : " ") + r.name;
        return out;
    };
    EXPECT_EQ(joined(fields_of(Ref::of(StencilFunc{}))), other_fields[0].second);
    EXPECT_EQ(joined(fields_of(Ref::of(StencilOp{}))), other_fields[1].second);
    EXPECT_EQ(joined(fields_of(Ref::of(BlendFunc{}))), other_fields[2].second);
    EXPECT_EQ(joined(fields_of(Ref::of(ScissorBox{}))), other_fields[3].second);
    EXPECT_EQ(fields_of(Ref::of(StencilOp{}))[1].display_name, "Zfail");
    EXPECT_EQ(fields_of(Ref::of(BlendFunc{}))[2].display_name, "Alpha Sfactor");
}

TEST(DrawParameters, FieldsAreSetByExactNameAndType) {
    DrawParameters value;
    bool looked_up = false;
    Ref::of(value).field("cull", [&](std::optional<Ref> field) {
        looked_up = true;
        EXPECT_FALSE(field.has_value());
    });
    EXPECT_TRUE(looked_up);

    std::optional<SetFieldResult> set;
    Mut::of(value).set_field("depth_write", ReflectBox::make<bool>(false),
                             [&](SetFieldResult result) { set.emplace(std::move(result)); });
    ASSERT_TRUE(set.has_value() && set->has_value());
    EXPECT_EQ(take<bool>(std::move(**set)), true);
    EXPECT_FALSE(value.depth_write);

    ReflectBox wrong = ReflectBox::make<std::int32_t>(0);
    const void* offered = wrong.get();
    std::optional<SetFieldResult> refused;
    Mut::of(value).set_field("depth_write", std::move(wrong),
                             [&](SetFieldResult result) { refused.emplace(std::move(result)); });
    ASSERT_TRUE(refused.has_value());
    ASSERT_FALSE(refused->has_value());
    const auto* mismatch = std::get_if<ValueTypeMismatch>(&refused->error());
    ASSERT_NE(mismatch, nullptr);
    EXPECT_EQ(mismatch->value.get(), offered);
    EXPECT_FALSE(value.depth_write);
}

}  // namespace
}  // namespace kelvane_graphics
