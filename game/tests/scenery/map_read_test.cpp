#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/scenery/scene_settings.hpp"
#include "game/tests/scenery/scenery_maps.hpp"
#include "gltf/accessor.hpp"

// Inside the library's namespace, so that its names win over those the
// other tests of the program bring in when all are compiled as one unit.
namespace game::scenery::testing_map_read_test {

namespace {

using game::tests::GlbBuilder;
using game::tests::map_with_extras;
using game::tests::pack_glb;
using nlohmann::json;

json extras_of(const std::vector<std::uint8_t>& bytes) {
    auto extras = scene_extras(bytes, "m");
    if (!extras) return json(extras.error().message);
    return **extras;
}

// A track's load reads the same file many times and gets its one reading
// again; any other file, even in the same bytes' place, is read afresh.
TEST(MapRead, EveryReadGivesTheFileItIsGiven) {
    const auto one = map_with_extras({{"k", 1}});
    const auto two = map_with_extras({{"k", 2}});
    EXPECT_EQ(extras_of(one), json({{"k", 1}}));
    EXPECT_EQ(extras_of(one), json({{"k", 1}}));
    EXPECT_EQ(extras_of(two), json({{"k", 2}}));
    EXPECT_EQ(extras_of(one), json({{"k", 1}}));

    // The same buffer, its bytes overwritten with another map's.
    std::vector<std::uint8_t> changing = one;
    EXPECT_EQ(extras_of(changing), json({{"k", 1}}));
    ASSERT_EQ(changing.size(), two.size());
    std::ranges::copy(two, changing.begin());
    EXPECT_EQ(extras_of(changing), json({{"k", 2}}));

    // The same JSON chunk over another binary chunk: the binary chunk read
    // is the one of the bytes given, never the kept map's.
    GlbBuilder builder;
    const std::uint32_t positions = builder.add_positions({{1, 2, 3}});
    builder.add_node({.name = "Road", .mesh = builder.add_mesh(positions, std::nullopt, std::nullopt)});
    std::vector<std::uint8_t> first = builder.build();
    std::vector<std::uint8_t> moved = first;
    const float far = 7.0f;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&far), sizeof far, moved.end() - 12);
    for (const std::vector<std::uint8_t>* bytes : {&first, &moved, &first}) {
        const auto read = read_map(*bytes, "m");
        ASSERT_TRUE(read) << read.error().message;
        ASSERT_TRUE(read->bin);
        EXPECT_GE(read->bin->data(), bytes->data());
        EXPECT_LE(read->bin->data() + read->bin->size(), bytes->data() + bytes->size());
        const auto points = gltf::read_vec3(*read->document, *read->bin, 0);
        ASSERT_TRUE(points) << points.error().message;
        EXPECT_EQ((*points)[0][0], bytes == &first ? 1.0f : 7.0f);
    }

    // A file that does not read is refused under the name of each read.
    const auto broken = pack_glb(R"({"asset": {"version": "2.0"}, "scenes": 3})", std::nullopt);
    for (const char* name : {"a", "b"}) {
        const auto read = read_map(broken, name);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message,
                  std::string(name) + " is not a valid GLB: scenes must be a JSON array");
        const auto extras = scene_extras(broken, name);
        ASSERT_FALSE(extras);
        EXPECT_EQ(extras.error().message, read.error().message);
    }
}

// The scenery's JSON reader: nlohmann's tree, with no key or value inside
// more than 64 open arrays and objects, in time linear in the text.
TEST(MapRead, JsonTextIsReadWithinTheNestingBound) {
    const auto nested = [](std::size_t depth, std::string_view inside) {
        return std::string(depth, '[') + std::string(inside) + std::string(depth, ']');
    };
    const std::string deep = "nested deeper than 64 levels";
    struct Case {
        std::string what;
        std::string text;
        std::string error;  // empty: read
    };
    const Case cases[] = {
        {"a value inside 64 arrays", nested(64, "1"), ""},
        {"a value inside 65 arrays", nested(65, "1"), deep},
        {"65 empty arrays", nested(65, ""), ""},
        {"66 empty arrays", nested(66, ""), deep},
        {"a key inside 65 levels", nested(64, R"({"k": 1})"), deep},
        {"ten thousand levels", nested(10000, ""), deep},
        {"too deep before a fault", nested(70, "1,"), deep},
        {"a fault before too deep", "[1,]" + nested(70, ""),
         "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error while parsing value "
         "- "
         "unexpected ']'; expected '[', '{', or a literal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = parse_json(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(read) << read.error().message;
            EXPECT_EQ(*read, json::parse(c.text));
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message, c.error);
        }
    }
    // A repeated key keeps its last value, as nlohmann's own parse does.
    EXPECT_EQ(parse_json(R"({"a": 1, "a": [2]})"), json({{"a", {2}}}));
    // A map's long node list reads whole.
    json nodes = json::array();
    for (int i = 0; i < 10000; ++i) nodes.push_back({{"name", "A"}, {"extras", {{"i", i}}}});
    const json map = {{"nodes", nodes}};
    EXPECT_EQ(parse_json(map.dump()), map);
}

}  // namespace

}  // namespace game::scenery::testing_map_read_test
