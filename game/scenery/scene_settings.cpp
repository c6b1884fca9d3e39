#include "game/scenery/scene_settings.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"

namespace game::scenery {

common::Result<nlohmann::json> parse_json(std::string_view text) {
    using nlohmann::json;
    bool too_deep = false;
    const json::parser_callback_t guard = [&too_deep](int depth, json::parse_event_t, json&) {
        if (depth > gltf::max_json_depth) too_deep = true;
        return !too_deep;
    };
    try {
        json value = json::parse(text.begin(), text.end(), guard);
        if (too_deep) return common::fail(fmt::format("nested deeper than {} levels", gltf::max_json_depth));
        return value;
    } catch (const json::exception& error) {
        if (too_deep) return common::fail(fmt::format("nested deeper than {} levels", gltf::max_json_depth));
        return common::fail(error.what());
    }
}

std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

common::Result<gltf::Glb> read_map(gltf::Bytes bytes, std::string_view map) {
    auto glb = gltf::read_glb(bytes);
    if (!glb) return common::fail(fmt::format("{} is not a valid GLB: {}", map, glb.error().message));
    return glb;
}

common::Result<std::optional<nlohmann::json>> scene_extras(gltf::Bytes bytes, std::string_view map) {
    // The document reader checks the whole file (nesting included) before
    // the scene's own JSON is looked at again.
    auto glb = read_map(bytes, map);
    if (!glb) return std::unexpected(glb.error());
    if (glb->document.scenes.empty()) return std::optional<nlohmann::json>{};
    auto chunks = gltf::split_glb(bytes);
    if (!chunks) return common::fail(fmt::format("{} is not a valid GLB: {}", map, chunks.error().message));
    auto root = parse_json(chunks->json);
    if (!root)
        return common::fail(
            fmt::format("{}: the scene's extras are not JSON: {}", map, root.error().message));
    const auto scenes = root->find("scenes");
    if (scenes == root->end() || !scenes->is_array() || scenes->empty())
        return std::optional<nlohmann::json>{};
    const auto& first = (*scenes)[0];
    if (!first.is_object()) return std::optional<nlohmann::json>{};
    const auto extras = first.find("extras");
    if (extras == first.end()) return std::optional<nlohmann::json>{};
    return std::optional<nlohmann::json>{*extras};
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
