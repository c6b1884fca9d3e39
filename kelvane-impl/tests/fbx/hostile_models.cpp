#include "kelvane-impl/tests/fbx/hostile_models.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/fbx/fbx_writer.hpp"

namespace kelvane_impl::resource::fbx::testing::hostile {

Bytes arrays_inflating_to(std::uint64_t decoded_bytes, std::size_t arrays) {
    // Every array is the same compressed run of zeros, made once.
    const auto count = static_cast<std::uint32_t>(decoded_bytes / arrays / 8);
    const Bytes compressed = zlib_compress(Bytes(std::size_t{count} * 8, 0));
    std::vector<Record> records;
    for (std::size_t i = 0; i < arrays; ++i)
        records.push_back(Record{"Vertices", {Value::array_raw('d', count, 1, compressed)}, {}});
    return write_binary({Record{"Objects", {}, std::move(records)}});
}

Bytes one_face_of(std::size_t corners) {
    std::vector<double> points;
    std::vector<std::int32_t> polygon;
    points.reserve(3 * corners);
    polygon.reserve(corners);
    for (std::size_t k = 0; k < corners; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(corners);
        const double radius = 1.0 + 0.2 * std::sin(angle * 40.0);
        points.insert(points.end(), {radius * std::cos(angle), radius * std::sin(angle), 0.0});
        polygon.push_back(static_cast<std::int32_t>(k));
    }
    polygon.back() = ~polygon.back();
    const Record geometry = object("Geometry", 2, "Face", "Mesh",
                                   {array_record("Vertices", Value::array_f64(points, true)),
                                    array_record("PolygonVertexIndex", Value::array_i32(polygon, true))});
    const Record model = object("Model", 1, "Face", "Mesh", {Record{"Properties70", {}, {}}});
    return write_binary({Record{"FBXHeaderExtension", {}, {Record{"FBXVersion", {Value::i32(7400)}, {}}}},
                         Record{"Objects", {}, {model, geometry}},
                         Record{"Connections", {}, {connection(1, 0), connection(2, 1)}}});
}

Bytes text_of_commas(std::size_t bytes) {
    std::string text = "A: ";
    text.append(bytes, ',');
    return as_bytes(text);
}

kelvane_impl::scene::graph::Graph chains_of_one_name(std::size_t chains, std::size_t depth) {
    namespace scene = kelvane_impl::scene;
    auto graph = scene::graph::Graph::create();
    for (std::size_t chain = 0; chain < chains; ++chain) {
        scene::node::NodeHandle above =
            scene::pivot::PivotBuilder(scene::base::BaseBuilder().with_name("Head" + std::to_string(chain)))
                .build(graph);
        for (std::size_t level = 0; level < depth; ++level) {
            const auto node =
                scene::pivot::PivotBuilder(scene::base::BaseBuilder().with_name("Bone")).build(graph);
            graph.link_nodes(node, above);
            above = node;
        }
    }
    return graph;
}

std::vector<kelvane_math::curve::CurveKey> zigzag_keys(std::size_t count) {
    std::vector<kelvane_math::curve::CurveKey> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys.push_back({kelvane_core::uuid::Uuid::new_v4(), static_cast<float>(i) / 30.0f,
                        static_cast<float>(i % 2),
                        kelvane_math::curve::CurveKeyKind(kelvane_math::curve::kind::Linear{})});
    }
    return keys;
}

}  // namespace kelvane_impl::resource::fbx::testing::hostile
