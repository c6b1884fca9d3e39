// Every reader of outside bytes fed mutations of its own good inputs through
// the shared mutation helper: maps through Track::from_glb, the movers' and
// pieces' extras, replays, datagrams with both decoders, car looks and decals
// in their JSON and binary forms, board rows and likes. Whatever comes, each
// input gives a value or an error, holds at most 64 MiB while it is read, and
// nothing reads or writes out of bounds (the sanitizer build watches); where a
// reader takes an input, what it read writes back and reads again equal.
//
// Each reader runs a bounded count of inputs (printed as "fuzz <reader>: …").
// VELARKIN_FUZZ_SECONDS=<n> runs each for n seconds instead, and
// VELARKIN_FUZZ_SEED picks another sequence; scripts/fuzz runs long campaigns.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/tests/support/mutation.hpp"
#include "game/json/pull_parser.hpp"
#include "game/race/replay/replay.hpp"
#include "game/sim/bodies/assemble.hpp"
#include "game/sim/bodies/piece_node.hpp"
#include "game/sim/movers/file.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "game/tests/support/json_tokens.hpp"
#include "game/tests/support/old_replays.hpp"
#include "game/tests/support/style_samples.hpp"
#include "game/tests/wire/sample_messages.hpp"
#include "game/track/track.hpp"
#include "game/wire/board/board_json.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/likes/vote.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/style/car_decal_json.hpp"
#include "game/wire/style/car_style_binary.hpp"
#include "game/wire/style/car_style_json.hpp"

namespace game {
namespace {

using common::testing::Bytes;
using common::testing::fuzz_reader;
using common::testing::fuzz_text_reader;
using common::testing::FuzzOptions;
using Json = nlohmann::json;

using tests::json_tokens;

// ---- maps ----------------------------------------------------------------

// A map with something of every kind the walk reads: road, start, gates,
// finish, a mover, a piece of four bodies and two joints, water, an effect pad.
tests::GlbBuilder& rich_map(tests::GlbBuilder& glb) {
    const std::uint32_t road = glb.add_plane_mesh(20.0f, glb.add_material("Road"));
    const std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    const std::uint32_t metal = glb.add_box_mesh({1.0f, 0.5f, 1.0f}, glb.add_material("Metal"));
    const auto node = [&](std::string name, std::optional<std::uint32_t> mesh, tests::Vec3f at,
                          std::optional<std::string> extras = std::nullopt) {
        return glb.add_node(
            {.name = std::move(name), .translation = at, .mesh = mesh, .extras = std::move(extras)});
    };
    node("Road", road, {0, 0, 0});
    node("Start", std::nullopt, {0, 0.5f, -10});
    node("Checkpoint_1", marker, {0, 2, 0});
    node("Finish", marker, {0, 2, 10});
    node("Pad_effect_turbo", marker, {5, 0, 0}, R"({"effect_secs": 1})");
    node("Pond_water_volume", marker, {-5, -1, 0});
    const std::uint32_t mover = node("Fan_mover_spin", metal, {0, 3, 0}, R"({"mover_period": 2})");
    glb.add_child(mover, node("Blade", metal, {2, 0, 0}));
    const std::uint32_t piece =
        node("phys_piece_crate", std::nullopt, {0, 1, 5}, R"({"piece_kind": "crate"})");
    const char* bodies[][2] = {
        {"phys_body_a",
         R"({"body_shape": "box", "body_size": [1, 1, 1], "body_mass": 10, "body_material": "wood"})"},
        {"phys_body_b",
         R"({"body_shape": "cylinder", "body_size": [1, 2], "body_sides": 12, "body_mass": 5, "body_material": "metal"})"},
        {"phys_body_c",
         R"({"body_shape": "sphere", "body_size": [0.5], "body_mass": 1, "body_material": "rubber"})"},
        {"phys_body_d",
         R"({"body_shape": "bat", "body_size": [1, 0.5, 2, 0.25], "body_sides": 8, "body_mass": 3, "body_material": "wood"})"},
        {"phys_joint_h", R"({"joint_a": "phys_body_a", "joint_b": "phys_body_b", "joint_kind": "hinge"})"},
        {"phys_joint_r", R"({"joint_a": "phys_body_c", "joint_kind": "rope", "rope_end": [0, 0, 5]})"},
    };
    float x = 0;
    for (const auto& [name, extras] : bodies)
        glb.add_child(piece, node(name, std::nullopt, {x += 3, 0, 0}, extras));
    return glb;
}

// A map as the fuzz input: the JSON chunk's length, the JSON, the binary
// chunk. Mutations land in the document, the buffer or the length; reading
// packs them into a container again, so that the document's own checks meet
// them rather than the container's.
Bytes map_input(const tests::GlbBuilder& glb) {
    const std::string text = glb.json_text();
    Bytes out;
    out.reserve(4 + text.size() + glb.bin().size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(text.size() >> (8 * i)));
    for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
    for (const std::uint8_t b : glb.bin()) out.push_back(b);
    return out;
}

Bytes packed(const Bytes& input) {
    if (input.size() < 4) return input;
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) length |= std::size_t{input[i]} << (8 * i);
    length = std::min(length, input.size() - 4);
    const std::string text(input.begin() + 4, input.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    const Bytes bin(input.begin() + 4 + static_cast<std::ptrdiff_t>(length), input.end());
    return tests::pack_glb(text, std::span<const std::uint8_t>(bin));
}

bool read_map(const Bytes& glb) {
    const common::Result<track::Track> track = track::Track::from_glb(glb, "m", "fuzz");
    if (!track) {
        EXPECT_FALSE(track.error().message.empty());
    }
    return track.has_value();
}

std::vector<Bytes> map_seeds() {
    tests::GlbBuilder rich;
    rich_map(rich);
    tests::GlbBuilder bare;
    const std::uint32_t road = bare.add_plane_mesh(50.0f, bare.add_material("Grass"));
    bare.add_node({.name = "Ground", .mesh = road});
    bare.add_node({.name = "start", .translation = tests::Vec3f{1, 1, 1}});
    bare.add_node({.name = "finish", .translation = tests::Vec3f{0, 0, 30}, .mesh = road});
    return {map_input(rich), map_input(bare)};
}

TEST(ReaderFuzz, MapDocumentsAndBuffers) {
    const std::vector<Bytes> seeds = map_seeds();
    fuzz_reader("maps (document and buffer)", seeds, 1500, 20261217,
                [](const Bytes& input) { return read_map(packed(input)); }, {.tokens = json_tokens});
}

TEST(ReaderFuzz, MapFiles) {
    std::vector<Bytes> seeds;
    for (const Bytes& input : map_seeds()) seeds.push_back(packed(input));
    fuzz_reader("map files", seeds, 1500, 20261218, read_map);
}

// Numbers anywhere in a map's document (scales, translations, counts,
// offsets, sizes in extras) replaced with hostile ones: the document stays
// well-formed, so every input goes through the whole walk and build.
TEST(ReaderFuzz, MapNumbers) {
    tests::GlbBuilder glb;
    rich_map(glb);
    const Json original = Json::parse(glb.json_text());
    const Json flat = original.flatten();
    std::vector<Json::json_pointer> numbers;
    for (const auto& [path, value] : flat.items()) {
        if (value.is_number()) numbers.emplace_back(path);
    }
    const Json hostile[] = {-1,   0,    1,   3,     255,  65536,  4294967295ull, 18446744073709551615ull,
                            0.5,  -0.0, 1e6, 2.4e6, 1e20, 3.5e20, 1e30,          1e39,
                            -1e30};
    // The input says which numbers change to which hostile value, two bytes
    // apiece; the seed changes none, and its mutations choose.
    const std::vector<Bytes> seeds{Bytes{}};
    fuzz_reader("map numbers", seeds, 250, 20261216, [&](const Bytes& recipe) {
        Json doc = original;
        for (std::size_t i = 0; i + 1 < recipe.size() && i < 8; i += 2) {
            doc[numbers[recipe[i] % numbers.size()]] = hostile[recipe[i + 1] % std::size(hostile)];
        }
        return read_map(tests::pack_glb(doc.dump(), std::span<const std::uint8_t>(glb.bin())));
    });
}

// ---- movers' and pieces' extras ------------------------------------------

// A map with one node of the given name and extras, under a road with a
// start and a finish; `children` hang below it.
// The extras as a map file spells them; text that is no UTF-8 is replaced,
// as a file could not hold it.
std::string spelled(const Json& extras) {
    return extras.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A node name a map file could hold: bytes that are no UTF-8 replaced.
std::string utf8(const std::string& name) {
    return Json::parse(spelled(Json(name))).get<std::string>();
}

Bytes map_with(const std::string& raw_name, const Json& extras,
               const std::vector<std::pair<std::string, Json>>& children) {
    const std::string name = utf8(raw_name);
    tests::GlbBuilder glb;
    const std::uint32_t road = glb.add_plane_mesh(20.0f, glb.add_material("Road"));
    const std::uint32_t metal = glb.add_box_mesh({1.0f, 0.5f, 1.0f}, glb.add_material("Metal"));
    glb.add_node({.name = "Road", .mesh = road});
    glb.add_node({.name = "Start", .translation = tests::Vec3f{0, 0.5f, -10}});
    glb.add_node({.name = "Finish", .translation = tests::Vec3f{0, 2, 10}, .mesh = metal});
    const bool mover = name.find("mover_") != std::string::npos;
    const std::uint32_t parent = glb.add_node({.name = name,
                                               .translation = tests::Vec3f{0, 3, 0},
                                               .mesh = mover ? std::optional(metal) : std::nullopt,
                                               .extras = spelled(extras)});
    float x = 0;
    for (const auto& [child, child_extras] : children) {
        glb.add_child(parent, glb.add_node({.name = utf8(child),
                                            .translation = tests::Vec3f{x += 2, 0, 0},
                                            .extras = spelled(child_extras)}));
    }
    return glb.build();
}

// The node name before the first line break, the extras after it.
std::pair<std::string, std::string> split_named(const std::string& text) {
    const std::size_t cut = text.find('\n');
    if (cut == std::string::npos) return {"", text};
    return {text.substr(0, cut), text.substr(cut + 1)};
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

TEST(ReaderFuzz, MoverExtras) {
    const std::vector<std::string> seeds = {
        "Fan_mover_spin\n{\"mover_period\": 1.0, \"mover_phase\": 0.5}",
        "Lift_mover_shuttle\n{\"mover_period\": 2, \"mover_travel\": 3, \"mover_axis\": [0, 2, 0]}",
        "Arm_mover_swing\n{\"mover_period\": 2, \"mover_sweep\": 90}",
        "Slide_mover_cam\n{\"mover_period\": 0.02, \"mover_cam_way\": \"slide\", \"mover_cam\": [0, 3]}",
        "Press_mover_stamp\n{\"mover_period\": 0.05, \"mover_travel\": 2, \"mover_times\": [0.01, 0.01, 0, "
        "0.02, "
        "0.01], \"mover_tell\": [0.1, 0.05, 3]}",
        "Drum_mover_roll\n{\"mover_period\": 2, \"mover_travel\": 4, \"mover_radius\": 1, \"mover_axis\": "
        "[1, 0, 0]}",
        "Belt_mover_stream\n{\"mover_period\": 1, \"mover_travel\": 2}",
        "Gate_mover_holder\n{\"mover_holds\": \"phys_piece_crate\", \"mover_open_way\": \"turn\", "
        "\"mover_open\": 90, "
        "\"mover_open_secs\": 0.5}",
    };
    std::vector<std::string> tokens = json_tokens;
    tokens.insert(tokens.end(), {"_mover_", "snap", "\"mover_period\": 1e12", "\"mover_stages\": [", "\n"});
    fuzz_text_reader(
        "mover extras", seeds, 2000, 20261219,
        [](const std::string& input) {
            const auto [name, extras] = split_named(input);
            const std::vector<track::SurfacedTriangle> triangles = {
                {sim::Vec3{sim::Fixed(0.0), sim::Fixed(0.0), sim::Fixed(0.0)},
                 sim::Vec3{sim::Fixed(1.0), sim::Fixed(0.0), sim::Fixed(0.0)},
                 sim::Vec3{sim::Fixed(0.0), sim::Fixed(0.0), sim::Fixed(1.0)}, track::SurfaceKind::Metal}};
            const auto spec = sim::movers::read_mover(name, lower(name), extras, {}, triangles);
            // Through a whole map as well, where the text is a JSON value.
            const Json value = Json::parse(extras, nullptr, false);
            if (!value.is_discarded() && name.find("mover_") != std::string::npos) {
                (void)read_map(map_with(name, value, {}));
            }
            return spec.has_value();
        },
        {.tokens = tokens});
}

TEST(ReaderFuzz, PieceExtras) {
    const std::vector<std::string> seeds = {
        R"({"piece": {"piece_kind": "crate", "piece_release_secs": 1},
            "phys_body_a": {"body_shape": "box", "body_size": [1, 1, 1], "body_mass": 10, "body_material": "wood", "body_index": 0},
            "phys_body_b": {"body_shape": "cylinder", "body_size": [1, 2], "body_sides": 12, "body_mass": 5, "body_material": "metal", "body_index": 1},
            "phys_joint_h": {"joint_a": "phys_body_a", "joint_b": "phys_body_b", "joint_kind": "hinge"}})",
        R"({"piece": {"piece_kind": "swing"},
            "phys_body_c": {"body_shape": "sphere", "body_size": [0.5], "body_mass": 1, "body_material": "rubber"},
            "phys_joint_r": {"joint_a": "phys_body_c", "joint_kind": "rope", "rope_end": [0, 0, 5], "winch_speed": 1,
                             "winch_shortest": 1, "winch_longest": 8, "winch_force": 1000}})",
        R"({"piece": {"piece_kind": "bat"},
            "phys_body_d": {"body_shape": "bat", "body_size": [1, 0.5, 2, 0.25], "body_sides": 8, "body_mass": 3, "body_material": "wood"},
            "phys_joint_f": {"joint_a": "phys_body_d", "joint_kind": "fixed"}})",
    };
    std::vector<std::string> tokens = json_tokens;
    tokens.insert(tokens.end(),
                  {"\"body_sides\": 1000000, ", "\"joint_kind\": \"rope\", ", "phys_body_", "phys_joint_"});
    fuzz_text_reader("piece extras", seeds, 2000, 20261220,
                     [](const std::string& input) {
                         const Json value = Json::parse(input, nullptr, false);
                         if (value.is_discarded() || !value.is_object()) return false;
                         const Json piece_extras = value.contains("piece") ? value["piece"] : Json();
                         common::Result<sim::bodies::PieceNode> piece =
                             sim::bodies::PieceNode::read("phys_piece_p", piece_extras);
                         std::vector<std::pair<std::string, Json>> children;
                         for (const auto& [name, extras] : value.items()) {
                             if (name != "piece") children.emplace_back(name, extras);
                         }
                         bool read = piece.has_value();
                         if (piece) {
                             float y = 0;
                             for (const auto& [name, extras] : children) {
                                 const track::Placement at{
                                     sim::Vec3{sim::Fixed(0.0), sim::Fixed(y += 2), sim::Fixed(0.0)},
                                     sim::Quat::identity()};
                                 read = piece->child(name, extras, at).has_value() && read;
                             }
                             read = sim::bodies::file::assemble({std::move(*piece)}).has_value() && read;
                         }
                         (void)read_map(map_with("phys_piece_p", piece_extras, children));
                         return read;
                     },
                     {.tokens = tokens});
}

// ---- replays ---------------------------------------------------------------

std::vector<Bytes> replay_seeds() {
    race::Replay replay;
    replay.build = "0123456789ab";
    replay.track = "test_loop";
    replay.track_hash.fill(0x5A);
    replay.car = "gt_v10";
    replay.driver = "Ilse Varga";
    for (int i = 0; i < 400; ++i) {
        replay.inputs.push_back(wire::WireInput{
            {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 7), 255, 0,
             static_cast<std::uint8_t>(i % 3 * 100), 0, static_cast<std::uint8_t>(i % 50 == 0 ? 0x08 : 0)}});
    }
    replay.finish_tick = 380;
    replay.finish = race::RaceTime{19010};
    replay.splits = {race::RaceTime{9000}, std::nullopt};
    replay.assists = {race::AssistChange{.tick = 0, .throttle_cap = 0.75f, .auto_clutch = true},
                      race::AssistChange{.tick = 120, .steer_cap = 0.5f, .half_steer_speed = 30.0f}};
    std::vector<Bytes> seeds{replay.to_bytes(), race::Replay{}.to_bytes()};
    for (const std::uint32_t version : {3u, 4u, 5u, 6u})
        seeds.push_back(tests::file_of(tests::old_body(replay, {.version = version})));
    return seeds;
}

// A replay that reads writes back to bytes that read to the same bytes
// again (compared as bytes: an assist setting may be no number).
bool read_replay(const Bytes& file) {
    const auto replay = race::Replay::try_from_bytes(file);
    if (!replay) return false;
    const auto again = race::Replay::try_from_bytes(replay->to_bytes());
    EXPECT_TRUE(again);
    if (again) {
        EXPECT_EQ(again->to_bytes(), replay->to_bytes());
    }
    return true;
}

TEST(ReaderFuzz, ReplayFiles) {
    fuzz_reader("replay files", replay_seeds(), 5000, 20261221, read_replay);
}

// ---- datagrams -------------------------------------------------------------

template <class Message>
Bytes encoded(const Message& m) {
    wire::Writer w;
    encode(w, m);
    return std::move(w).take();
}

// Unframes and decodes; a message that decodes encodes to bytes that decode
// to the same message and are never longer.
template <class Decode>
bool read_datagram(const Bytes& datagram, Decode&& decode) {
    const auto message = wire::unframe_message(datagram);
    if (!message) return false;
    const auto decoded = decode(*message);
    if (!decoded) return false;
    const Bytes again = encoded(*decoded);
    EXPECT_LE(again.size(), message->size());
    EXPECT_EQ(decode(again), decoded);
    return true;
}

TEST(ReaderFuzz, DatagramsToTheServer) {
    std::vector<Bytes> seeds;
    for (const auto& m : wire::messages::samples::client_messages())
        seeds.push_back(wire::frame_message(encoded(m)).value());
    fuzz_reader("datagrams to the server", seeds, 8000, 20261222,
                [](const Bytes& d) { return read_datagram(d, wire::messages::decode_client_message); });
}

TEST(ReaderFuzz, DatagramsToTheClient) {
    std::vector<Bytes> seeds;
    for (const auto& m : wire::messages::samples::server_messages())
        seeds.push_back(wire::frame_message(encoded(m)).value());
    fuzz_reader("datagrams to the client", seeds, 8000, 20261223,
                [](const Bytes& d) { return read_datagram(d, wire::messages::decode_server_message); });
}

// ---- car looks, decals, boards and likes -----------------------------------

// Decodes one record of the binary form; what reads encodes to exactly the
// bytes it was read from.
template <class Record>
bool read_binary(const Bytes& bytes) {
    wire::Reader r(bytes);
    Record record;
    wire::style::decode(r, record);
    if (!r.ok()) return false;
    wire::Writer w;
    wire::style::encode(w, record);
    EXPECT_EQ(Bytes(w.written().begin(), w.written().end()),
              Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(r.offset())));
    return true;
}

TEST(ReaderFuzz, CarStylesAndDecalsInBinary) {
    std::vector<Bytes> styles;
    for (const wire::style::CarStyle& s :
         {tests::rich_style(), wire::style::CarStyle{}, wire::messages::samples::style()}) {
        wire::Writer w;
        wire::style::encode(w, s);
        styles.push_back(std::move(w).take());
    }
    fuzz_reader("car styles (binary)", styles, 3000, 20261224, read_binary<wire::style::CarStyle>);

    std::vector<Bytes> decals;
    for (const wire::style::CarDecal& d : tests::sample_decals()) {
        wire::Writer w;
        wire::style::encode(w, d);
        decals.push_back(std::move(w).take());
    }
    fuzz_reader("car decals (binary)", decals, 3000, 20261225, read_binary<wire::style::CarDecal>);
}

// Reads a whole document with `read`; whether it read.
template <class Read>
bool whole(const std::string& text, Read read) {
    json::PullParser p(text);
    const auto value = read(p);
    if (value) p.finish();
    return p.ok();
}

TEST(ReaderFuzz, CarStylesAndDecalsInJson) {
    const wire::style::CarStyle rich = tests::rich_style();
    const std::vector<std::string> styles = {wire::style::car_style_to_json(rich).dump(),
                                             wire::style::car_style_to_json(rich).dump(1),
                                             wire::style::car_style_to_json(wire::style::CarStyle{}).dump()};
    fuzz_text_reader("car styles (JSON)", styles, 2000, 20261226,
                     [](const std::string& text) {
                         json::PullParser p(text);
                         const auto style = wire::style::car_style_from_json(p);
                         if (!style) return false;
                         const std::string written = wire::style::car_style_to_json(*style).dump();
                         json::PullParser again(written);
                         const auto reread = wire::style::car_style_from_json(again);
                         EXPECT_TRUE(reread);
                         if (reread) {
                             EXPECT_EQ(*reread, *style);
                         }
                         return true;
                     },
                     {.tokens = json_tokens});

    const std::vector<std::string> decals = {wire::style::decals_to_json(tests::sample_decals()).dump(),
                                             wire::style::decals_to_json({}).dump()};
    fuzz_text_reader("car decals (JSON)", decals, 2000, 20261227,
                     [](const std::string& text) {
                         return whole(text,
                                      [](json::PullParser& p) { return wire::style::decals_from_json(p); });
                     },
                     {.tokens = json_tokens});
}

TEST(ReaderFuzz, BoardsAndLikes) {
    const std::vector<std::string> replies = {
        R"({"rows": [{"driver": "Ada", "flag": "FI", "time": 754321, "replay": true}, ["Bo", "", 1]], "x": {}})",
        R"({"rows": []})",
        R"({"track": "dune", "rows": [["Cy", "SE", 18446744073709551615, false]]})",
    };
    fuzz_text_reader(
        "board replies (JSON)", replies, 2000, 20261228,
        [](const std::string& text) { return wire::board::board_reply_from_json(text).has_value(); },
        {.tokens = json_tokens});

    const std::vector<std::string> rows = {R"([{"driver": "Ada", "time": 1}, ["Bo", "", 2, true]])", "[]"};
    fuzz_text_reader(
        "board rows (JSON)", rows, 2000, 20261229,
        [](const std::string& text) { return wire::board::board_rows_from_json(text).has_value(); },
        {.tokens = json_tokens});

    std::vector<Bytes> binary;
    for (const auto& row : {wire::messages::BoardRow{"Ada", "FI", race::RaceTime{754321}, true},
                            wire::messages::BoardRow{"", "", race::RaceTime{0}, false}}) {
        binary.push_back(encoded(row));
    }
    fuzz_reader("board rows (binary)", binary, 2000, 20261230, [](const Bytes& bytes) {
        wire::messages::MessageReader m(bytes, wire::messages::SERVER_FRAME_CAP);
        wire::messages::BoardRow row;
        decode(m, row);
        if (!m.ok()) return false;
        EXPECT_EQ(encoded(row),
                  Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(m.reader().offset())));
        return true;
    });

    const std::vector<std::string> votes = {
        R"({"Dune Loop": "up", "Alpine": {"down": null}, "Alpine": "up"})", "null", "{}"};
    fuzz_text_reader("likes (JSON)", votes, 2000, 20261231,
                     [](const std::string& text) {
                         return whole(text,
                                      [](json::PullParser& p) { return wire::likes::votes_from_json(p); });
                     },
                     {.tokens = json_tokens});
}

}  // namespace
}  // namespace game
