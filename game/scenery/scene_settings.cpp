#include "game/scenery/scene_settings.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"

namespace game::scenery {

namespace {

using nlohmann::json;

// nlohmann's own tree builder with the nesting bound of the map reader: a
// key or value inside more than that many open arrays and objects ends the
// parse. Its callback parser could bound the same, but it looks back over
// the whole parent at every object's end, which takes the square of a long
// list of objects such as a map's nodes.
class BoundedTree {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    explicit BoundedTree(json& root) : tree_(root) {}

    bool null() { return fits() && tree_.null(); }
    bool boolean(bool flag) { return fits() && tree_.boolean(flag); }
    bool number_integer(number_integer_t number) { return fits() && tree_.number_integer(number); }
    bool number_unsigned(number_unsigned_t number) { return fits() && tree_.number_unsigned(number); }
    bool number_float(number_float_t number, const string_t& text) {
        return fits() && tree_.number_float(number, text);
    }
    bool string(string_t& text) { return fits() && tree_.string(text); }
    bool binary(binary_t& bytes) { return fits() && tree_.binary(bytes); }
    bool start_object(std::size_t size) { return fits() && open() && tree_.start_object(size); }
    bool key(string_t& name) { return fits() && tree_.key(name); }
    bool end_object() {
        --open_;
        return tree_.end_object();
    }
    bool start_array(std::size_t size) { return fits() && open() && tree_.start_array(size); }
    bool end_array() {
        --open_;
        return tree_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& last,
                     const nlohmann::detail::exception& fault) {
        return tree_.parse_error(position, last, fault);
    }

    bool too_deep() const { return too_deep_; }

private:
    bool fits() {
        if (open_ > static_cast<std::size_t>(gltf::max_json_depth)) too_deep_ = true;
        return !too_deep_;
    }
    bool open() {
        ++open_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> tree_;
    std::size_t open_ = 0;
    bool too_deep_ = false;
};

}  // namespace

common::Result<nlohmann::json> parse_json(std::string_view text) {
    try {
        json value;
        BoundedTree tree(value);
        const bool read = json::sax_parse(text.begin(), text.end(), &tree);
        if (tree.too_deep())
            return common::fail(fmt::format("nested deeper than {} levels", gltf::max_json_depth));
        // The tree builder throws at every syntax fault, so this is only a
        // last line of defence.
        if (!read) return common::fail("the JSON text could not be read");
        return value;
    } catch (const json::exception& error) {
        return common::fail(error.what());
    }
}

std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The last map read on this thread: the key it is found by and what its
// reading gave, the errors without the map's name.
struct KeptMap {
    std::string json;
    std::optional<std::uint64_t> bin_length;
    common::Result<std::shared_ptr<const gltf::Document>> document;
    common::Result<std::optional<nlohmann::json>> extras;
};

thread_local std::optional<KeptMap> kept_map;

const KeptMap& read_kept(const gltf::GlbChunks& chunks) {
    std::optional<std::uint64_t> bin_length;
    if (chunks.bin) bin_length = chunks.bin->size();
    if (kept_map && kept_map->bin_length == bin_length && kept_map->json == chunks.json) return *kept_map;
    // The old reading goes first, so that two are never held at once.
    kept_map.reset();
    KeptMap kept{std::string(chunks.json), bin_length, common::fail(""), std::optional<nlohmann::json>{}};
    auto document = gltf::parse_document(chunks.json, bin_length);
    if (!document) {
        kept.document = std::unexpected(document.error());
    } else {
        if (!document->scenes.empty() && document->scenes[0].extras) {
            auto extras = parse_json(*document->scenes[0].extras);
            if (extras)
                kept.extras = std::optional<nlohmann::json>{std::move(*extras)};
            else
                kept.extras = std::unexpected(extras.error());
        }
        kept.document = std::make_shared<const gltf::Document>(std::move(*document));
    }
    return kept_map.emplace(std::move(kept));
}

}  // namespace

common::Result<MapRead> read_map(gltf::Bytes bytes, std::string_view map) {
    const auto chunks = gltf::split_glb(bytes);
    if (!chunks) return common::fail(fmt::format("{} is not a valid GLB: {}", map, chunks.error().message));
    const KeptMap& kept = read_kept(*chunks);
    if (!kept.document)
        return common::fail(fmt::format("{} is not a valid GLB: {}", map, kept.document.error().message));
    return MapRead{*kept.document, chunks->bin};
}

common::Result<std::optional<nlohmann::json>> scene_extras(gltf::Bytes bytes, std::string_view map) {
    // The document reader checks the whole file (nesting included) before
    // the scene's own JSON is looked at.
    auto read = read_map(bytes, map);
    if (!read) return std::unexpected(read.error());
    const KeptMap& kept = *kept_map;
    if (!kept.extras)
        return common::fail(
            fmt::format("{}: the scene's extras are not JSON: {}", map, kept.extras.error().message));
    return *kept.extras;
}

namespace {

std::string joined_keys(const std::vector<std::string_view>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) out += ", ";
        out += keys[i];
    }
    return out;
}

bool within(double value, double min, double max) {
    return value >= min && value <= max;
}

}  // namespace

common::Result<std::optional<SceneSettings>> SceneSettings::read(const nlohmann::json& extras,
                                                                 std::string_view prefix,
                                                                 std::string_view group,
                                                                 std::string_view preset_hint,
                                                                 std::string_view map) {
    const auto group_settings = settings_of(prefix);
    std::vector<std::string_view> all;
    std::vector<std::string_view> missing;
    for (const Setting* setting : group_settings) {
        all.push_back(setting->key);
        if (!extras.is_object() || !extras.contains(setting->key)) missing.push_back(setting->key);
    }
    if (missing.size() == all.size()) return std::optional<SceneSettings>{};
    if (!missing.empty())
        return common::fail(
            fmt::format("{}: the {} needs all of {} but the scene lacks {}. Apply {} in Blender", map, group,
                        joined_keys(all), joined_keys(missing), preset_hint));
    SceneSettings out;
    for (const Setting* setting : group_settings) {
        const nlohmann::json& member = extras.at(setting->key);
        if (setting->kind == SettingKind::Float) {
            if (!member.is_number())
                return common::fail(
                    fmt::format("{}: `{}` must be a number, got {}", map, setting->key, compact(member)));
            const auto narrowed = static_cast<float>(member.get<double>());
            const auto min = static_cast<float>(setting->min);
            const auto max = static_cast<float>(setting->max);
            if (!(narrowed >= min && narrowed <= max))
                return common::fail(fmt::format("{}: `{}` runs from {} to {}, got {}", map, setting->key,
                                                common::display_f32(min), common::display_f32(max),
                                                common::display_f32(narrowed)));
            out.values.emplace(setting->key, Number{static_cast<double>(narrowed)});
            continue;
        }
        bool good = member.is_array() && member.size() >= 3;
        std::array<double, 3> rgb{};
        for (std::size_t i = 0; good && i < 3; ++i) {
            good = member[i].is_number();
            if (!good) break;
            rgb[i] = member[i].get<double>();
            good = within(static_cast<double>(static_cast<float>(rgb[i])), setting->min, setting->max);
        }
        if (!good)
            return common::fail(fmt::format("{}: `{}` must be three numbers from {} to {}, got {}", map,
                                            setting->key, common::display_f64(setting->min),
                                            common::display_f64(setting->max), compact(member)));
        out.values.emplace(setting->key, Color{rgb});
    }
    return std::optional<SceneSettings>{std::move(out)};
}

SceneSettings SceneSettings::defaults(std::string_view prefix) {
    SceneSettings out;
    for (const Setting* setting : settings_of(prefix))
        out.values.emplace(setting->key, setting->default_value);
    return out;
}

double SceneSettings::number(std::string_view key) const {
    auto found = values.find(key);
    if (found == values.end()) common::panic(fmt::format("the setting {} is absent, not a number", key));
    if (const auto* number_of = std::get_if<Number>(&found->second)) return number_of->value;
    common::panic(fmt::format("the setting {} is {}, not a number", key, to_string(found->second)));
}

std::array<float, 3> SceneSettings::color(std::string_view key) const {
    auto found = values.find(key);
    if (found == values.end()) common::panic(fmt::format("the setting {} is absent, not a colour", key));
    if (const auto* color_of = std::get_if<Color>(&found->second))
        return {static_cast<float>(color_of->rgb[0]), static_cast<float>(color_of->rgb[1]),
                static_cast<float>(color_of->rgb[2])};
    common::panic(fmt::format("the setting {} is {}, not a colour", key, to_string(found->second)));
}

}  // namespace game::scenery
