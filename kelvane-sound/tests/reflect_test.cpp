// What sound buffers, their import options and the source status show
// through reflection, and the buffers' saved form.

#include <gtest/gtest.h>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-sound/buffer/buffer.hpp"
#include "kelvane-sound/buffer/loader.hpp"
#include "kelvane-sound/status.hpp"

namespace kelvane_sound::buffer {
namespace {

using namespace kelvane_core::reflect;
namespace kv = kelvane_core::visitor;

struct FieldSeen {
    std::string name;
    std::string display;
    std::string doc;
};

std::vector<FieldSeen> fields_of(Ref value) {
    std::vector<FieldSeen> out;
    value.fields_ref([&](std::span<const FieldRef> fields) {
        for (const auto& f : fields) {
            out.push_back({std::string(f.metadata->name), std::string(f.metadata->display_name),
                           std::string(f.metadata->doc)});
        }
    });
    return out;
}

std::vector<std::string> names_of(const std::vector<FieldSeen>& fields) {
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f.name);
    return names;
}

TEST(SoundReflection, TypesByTable) {
    SoundBuffer generic;
    SoundBuffer streaming{StreamingBuffer{}};
    GenericBuffer plain;
    Samples samples;
    StreamingBuffer stream;
    SoundBufferImportOptions options;
    source::Status status = source::Status::Playing;
    const struct {
        Ref value;
        const char* type_name;
        const char* doc;
        std::vector<std::string> fields;
    } cases[] = {
        {Ref::of(generic), "kelvane_sound::buffer::SoundBuffer",
         " Sound buffer is a data source for sound sources. See module documentation for more info.",
         {"Generic@0"}},
        {Ref::of(streaming), "kelvane_sound::buffer::SoundBuffer",
         " Sound buffer is a data source for sound sources. See module documentation for more info.",
         {"Streaming@0"}},
        {Ref::of(plain), "kelvane_sound::buffer::generic::GenericBuffer",
         " Generic sound buffer that contains decoded samples and allows random access.",
         {"samples", "channel_count", "sample_rate", "channel_duration_in_samples"}},
        {Ref::of(samples), "kelvane_sound::buffer::generic::Samples", " Samples container.", {"0"}},
        {Ref::of(stream), "kelvane_sound::buffer::streaming::StreamingBuffer",
         " Streaming buffer for long sounds. Does not support random access.", {"generic", "use_count"}},
        {Ref::of(options), "kelvane_sound::buffer::loader::SoundBufferImportOptions",
         " Defines sound buffer resource import options.", {"stream"}},
        {Ref::of(status), "kelvane_sound::source::Status", " Status (state) of sound source.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type_name);
        EXPECT_EQ(c.value.type_name(), c.type_name);
        EXPECT_EQ(c.value.doc(), c.doc);
        EXPECT_EQ(c.value.assembly_name(), "kelvane-sound");
        EXPECT_EQ(names_of(fields_of(c.value)), c.fields);
    }
    EXPECT_EQ(fields_of(Ref::of(generic))[0].display, "0");
    EXPECT_EQ(fields_of(Ref::of(options))[0].display, "Stream");
    EXPECT_EQ(fields_of(Ref::of(options))[0].doc, " Whether the buffer is streaming or not.");
    EXPECT_EQ(fields_of(Ref::of(plain))[1].display, "Channel Count");
    EXPECT_TRUE(fields_of(Ref::of(stream))[1].doc.starts_with(" Count of sources that share this buffer"));
    EXPECT_TRUE(Ref::of(options).try_clone_box().has_value());
}

TEST(SoundReflection, BuffersAreNeverCopiedThroughReflection) {
    GenericBuffer plain;
    plain.samples.data.assign(1000, 0.25f);
    plain.channel_count = 1;
    SoundBuffer generic{plain};
    SoundBuffer streaming{StreamingBuffer{}};
    StreamingBuffer stream;
    const struct {
        const char* name;
        Ref value;
    } cases[] = {
        {"generic buffer", Ref::of(plain)},         {"its samples", Ref::of(plain.samples)},
        {"generic sound buffer", Ref::of(generic)}, {"streaming sound buffer", Ref::of(streaming)},
        {"streaming buffer", Ref::of(stream)},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.value.try_clone_box().has_value()) << c.name;

    // The code may still copy a generic buffer, and reflection may still
    // replace one whole.
    GenericBuffer copy = plain;
    EXPECT_EQ(copy, plain);
    ASSERT_TRUE(Mut::of(copy).set(ReflectBox::make<GenericBuffer>(GenericBuffer{})).has_value());
    EXPECT_TRUE(copy.samples.data.empty());
}

TEST(SoundBufferData, ResourceAnswers) {
    SoundBuffer buffer;
    EXPECT_EQ(buffer.type_uuid().to_string(), "f6a077b7-c8ff-4473-a95b-0289441ea9d8");
    EXPECT_FALSE(buffer.can_be_saved());
    auto saved = buffer.save("x.wav");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Saving is not supported!");
    EXPECT_EQ(buffer.try_clone_box(), nullptr);
    SoundBufferLoader loader;
    EXPECT_TRUE(loader.supports_extension("WAV"));
    EXPECT_TRUE(loader.supports_extension("ogg"));
    EXPECT_FALSE(loader.supports_extension("mp3"));
    EXPECT_FALSE(loader.supports_extension("flac"));
    EXPECT_FALSE(loader.is_native_extension("wav"));
    EXPECT_EQ(loader.data_type_uuid(), SoundBuffer::data_type_uuid());
}

TEST(SoundBufferData, SavedFormIsTheKindAlone) {
    GenericBuffer full;
    full.channel_count = 2;
    full.sample_rate = 44'100;
    full.samples.data = {0.5f, -0.5f};
    full.channel_duration_in_samples = 1;
    {
        // Another kind: an empty buffer of that kind.
        SoundBuffer streaming{StreamingBuffer{}};
        kv::Visitor writer;
        ASSERT_TRUE(streaming.visit("Buffer", writer).has_value());
        auto bytes = writer.save_binary_to_memory();
        ASSERT_TRUE(bytes.has_value());
        auto reader = kv::Visitor::load_from_memory(*bytes);
        ASSERT_TRUE(reader.has_value());
        SoundBuffer into{full};
        ASSERT_TRUE(into.visit("Buffer", *reader).has_value());
        ASSERT_TRUE(into.is_streaming());  // an empty stream with no source
        EXPECT_EQ(into.channel_count(), 0u);
        EXPECT_TRUE(into.samples().empty());
        EXPECT_FALSE(into.streaming()->streaming_source.decoder.has_value());
    }
    {
        // The same kind is left as it is.
        SoundBuffer written{full};
        kv::Visitor writer;
        ASSERT_TRUE(written.visit("Buffer", writer).has_value());
        auto bytes = writer.save_binary_to_memory();
        auto reader = kv::Visitor::load_from_memory(*bytes);
        SoundBuffer into{full};
        ASSERT_TRUE(into.visit("Buffer", *reader).has_value());
        EXPECT_EQ(into.samples(), full.samples.data);
    }
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Buffer");
        std::uint32_t id = 2;
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    auto bytes = writer.save_binary_to_memory();
    auto reader = kv::Visitor::load_from_memory(*bytes);
    SoundBuffer into;
    auto failed = into.visit("Buffer", *reader);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().to_string(), "user defined error: Unknown ID for type `SoundBuffer`: `2`");
}

}  // namespace
}  // namespace kelvane_sound::buffer
