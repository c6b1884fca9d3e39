#include "client/settings/pref.hpp"

#include <array>

#include <fmt/format.h>

namespace client::settings {
namespace {

constexpr std::array<std::string_view, PREF_TAG_COUNT> PREF_TAG_NAMES = {
    "Graphics",
    "PrettyMode",
    "Shadows",
    "RetroTv",
    "TvCurve",
    "TvScanlines",
    "TvLines",
    "TvGrille",
    "TvGlow",
    "TvFringe",
    "TvVignette",
    "TvVignetteSize",
    "TvBlack",
    "TvRoll",
    "ShowGhost",
    "RaceAgainst",
    "CameraShake",
    "AntiAliasing",
    "Fov",
    "HudScale",
    "SpeedUnit",
    "Camera",
    "IdleCamera",
    "Resolution",
    "Borderless",
    "Vsync",
    "FpsCap",
    "GraphicsCard",
    "CarsShown",
    "MasterVolume",
    "EngineVolume",
    "MusicVolume",
    "MusicFx",
    "AmbienceVolume",
    "MuteInBackground",
    "VoiceVolume",
    "SteerWindUp",
    "SteerReturn",
    "StickSteer",
    "SpeedSteer",
    "WheelSpeedSteer",
    "HalfSteerSpeed",
    "TopSpeedSteer",
    "StickLinear",
    "PedalRamp",
    "AutoClutch",
    "HandbrakeStrength",
    "HalfHandbrake",
    "Deadzone",
    "Vibration",
    "WheelLock",
    "WheelDeadzone",
    "PedalDeadzone",
    "CarBodyColor",
    "CarBodyColor2",
    "CarBodyColor3",
    "CarBodyColor4",
    "CarPaintAngle",
    "CarPaintSpacing",
    "CarPaintBlend",
    "CarPaintFinish",
    "CarShiftColor",
    "CarPattern",
    "CarPatternColor",
    "CarPatternScale",
    "CarLowerBand",
    "CarLowerBandColor",
    "CarSpoilerColor",
    "CarSpoilerMountColor",
    "CarIntakeRingColor",
    "CarIntakeInnerColor",
    "CarFenderColor",
    "CarFrontFenderReach",
    "CarRearFenderReach",
    "CarFenderFade",
    "CarFenderFinish",
    "CarSpoilerFinish",
    "CarTachLow",
    "CarTachMid",
    "CarTachRedline",
    "CarUpperBand",
    "CarUpperBandColor",
    "CarPinstripe",
    "CarPinstripeWidth",
    "CarRaceNumber",
    "CarUnderglow",
    "CarUnderglowStyle",
    "CarUnderglowTubes",
    "CarFlag",
    "CarFlagSide",
    "CarFlagRight",
    "CarFlagLeft",
    "CarFlagMast",
    "CarHelmet",
    "CarVisor",
    "CarDecal",
    "CarSpring",
    "CarSpringGradient",
    "CarStruts",
    "CarLinks",
    "CarRims",
    "CarRimFinish",
    "CarRimStyle",
    "CarNuts",
    "CarTyres",
    "CarTread",
    "CarTyreWall",
    "CarTyreWallColor",
    "CarTyreBrand",
    "CarDigits",
    "Flag",
    "Chat",
};

constexpr std::array<std::string_view, 14> DECAL_ROW_NAMES = {
    "Shape",     "Projection", "Along", "Up",   "Across", "Size",   "StretchAcross",
    "StretchUp", "Angle",      "Color", "Font", "Frame",  "Accent", "FrameSize",
};

}  // namespace

std::string_view debug_text(DecalRow row) {
    return DECAL_ROW_NAMES[static_cast<std::size_t>(row)];
}

std::string debug_text(Pref pref) {
    const std::string_view name = PREF_TAG_NAMES[static_cast<std::size_t>(pref.tag)];
    if (pref.tag != PrefTag::CarDecal) return std::string(name);
    return fmt::format("{}({}, {})", name, pref.decal_index, debug_text(pref.decal_row));
}

}  // namespace client::settings
