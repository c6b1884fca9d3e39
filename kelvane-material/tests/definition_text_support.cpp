#include "kelvane-material/tests/definition_text_support.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>
#include <tuple>
#include <type_traits>

#include "common/utf8.hpp"

namespace kelvane_material::shader::testing {

namespace fs = std::filesystem;
namespace gp = kelvane_graphics::gpu_program;
namespace pk = kelvane_graphics::gpu_program::property_kind;
namespace kg = kelvane_graphics;

fs::path fixture_path() {
    return fs::path(VELARKIN_SOURCE_DIR) / "kelvane-material/tests/fixtures/definition_fixture.ron";
}

std::vector<fs::path> carried_definition_texts() {
    std::vector<fs::path> found{fixture_path()};
    const fs::path root(VELARKIN_SOURCE_DIR);
    std::vector<fs::path> more;
    for (const auto& entry : fs::recursive_directory_iterator(root / "kelvane-material"))
        if (entry.is_regular_file() && entry.path().extension() == ".shader") more.push_back(entry.path());
    if (fs::is_directory(root / "data/shaders")) {
        // The game's shader folder also holds pieces that other texts include
        // (a property list, a block of code) and texts that include them: the
        // game reads those whole through its own shader-file reader and checks
        // them there. Here only the texts that are whole definitions as they
        // stand are carried.
        for (const auto& entry : fs::directory_iterator(root / "data/shaders")) {
            if (!entry.is_regular_file() || entry.path().extension() != ".ron") continue;
            const std::string text = read_file(entry.path());
            if (text.find("#include") != std::string::npos) continue;
            if (text.find("ShaderDefinition(") == std::string::npos) continue;
            more.push_back(entry.path());
        }
    }
    std::sort(more.begin(), more.end());
    found.insert(found.end(), more.begin(), more.end());
    return found;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

namespace {

std::size_t below(std::mt19937_64& random, std::size_t n) {
    return static_cast<std::size_t>(random() % n);
}

// Characters from the awkward corners: escapes, controls, combining marks,
// Unicode white space, letters of other scripts, emoji.
std::string random_text(std::mt19937_64& random, std::size_t max_length) {
    static constexpr char32_t pool[] = {
        U'a',      U'Z',      U'0',          U' ',      U'"',      U'\'',        U'\\',
        U'#',      U'/',      U'*',          U'\n',     U'\r',     U'\t',        U'\0',
        U'\x7f',   U'\x01',   U'\u0085',     U'\u00a0', U'\u00e9', U'\u0301',    U'\u200e',
        U'\u2028', U'\u4e2d', U'\U0001f3ce', U'\ufeff', U'\ue000', U'\U0010ffff'};
    std::string out;
    const std::size_t length = below(random, max_length + 1);
    for (std::size_t i = 0; i < length; ++i) {
        if (below(random, 4) == 0) {
            // Any scalar value but the surrogate halves.
            auto c = static_cast<char32_t>(below(random, 0x110000));
            if (c >= 0xD800 && c <= 0xDFFF) c = U'?';
            common::append_utf8(out, c);
        } else {
            common::append_utf8(out, pool[below(random, std::size(pool))]);
        }
    }
    return out;
}

float random_float(std::mt19937_64& random) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
}

template <class T>
T random_value(std::mt19937_64& random) {
    if constexpr (std::is_same_v<T, float>) {
        return random_float(random);
    } else if constexpr (std::is_same_v<T, bool>) {
        return below(random, 2) == 1;
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(random());
    } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> ||
                         std::is_same_v<T, glm::vec4>) {
        T v;
        for (glm::length_t i = 0; i < T::length(); ++i) v[i] = random_float(random);
        return v;
    } else {
        T m;
        for (glm::length_t c = 0; c < T::length(); ++c)
            for (glm::length_t r = 0; r < T::length(); ++r) m[c][r] = random_float(random);
        return m;
    }
}

template <class Kind>
gp::ShaderPropertyKind random_kind_of(std::mt19937_64& random) {
    Kind kind{};
    if constexpr (std::is_same_v<Kind, pk::Color>) {
        kind = pk::Color{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                         static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
    } else if constexpr (requires { kind.max_len; }) {
        using Element = typename decltype(kind.value)::value_type;
        const std::size_t n = below(random, 4);
        for (std::size_t i = 0; i < n; ++i) kind.value.push_back(random_value<Element>(random));
        kind.max_len = below(random, 3) == 0 ? random() : below(random, 8);
    } else {
        kind.value = random_value<decltype(kind.value)>(random);
    }
    return kind;
}

template <std::size_t... I>
gp::ShaderPropertyKind random_kind(std::mt19937_64& random, std::size_t which, std::index_sequence<I...>) {
    using Variant = gp::ShaderPropertyKind::variant;
    gp::ShaderPropertyKind out;
    ((which == I ? (out = random_kind_of<std::variant_alternative_t<I, Variant>>(random), 0) : 0), ...);
    return out;
}

template <class E>
E random_enum(std::mt19937_64& random, std::size_t count) {
    return static_cast<E>(below(random, count));
}

template <class T, class Make>
std::optional<T> maybe(std::mt19937_64& random, Make make) {
    if (below(random, 2) == 0) return std::nullopt;
    return make();
}

kg::DrawParameters random_draw_parameters(std::mt19937_64& random) {
    kg::DrawParameters p;
    p.cull_face = maybe<kg::CullFace>(random, [&] { return random_enum<kg::CullFace>(random, 2); });
    p.color_write = {below(random, 2) == 1, below(random, 2) == 1, below(random, 2) == 1,
                     below(random, 2) == 1};
    p.depth_write = below(random, 2) == 1;
    p.stencil_test = maybe<kg::StencilFunc>(random, [&] {
        return kg::StencilFunc{random_enum<kg::CompareFunc>(random, 8), static_cast<std::uint32_t>(random()),
                               static_cast<std::uint32_t>(random())};
    });
    p.depth_test = maybe<kg::CompareFunc>(random, [&] { return random_enum<kg::CompareFunc>(random, 8); });
    p.blend = maybe<kg::BlendParameters>(random, [&] {
        return kg::BlendParameters{
            {random_enum<kg::BlendFactor>(random, 19), random_enum<kg::BlendFactor>(random, 19),
             random_enum<kg::BlendFactor>(random, 19), random_enum<kg::BlendFactor>(random, 19)},
            {random_enum<kg::BlendMode>(random, 5), random_enum<kg::BlendMode>(random, 5)}};
    });
    p.stencil_op = {random_enum<kg::StencilAction>(random, 8), random_enum<kg::StencilAction>(random, 8),
                    random_enum<kg::StencilAction>(random, 8), static_cast<std::uint32_t>(random())};
    p.scissor_box = maybe<kg::ScissorBox>(random, [&] {
        return kg::ScissorBox{static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random()),
                              static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random())};
    });
    return p;
}

}  // namespace

ShaderDefinition random_definition(std::mt19937_64& random) {
    ShaderDefinition d;
    d.name = random_text(random, 12);
    const std::size_t passes = below(random, 3);
    for (std::size_t i = 0; i < passes; ++i) {
        d.passes.push_back(RenderPassDefinition{.name = random_text(random, 8),
                                                .draw_parameters = random_draw_parameters(random),
                                                .vertex_shader = {random_text(random, 40)},
                                                .vertex_shader_line = static_cast<std::int64_t>(random()),
                                                .fragment_shader = {random_text(random, 40)},
                                                .fragment_shader_line = static_cast<std::int64_t>(random())});
    }
    const std::size_t resources = below(random, 5);
    for (std::size_t i = 0; i < resources; ++i) {
        gp::ShaderResourceDefinition resource;
        resource.name = gp::ImmutableString(random_text(random, 8));
        resource.binding = below(random, 4) == 0 ? random() : below(random, 8);
        if (below(random, 3) == 0) {
            resource.kind = gp::resource_kind::Texture{random_enum<gp::SamplerKind>(random, 8),
                                                       random_enum<gp::SamplerFallback>(random, 4)};
        } else {
            gp::resource_kind::PropertyGroup group;
            const std::size_t properties = below(random, 5);
            for (std::size_t k = 0; k < properties; ++k) {
                group.properties.push_back(gp::ShaderProperty{
                    gp::ImmutableString(random_text(random, 8)),
                    random_kind(random, below(random, 20), std::make_index_sequence<20>())});
            }
            resource.kind = std::move(group);
        }
        d.resources.push_back(std::move(resource));
    }
    const std::size_t disabled = below(random, 3);
    for (std::size_t i = 0; i < disabled; ++i) d.disabled_passes.push_back(random_text(random, 8));
    return d;
}

namespace {

// Every float of a property kind as bits (a NaN as the one NaN of its sign),
// then every other number it holds.
std::uint32_t float_key(float f) {
    if (std::isnan(f)) return std::signbit(f) ? 0xFFC0'0000u : 0x7FC0'0000u;
    return std::bit_cast<std::uint32_t>(f);
}

template <class T>
void append_bits(std::vector<std::uint64_t>& out, const T& value) {
    if constexpr (std::is_same_v<T, float>) {
        out.push_back(float_key(value));
    } else if constexpr (std::is_arithmetic_v<T>) {
        out.push_back(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> ||
                         std::is_same_v<T, glm::vec4>) {
        for (glm::length_t i = 0; i < T::length(); ++i) out.push_back(float_key(value[i]));
    } else {
        for (glm::length_t c = 0; c < T::length(); ++c)
            for (glm::length_t r = 0; r < T::length(); ++r) out.push_back(float_key(value[c][r]));
    }
}

std::vector<std::uint64_t> kind_key(const gp::ShaderPropertyKind& kind) {
    std::vector<std::uint64_t> out{kind.index()};
    std::visit(
        [&](const auto& k) {
            using Kind = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<Kind, pk::Color>) {
                out.insert(out.end(), {k.r, k.g, k.b, k.a});
            } else if constexpr (requires { k.max_len; }) {
                out.push_back(k.max_len);
                out.push_back(k.value.size());
                for (const auto& e : k.value) append_bits(out, e);
            } else {
                append_bits(out, k.value);
            }
        },
        static_cast<const gp::ShaderPropertyKind::variant&>(kind));
    return out;
}

bool same_resource(const gp::ShaderResourceDefinition& a, const gp::ShaderResourceDefinition& b) {
    if (!(a.name == b.name) || a.binding != b.binding || a.kind.index() != b.kind.index()) return false;
    if (a.kind.index() == 0) return a.kind == b.kind;
    const auto& pa = std::get<gp::resource_kind::PropertyGroup>(a.kind).properties;
    const auto& pb = std::get<gp::resource_kind::PropertyGroup>(b.kind).properties;
    if (pa.size() != pb.size()) return false;
    for (std::size_t i = 0; i < pa.size(); ++i)
        if (!(pa[i].name == pb[i].name) || kind_key(pa[i].kind) != kind_key(pb[i].kind)) return false;
    return true;
}

}  // namespace

bool same_definition(const ShaderDefinition& a, const ShaderDefinition& b) {
    if (a.name != b.name || a.passes != b.passes || a.disabled_passes != b.disabled_passes ||
        a.resources.size() != b.resources.size())
        return false;
    for (std::size_t i = 0; i < a.resources.size(); ++i)
        if (!same_resource(a.resources[i], b.resources[i])) return false;
    return true;
}

bool spans_inside(const kelvane_core::ron::Error& error, std::string_view text) {
    const auto key = [](const kelvane_core::ron::Position& p) { return std::tuple(p.line, p.column); };
    const auto end = kelvane_core::ron::position_in(text, text.size());
    return key(error.start) >= std::tuple(std::size_t{1}, std::size_t{1}) &&
           key(error.start) <= key(error.end) && key(error.end) <= key(end);
}

}  // namespace kelvane_material::shader::testing
