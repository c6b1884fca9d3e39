#pragma once
// A preference: one adjustable row of the settings menus and the car-look
// editor, named by a tag; the decal rows also carry the decal's position in
// the settings' decal list and which of its properties they edit. A small
// value, copied freely and compared by value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/own_text.hpp"

namespace client::settings {

enum class PrefTag : std::uint8_t {
    Graphics,
    PrettyMode,
    Shadows,
    RetroTv,
    TvCurve,
    TvScanlines,
    TvLines,
    TvGrille,
    TvGlow,
    TvFringe,
    TvVignette,
    TvVignetteSize,
    TvBlack,
    TvRoll,
    ShowGhost,
    RaceAgainst,
    CameraShake,
    AntiAliasing,
    Fov,
    HudScale,
    SpeedUnit,
    Camera,
    IdleCamera,
    Resolution,
    Borderless,
    Vsync,
    FpsCap,
    GraphicsCard,
    CarsShown,
    MasterVolume,
    EngineVolume,
    MusicVolume,
    MusicFx,
    AmbienceVolume,
    MuteInBackground,
    VoiceVolume,
    SteerWindUp,
    SteerReturn,
    StickSteer,
    SpeedSteer,
    WheelSpeedSteer,
    HalfSteerSpeed,
    TopSpeedSteer,
    StickLinear,
    PedalRamp,
    AutoClutch,
    HandbrakeStrength,
    HalfHandbrake,
    Deadzone,
    Vibration,
    WheelLock,
    WheelDeadzone,
    PedalDeadzone,
    CarBodyColor,
    CarBodyColor2,
    CarBodyColor3,
    CarBodyColor4,
    CarPaintAngle,
    CarPaintSpacing,
    CarPaintBlend,
    CarPaintFinish,
    CarShiftColor,
    CarPattern,
    CarPatternColor,
    CarPatternScale,
    CarLowerBand,
    CarLowerBandColor,
    CarSpoilerColor,
    CarSpoilerMountColor,
    CarIntakeRingColor,
    CarIntakeInnerColor,
    CarFenderColor,
    CarFrontFenderReach,
    CarRearFenderReach,
    CarFenderFade,
    CarFenderFinish,
    CarSpoilerFinish,
    CarTachLow,
    CarTachMid,
    CarTachRedline,
    CarUpperBand,
    CarUpperBandColor,
    CarPinstripe,
    CarPinstripeWidth,
    CarRaceNumber,
    CarUnderglow,
    CarUnderglowStyle,
    CarUnderglowTubes,
    CarFlag,
    CarFlagSide,
    CarFlagRight,
    CarFlagLeft,
    CarFlagMast,
    CarHelmet,
    CarVisor,
    CarDecal,
    CarSpring,
    CarSpringGradient,
    CarStruts,
    CarLinks,
    CarRims,
    CarRimFinish,
    CarRimStyle,
    CarNuts,
    CarTyres,
    CarTread,
    CarTyreWall,
    CarTyreWallColor,
    CarTyreBrand,
    CarDigits,
    Flag,
    Chat,
};

inline constexpr std::size_t PREF_TAG_COUNT = 112;

// The properties of one decal a decal row edits, in declared order.
enum class DecalRow : std::uint8_t {
    Shape,
    Projection,
    Along,
    Up,
    Across,
    Size,
    StretchAcross,
    StretchUp,
    Angle,
    Color,
    Font,
    Frame,
    Accent,
    FrameSize,
};

struct Pref {
    PrefTag tag = PrefTag::Graphics;
    std::uint16_t decal_index = 0;         // CarDecal only
    DecalRow decal_row = DecalRow::Shape;  // CarDecal only

    // NOLINTNEXTLINE(google-explicit-constructor): a plain tag is a preference.
    constexpr Pref(PrefTag t) : tag(t) {}
    constexpr Pref() = default;

    static constexpr Pref car_decal(std::uint16_t index, DecalRow row) {
        Pref p(PrefTag::CarDecal);
        p.decal_index = index;
        p.decal_row = row;
        return p;
    }

    bool operator==(const Pref&) const = default;

    // The 109 rows of the settings menus and the car-look editor in menu
    // order, a new list on each call: every tag but the decal rows, the
    // country flag and the chat choice (prefs/pref_texts.cpp).
    static std::vector<Pref> all();
    // The name shown on the row and the help shown for the selected row; a
    // decal row's depend on its row alone.
    static const common::OwnText& name(Pref pref);
    static const common::OwnText& help(Pref pref);
};

// The variant name ("CarPaintAngle"); a decal row adds its index and row in
// brackets ("CarDecal(2, Color)").
std::string debug_text(Pref pref);
std::string_view debug_text(DecalRow row);

}  // namespace client::settings
