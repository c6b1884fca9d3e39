#pragma once
// Everything the player chooses, as one record: the driver name, keyboard,
// gamepad and wheel bindings, steering and pedal shaping, sound levels,
// window and graphics options, the old-TV look, camera and ghost choices,
// the whole car look, and the chat and flag choices. The client owns one for
// the life of the process and uses it on the main thread only.
//
// A default-constructed record holds the defaults. The record stores what it
// is given; every record read from text (GameSettings::from_json) has been
// brought into the value domains and has every action bound in all three maps.
//
// On disk it is `settings.json` in the settings folder (config_dir.hpp):
//
//     GameSettings settings = GameSettings::load();  // never fails: defaults when it must
//     settings.fov_degrees = 90.0f;
//     if (auto saved = settings.save(); !saved) log the sentence saved.error().message;

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "client/settings/action.hpp"
#include "client/settings/pref.hpp"
#include "common/error.hpp"
#include "common/own_text.hpp"
#include "game/wire/style/car_decal.hpp"
#include "game/wire/style/car_style.hpp"
#include "game/wire/style/color.hpp"

namespace client::settings {

using game::wire::style::CarDecal;
using game::wire::style::CarStyle;
using game::wire::style::Color;

// A map keyed by action, iterated in the actions' declared order; it may
// lack actions.
template <class T>
using ActionMap = std::map<Action, T>;

struct Resolution {
    std::uint32_t width = 1600;  // pixels
    std::uint32_t height = 900;

    bool operator==(const Resolution&) const = default;
};

// The input kind whose names the on-screen hints use.
enum class InputKind : std::uint8_t { keyboard = 0, gamepad = 1, wheel = 2 };

ActionMap<std::vector<std::string>> default_binds();
ActionMap<std::string> default_pad_binds();
ActionMap<std::string> default_wheel_binds();

struct GameSettings {
    // Player and keyboard
    std::string player_name = "Driver";
    std::uint64_t updated_at = 0;  // seconds since 1970 of the last change the player made
    ActionMap<std::vector<std::string>> binds = default_binds();

    // Driving controls
    float steer_wind_up_secs = 0.2f;
    float steer_return_secs = 0.1f;
    float stick_steer_secs = 0.08f;
    float speed_steer = 1.0f;
    float wheel_speed_steer = 0.0f;
    float half_steer_speed = 12.5f;  // m/s
    float top_speed_steer = 0.08f;
    float stick_linear = 0.5f;
    float pedal_ramp = 0.12f;  // s
    bool auto_clutch = true;
    float handbrake_strength = 1.0f;
    float half_handbrake = 0.5f;
    float gamepad_deadzone = 0.08f;
    float vibration = 0.7f;
    ActionMap<std::string> pad_binds = default_pad_binds();
    ActionMap<std::string> wheel_binds = default_wheel_binds();
    float wheel_lock = 0.5f;
    float wheel_deadzone = 0.0f;
    float pedal_deadzone = 0.05f;

    // Sound
    float master_volume = 1.0f;
    float engine_volume = 0.65f;
    float music_volume = 1.0f;
    float ambience_volume = 1.0f;
    bool music_fx = true;
    bool mute_in_background = true;
    float voice_volume = 0.35f;

    // Window and graphics
    Resolution resolution;
    bool borderless = false;
    std::string vsync = "off";
    std::uint32_t fps_cap = 240;  // 0: no cap
    std::string graphics_card = "auto";
    std::uint32_t cars_shown = 12;
    std::string fxaa = "off";
    float hud_scale = 1.0f;
    float fov_degrees = 78.0f;
    bool graphics_auto = true;
    std::string graphics_tier;
    std::string graphics_gpu;
    bool pretty_mode = true;
    bool shadows = true;

    // Old-TV screen look
    float retro_tv = 1.0f;
    float tv_curve = 0.6f;
    float tv_scanlines = 0.3f;
    float tv_lines = 420.0f;
    float tv_grille = 0.3f;
    float tv_glow = 0.2f;
    float tv_fringe = 0.3f;
    float tv_vignette = 0.55f;
    float tv_vignette_size = 1.0f;
    float tv_black = 0.1f;
    float tv_roll = 0.3f;

    // Camera, units and ghost
    bool camera_shake = true;
    std::string speed_unit = "kmh";
    bool shift_hint_seen = false;
    std::string camera = "chase";
    bool idle_camera = true;
    bool show_ghost = true;
    std::string race_against = "own";

    // Car look: the keys of the shared car style, but for the four noted
    Color body_color;
    Color body_color_2;
    Color body_color_3;
    Color body_color_4;
    float paint_angle = 0.0f;    // degrees; the style keeps whole degrees
    float paint_spacing = 1.0f;  // share; the style keeps percent
    float paint_blend = 1.0f;    // share; the style keeps percent
    std::string paint_finish = "gloss";
    Color shift_color;
    std::string pattern = "off";
    Color pattern_color;
    std::uint8_t pattern_scale_percent = 100;
    std::uint8_t lower_band_percent = 35;
    Color lower_band_color;
    Color spoiler_color;
    Color spoiler_mount_color;
    Color intake_ring_color;
    Color intake_inner_color;
    Color fender_color;
    Color steering_wheel_color;
    std::uint8_t front_fender_reach_cm = 55;
    std::uint8_t rear_fender_reach_cm = 55;
    std::uint8_t fender_fade_percent = 0;
    std::string fender_finish = "body";
    std::string spoiler_finish = "body";
    std::array<Color, 3> tach_colors{};  // rev lights: low, mid, shift
    std::uint8_t upper_band_percent = 0;
    Color upper_band_color;
    Color pinstripe_color;
    std::uint8_t pinstripe_mm = 10;
    std::vector<CarDecal> decals;
    Color underglow_color;
    std::string underglow_style = "steady";
    bool underglow_tubes = false;
    std::string car_flag = "off";
    std::string flag_side = "right";
    std::string flag_right;
    std::string flag_left;
    Color flag_mast_color;
    Color helmet_color;
    Color visor_color;
    std::optional<std::uint32_t> race_number;  // the style keeps 8 bits
    Color spring_color;
    Color spring_gradient;
    Color strut_color;
    Color link_color;
    Color rim_color;
    std::string rim_finish = "plastic";
    std::string rim_style = "race";
    Color nut_color;
    Color tyre_color;
    std::string tyre_tread = "grooved";
    std::string tyre_wall = "ring";
    Color tyre_wall_color;
    std::optional<std::uint16_t> tyre_brand;  // a logo number of a tyre maker
    Color digit_color;

    // Flag and chat
    std::string flag;  // the country shown beside the name on boards
    std::string chat_shown = "always";
    std::vector<std::string> muted;  // drivers the player muted

    bool operator==(const GameSettings&) const = default;

    // A fresh record of the defaults.
    static GameSettings defaults() { return GameSettings{}; }

    // --- The file (settings_file.cpp) ---

    // The record to start with, from `settings.json` in the settings folder:
    // read, upgraded and repaired; the defaults when it is missing; the
    // defaults, with the unreadable file kept aside as `settings.json.bad`,
    // when it cannot be read. The result is written back at once. Never fails.
    static GameSettings load();
    static GameSettings load_from(const std::filesystem::path& folder);

    // Writes `settings.json` atomically (the old file stays whole on failure).
    // Fails with "cannot write settings {path}: {error}", or, when an
    // unreadable file could not be kept aside this run, with "settings are
    // not saved: {path} could not be kept aside ({error})".
    [[nodiscard]] common::Result<void> save() const;
    [[nodiscard]] common::Result<void> save_to(const std::filesystem::path& folder) const;

    // --- Text (settings_json.cpp) ---

    // A settings document (the file, or the copy the account gives back) as a
    // record: parsed, older forms upgraded, read, then repaired. Fails only
    // on malformed JSON or a value of the wrong type or width.
    static common::Result<GameSettings> from_json(std::string_view text);

    // The file's text: pretty, the 120 keys in declared order, no final line
    // break.
    std::string to_text() const;

    // The account copy: compact JSON, keys ascending, without the keys that
    // belong to this computer, with "car_style" added.
    std::string account_json() const;

    // --- Bindings and their labels (bindings.cpp) ---

    // The actions whose key list holds `key` exactly, in declared order, each
    // once; lazily. `key` must outlive the range.
    auto actions_for_key(std::string_view key) const {
        return std::views::filter(all_actions(), [this, key](Action action) {
            const auto found = binds.find(action);
            if (found == binds.end()) return false;
            for (const std::string& bound : found->second)
                if (bound == key) return true;
            return false;
        });
    }

    // The label of the action's first key, or "unbound".
    std::string key_label(Action action) const;
    // One cell of the controls screen: slot 0 and 1 the keys, 2 the gamepad,
    // 3 the wheel; "-" when empty or unreadable.
    std::string slot_label(Action action, std::size_t slot) const;
    // The name of the action in on-screen hints for the input kind in use.
    std::string hint_label(Action action, InputKind kind) const;
    // The devices the wheel bindings name, sorted by bytes, each once.
    std::vector<std::string> wheel_devices() const;

    // --- The car look (car_look.cpp) ---

    CarStyle car_style() const;
    void set_car_style(const CarStyle& style);
    // The colour of a colour preference; a decal slot past the list's end is
    // absent (and setting it does nothing). Any other preference is a broken
    // caller and stops the program.
    Color colour(Pref pref) const;
    void set_colour(Pref pref, Color colour);
};

// The driver badge: the flag's emoji, a space and the name; the name alone
// when the flag is empty or no country code.
std::string badged(std::string_view flag, std::string_view name);
// The same badge on the screen, before the name's own or shown text.
common::OwnText shown_badge(std::string_view flag, const common::OwnText& name);

}  // namespace client::settings
