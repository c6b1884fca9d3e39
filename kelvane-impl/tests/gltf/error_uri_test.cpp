#include <gtest/gtest.h>

#include "kelvane-impl/resource/gltf/error.hpp"
#include "kelvane-impl/resource/gltf/uri.hpp"

namespace {

using namespace kelvane_impl::resource::gltf;

TEST(GltfUri, SplitsWithoutDecoding) {
    struct Case {
        const char* text;
        UriKind kind;
        std::optional<std::string_view> scheme;
        std::string_view rest;
        std::optional<std::string_view> media_type;
        std::optional<std::string_view> payload;
    };
    const Case cases[] = {
        {"buffer.bin", UriKind::Relative, std::nullopt, "buffer.bin", std::nullopt, std::nullopt},
        {"data:application/octet-stream;base64,AAAA", UriKind::Data, "data",
         "application/octet-stream;base64,AAAA", "application/octet-stream;base64", "AAAA"},
        {"data:abc", UriKind::Data, "data", "abc", "abc", std::nullopt},
        {"Data:x,y", UriKind::Other, "Data", "x,y", std::nullopt, std::nullopt},
        {"", UriKind::Relative, std::nullopt, "", std::nullopt, std::nullopt},
        {"C:\\m.bin", UriKind::Other, "C", "\\m.bin", std::nullopt, std::nullopt},
        {"file:///a.bin", UriKind::File, "file", "///a.bin", std::nullopt, std::nullopt},
        {"data:,", UriKind::Data, "data", ",", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Uri uri = parse_uri(c.text);
        EXPECT_EQ(uri.text, c.text);
        EXPECT_EQ(uri.kind, c.kind);
        EXPECT_EQ(uri.scheme, c.scheme);
        EXPECT_EQ(uri.rest, c.rest);
        EXPECT_EQ(uri.media_type, c.media_type);
        EXPECT_EQ(uri.payload, c.payload);
    }
}

TEST(GltfErrors, ShowTheirFixedSentencesAndDebugForms) {
    using kelvane_impl::scene::mesh::buffer::VertexAttributeUsage;
    using kelvane_impl::scene::mesh::buffer::VertexFetchError;
    namespace fetch = kelvane_impl::scene::mesh::buffer::vertex_fetch_error;
    struct Case {
        GltfLoadError error;
        const char* message;
        const char* debug;
    };
    const Case cases[] = {
        {{GltfLoadError::Surface{SurfaceDataError::invalid_vertex_count(5, GeometryType::Triangles)}},
         "Cannot have 5 vertices triangles.",
         "Surface(InvalidVertexCount(5, Triangles))"},
        {{GltfLoadError::Surface{SurfaceDataError::invalid_vertex_count(2, GeometryType::TriangleFan)}},
         "Cannot have 2 vertices triangle fan.",
         "Surface(InvalidVertexCount(2, TriangleFan))"},
        {{GltfLoadError::UnsupportedUri{"res:a.bin"}},
         "Unsupported URL \"res:a.bin\"",
         "UnsupportedURI(\"res:a.bin\")"},
        {{GltfLoadError::Material{{GltfMaterialError::TextureNotFound{"tex.png"}}}},
         "Texture not found: \"tex.png\"",
         "Material(TextureNotFound(\"tex.png\"))"},
        {{GltfLoadError::Material{{GltfMaterialError::UnsupportedUri{"ftp:x"}}}},
         "Unsupported material URI \"ftp:x\"",
         "Material(UnsupportedURI(\"ftp:x\"))"},
        {{GltfLoadError::Material{{GltfMaterialError::InvalidIndex{}}}},
         "Invalid material index",
         "Material(InvalidIndex)"},
        {{GltfLoadError::InvalidIndex{}}, "Invalid index", "InvalidIndex"},
        {{GltfLoadError::MissingEmbeddedBin{}}, "Missing embedded bin", "MissingEmbeddedBin"},
        {{GltfLoadError::Gltf{
             common::Error("glTF: the file requires the extension X, which is not supported")}},
         "glTF: the file requires the extension X, which is not supported",
         "Gltf(\"glTF: the file requires the extension X, which is not supported\")"},
        {{GltfLoadError::Surface{SurfaceDataError::of(SurfaceDataError::Kind::Int)}},
         "out of range integral type conversion attempted",
         "Surface(Int(TryFromIntError(())))"},
        {{GltfLoadError::Surface{SurfaceDataError::of(SurfaceDataError::Kind::MissingBoneIndex)}},
         "Missing bone index",
         "Surface(MissingBoneIndex)"},
        {{GltfLoadError::Surface{SurfaceDataError::fetch(
             VertexFetchError{fetch::NoSuchAttribute{VertexAttributeUsage::Normal}})}},
         "No attribute with such usage: Normal",
         "Surface(Fetch(NoSuchAttribute(Normal)))"},
        {{GltfLoadError::File{kelvane_core::io::FileError::custom("gone")}},
         "gone",
         "File(Custom(\"gone\"))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.to_string(), c.message);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

TEST(GltfErrors, JsonErrorsOfExtrasSayWhereTheyStopped) {
    const auto cut = check_json("{");
    ASSERT_TRUE(cut);
    const std::string message = GltfLoadError{GltfLoadError::Json{*cut}}.to_string();
    EXPECT_TRUE(message.ends_with(" at line 1 column 2")) << message;
    EXPECT_TRUE(message.starts_with("syntax error")) << message;

    const auto second_line = check_json("{\"a\": 1,\n  ]");
    ASSERT_TRUE(second_line);
    EXPECT_EQ(second_line->line, 2u);
    EXPECT_EQ(second_line->column, 3u);

    EXPECT_FALSE(check_json(R"({"targetNames": ["A", "B"]})"));
}

}  // namespace
