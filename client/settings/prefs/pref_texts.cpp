// The rows of the settings menus and the car-look editor: their order in
// the menus, and the name and help text each row shows.

#include <array>

#include "client/settings/pref.hpp"

namespace client::settings {
namespace {

// Indexed by tag. The decal rows take their texts from the decal table.
struct RowText {
    common::OwnText name;
    common::OwnText help;
};

constexpr std::array<RowText, PREF_TAG_COUNT> ROW_TEXTS = {{
    {"Graphics",
     "Picked for you chooses pretty mode, shadows, window size and frame cap to run smoothly on your "
     "computer. Pick Low, Medium or High to choose yourself. Changing one of those settings makes it Custom "
     "unless it matches another tier."},
    {"Pretty mode",
     "Adds detail to the road and the ground. Turn it off for more speed on a slower computer."},
    {"Shadows",
     "Shadows from the sun on the car and the track. Turn them off for more speed on a slower computer."},
    {"Strength",
     "Makes the whole screen look like an old TV. The rows under it tune each part of the look. Off shows "
     "the picture as it is."},
    {"Curve", "How much the old TV screen bulges. The picture is zoomed to fill the screen."},
    {"Scanlines", "How dark the lines across the old TV screen are."},
    {"Lines", "How many lines the old TV screen has, top to bottom. Fewer lines are thicker."},
    {"Grille",
     "How much each column of the screen leans red, green or blue, like the stripes on a real tube."},
    {"Glow", "How much bright parts of the picture glow."},
    {"Color fringe", "How far red and blue edges split apart, like an old tube's colors."},
    {"Dark corners", "How much the corners of the old TV screen darken."},
    {"Dark corners size", "How far in from the corners the darkening reaches."},
    {"Black level", "How gray the blacks are, like the glass of an old TV. 0 percent is pure black."},
    {"Rolling band", "How bright the soft band rolling slowly down the screen is."},
    {"Your ghost", "Shows the ghost you picked in Race against."},
    {"Race against",
     "Which ghost you race: your own best, the author, a medal time, or the fastest run on the track (the "
     "world record or the author time, whichever is faster)."},
    {"Camera shake",
     "Shakes the camera on rough ground above 250 km/h (155 mph). It doesn't affect the car."},
    {"Anti aliasing", "Smooths jagged edges. FXAA high looks a little better and costs a little more."},
    {"Field of view",
     "How much the camera shows, behind the car, far behind or from the car. Wider feels faster."},
    {"Display size", "The size of the timer, the menus and everything else on screen."},
    {"Speed in",
     "Shows speeds in kilometers per hour or miles per hour, on screen and on the back of every car."},
    {"Camera", "The camera a race starts with. The camera key switches views."},
    {"Aerial view when idle",
     "When you leave the controls alone at the start, or after you finish, the camera rises to show the "
     "whole track."},
    {"Resolution",
     "The window size. In fullscreen, the size the game is drawn at, stretched to fill the screen. Lower is "
     "faster and easier on the graphics card. Saved on this computer only."},
    {"Fullscreen", "Fills the screen with no window border. Saved on this computer only."},
    {"Vsync",
     "Stops screen tearing but adds a little input delay. Adaptive only waits when the game runs faster than "
     "your screen. Saved on this computer only."},
    {"Frame cap", "The most frames per second the game draws. Saved on this computer only."},
    {"Graphics card",
     "The graphics card the game draws with. Auto picks the faster card when your screen is plugged into the "
     "slower one. Takes effect the next time the game starts. Saved on this computer only."},
    {"Cars shown",
     "How many other cars you see in a room, up to 12: the leader and the cars nearest you, ahead and "
     "behind. While you watch a race you see five times as many, still up to 12. Hidden cars still appear on "
     "the Tab screen."},
    {"Volume",
     "How loud the game is overall. Past 100 percent it turns everything up, for a quiet computer."},
    {"Engine", "How loud the engine is."},
    {"Music", "How loud the music is."},
    {"Music effects",
     "The music reacts to the race: muffled in the air, punching back in when you land, rising through the "
     "countdown and lifting with your speed."},
    {"Ambience",
     "How loud the world around the track is: wind, birds, waves, a far city, the crowd, planes passing "
     "over."},
    {"Mute in background", "Silences the game while you are using another window or browser tab."},
    {"Voice", "How loud the announcer is (countdown, finish, medals and records). 0 percent turns it off."},
    {"Steer to full lock",
     "How long a steering key takes to turn the wheels all the way. Shorter feels twitchy, longer feels "
     "loose."},
    {"Steer back to center", "How long the wheels take to straighten after you let go of a steering key."},
    {"Stick steering",
     "The quickest the steering follows a stick, as the time from center to full lock. Longer smooths out "
     "flicks. Follows the stick follows your hand exactly."},
    {"Steering at speed",
     "How much the steering eases off as you go faster, for keys and a stick. 100 percent gives a small, "
     "steady angle at speed. 0 percent gives the whole lock at any speed, as a real car does."},
    {"Steering at speed",
     "How much the steering eases off as you go faster with a racing wheel. 0 percent is a real car: the "
     "wheels turn as far as you turn the wheel."},
    {"Steering halves at",
     "The speed at which the steering has eased off halfway, for keys, a stick and a racing wheel."},
    {"Steering at top speed",
     "How much of the lock is left at the highest speeds with Steering at speed at 100 percent. Below that, "
     "more is left. It applies to a racing wheel too."},
    {"Stick response",
     "How the stick turns the wheels. 0 percent is calm in the middle and sharp at the ends. 100 percent "
     "turns the same all the way."},
    {"Pedal keys", "How long the throttle and brake keys take to press all the way down."},
    {"Automatic clutch",
     "Slips the clutch for you when pulling away, for a clean launch. Gear changes need no clutch either "
     "way."},
    {"Handbrake strength",
     "How hard the handbrake grabs the rear wheels. 100 percent locks them, less lets them slide. A trigger "
     "or lever bound to the handbrake pulls its share of this. Runs show it in their replay."},
    {"Half handbrake",
     "How much of the handbrake strength the Half handbrake key pulls, for a gentler slide on a keyboard."},
    {"Stick deadzone", "How far a stick has to move before the car responds."},
    {"Vibration",
     "How hard the gamepad shakes on rough ground, in slides, on landings and in crashes. Off at 0 percent."},
    {"Full lock at",
     "How far you turn the wheel to reach full lock, as a share of its whole turn. Lower it if you turn a "
     "long way for a corner. Raise it if the car feels twitchy."},
    {"Wheel deadzone",
     "How far the wheel turns from center before the car steers. Leave it at 0 percent unless a worn wheel "
     "wanders."},
    {"Pedal deadzone",
     "How far a pedal goes down before the car responds. Raise it if a pedal drags when your foot is off "
     "it."},
    {"Body color", "The main paint color. Auto is the color the game picked for you."},
    {"Body color 2",
     "A second body color. The paint fades from the main color into it, then into colors 3 and 4."},
    {"Body color 3", "A third body color, after color 2. Off leaves it out."},
    {"Body color 4", "A fourth body color, after color 3. Off leaves it out."},
    {"Body gradient angle",
     "The direction the body colors fade, seen from the side: 0 degrees is nose to tail, 90 is roof to "
     "floor, 180 is tail to nose."},
    {"Body gradient spacing",
     "How spread out the body colors are. At 100 percent they spread once across the whole car. Lower "
     "repeats them as stripes."},
    {"Body gradient blend",
     "How smoothly the body colors fade into each other. Hard edges gives sharp stripes, 100 percent gives a "
     "smooth fade."},
    {"Paint finish",
     "The paint finish: gloss, satin, matte, metallic, pearlescent, candy, chrome, or chameleon, which "
     "changes color as the body curves."},
    {"Shift color",
     "The color chameleon paint changes to, and the shimmer on pearlescent paint. Auto picks a color that "
     "goes with your body color."},
    {"Pattern",
     "A pattern painted over the body, such as carbon fiber, checks, camo, tiger stripes, marble, flames or "
     "a circuit board."},
    {"Pattern color", "The pattern's color. Black is the stock color, and stock flames burn yellow and red."},
    {"Pattern size", "How big the pattern is."},
    {"Lower band height", "How high the stripe along the bottom of the sides goes. Off means no stripe."},
    {"Lower band color", "The bottom stripe's color. Carbon is carbon fiber, like the stock car."},
    {"Spoiler color", "The spoiler's color. Body matches the car's paint, including its fade and pattern."},
    {"Spoiler mount color",
     "The color of the mounts that hold the spoiler to the car. Spoiler matches the spoiler's color."},
    {"Intake ring color",
     "The color of the ring round the mouth of each air intake on the sides of the car. Body matches the "
     "car's paint."},
    {"Intake inside color",
     "The color inside each air intake on the sides of the car. Body matches the car's paint."},
    {"Fender color",
     "The color of the fenders, the curved bodywork over each wheel. Body matches the paint."},
    {"Front fender reach",
     "How far the front fender color reaches from the top of the post at each front wheel that the "
     "suspension arms meet."},
    {"Rear fender reach",
     "How far the rear fender color reaches from the top of the post at each rear wheel that the suspension "
     "arms meet."},
    {"Fender fade",
     "How softly the fender color melts into the body: a hard edge, or a gradient out from the wheel well."},
    {"Fender finish",
     "How the fenders are finished: as the body is, in a paint finish of their own (gloss to chrome and "
     "chameleon), or in carbon fiber."},
    {"Spoiler finish",
     "How the spoiler is finished: as the body is, in a paint finish of its own (gloss to chrome and "
     "chameleon), or in carbon fiber."},
    {"Rev lights low",
     "The rev lights' first color, as the revs build. Shown on the lights on the back of your car, which "
     "everyone sees, and on your rev bar on screen."},
    {"Rev lights mid",
     "The rev lights' second color, nearing the shift point. Shown on the car's lights and your rev bar."},
    {"Rev lights shift",
     "The rev lights' shift now color, at the redline. Shown on the car's lights and your rev bar."},
    {"Upper band height", "How far down the stripe along the top of the sides goes. Off means no stripe."},
    {"Upper band color", "The top stripe's color. Carbon is carbon fiber."},
    {"Pinstripe color", "A thin line along the inside edge of each stripe. Off means none."},
    {"Pinstripe width", "How wide the pinstripe is."},
    {"Race number", "The number your number decals show, from 0 to 99. Off shows 00."},
    {"Underglow color", "A neon light under the car that lights up the road. Off means none."},
    {"Underglow style",
     "How the underglow acts: steady, pulse (slowly breathing), rainbow (cycling through colors) or speed "
     "(brighter the faster you go)."},
    {"Underglow tubes", "Shows the neon tubes under the sides of the car. Hidden leaves only the glow."},
    {"Flag on car",
     "A small or big flag on a pole at the back of the car that flaps in the wind. Right flag and Left flag "
     "pick what it flies. Your country is the flag from the Multiplayer settings."},
    {"Flag side",
     "Which back corner the flag is on: right, left, both, or two flags crossed in an X over the middle of "
     "the tail, leaning 30, 45 or 60 degrees."},
    {"Right flag",
     "What the right pole flies: your own country, any other country, or a fun flag like the checkered flag "
     "or a pirate flag."},
    {"Left flag",
     "What the left pole flies: your own country, any other country, or a fun flag. Fly two countries with "
     "one on each side."},
    {"Flag mast color", "The color of the flag pole. Steel is the stock dark steel."},
    {"Helmet color", "Your helmet's color. Stock is a pale shell."},
    {"Visor color", "Your helmet visor's color. Stock is a dark tint."},
    {"", ""},  // CarDecal: by its decal row
    {"Spring color", "The coil springs' color. Body matches the paint."},
    {"Spring gradient", "A second color the springs fade into. Off keeps one color."},
    {"Struts",
     "The shock absorbers inside the springs. Stock is a dark body with a chrome rod. Silver and bronze look "
     "like metal, other colors look like plastic."},
    {"Links",
     "The suspension arms and driveshafts. Stock is dark metal. Silver and bronze look like metal, other "
     "colors look like plastic."},
    {"Rims",
     "The wheel color. Stock matches the body. Rim finish sets whether they look like metal or plastic."},
    {"Rim finish", "Metal looks like polished alloy, plastic looks bright and glossy. The wheel nuts match."},
    {"Rim style", "The wheel design. Every design drives the same."},
    {"Hub nuts", "The nut in the middle of each wheel. Rim matches the rims."},
    {"Tires", "A tint for the tires. Stock is black."},
    {"Tire tread", "The tread pattern on the tires. Every tread grips the same."},
    {"Tire sidewall", "The sides of the tires: a thin colored ring, plain rubber, or a white wall."},
    {"Sidewall color",
     "The color of the ring or the white wall. Stock is the body color for a ring and white for a white "
     "wall."},
    {"Tire brand", "The brand name raised on the sides of your tires. Stock is plain lettering."},
    {"Speed number color", "The color of the speed display on the back of the car. Stock is amber."},
    {"Country flag",
     "The flag next to your name on the leaderboards. Auto uses the country you connect from. None hides "
     "it."},
    {"Chat",
     "When the chat shows in a room: always, only when not racing (hidden from the green light until you "
     "finish or restart), or off. The chat key shows or hides it until your next run."},
}};

constexpr std::array<RowText, 14> DECAL_ROW_TEXTS = {{
    {"Shape",
     "What the decal is: your name, your flag, your race number, a shape or a logo. A long stretched square "
     "makes a racing stripe."},
    {"Projected from",
     "Which way the decal goes onto the car: on both sides, on one side, on top, on the front or on the "
     "back."},
    {"Along the car",
     "Moves the decal toward the nose (higher numbers) or the tail (lower numbers). It does nothing for a "
     "decal on the front or the back."},
    {"Up the car", "Moves the decal up or down the car. It does nothing for a decal on top."},
    {"Across the car", "Moves the decal left or right. It does nothing for a decal on the sides."},
    {"Size", "How big the decal is."},
    {"Stretch horizontally", "Makes the decal wider or narrower. 100 percent keeps its own shape."},
    {"Stretch vertically", "Makes the decal taller or shorter. 100 percent keeps its own shape."},
    {"Angle", "Rotates the decal."},
    {"Color",
     "The decal's color. Stock is white, and a logo's own colors. A color paints a logo all in that color. "
     "Flags keep their own colors."},
    {"Font", "The font for a name or number decal."},
    {"Frame", "A border around the decal: plain (none), outline, shadow, roundel (a circle) or box."},
    {"Frame color", "The border's color."},
    {"Frame size",
     "How thick the border is: the outline's width, the shadow's reach, or the margin of a circle or box, in "
     "percent of its usual size."},
}};

// The menus' order: display (18 rows), old-TV look (11), sound (7), keyboard
// steering and pedal keys (6), stick (4), racing wheel (4), clutch and
// handbrake (3), car look (56). The country flag, the chat choice and the
// decal rows are offered by the menus where they belong.
constexpr std::array<PrefTag, 109> MENU_ORDER = {
    PrefTag::Graphics,
    PrefTag::PrettyMode,
    PrefTag::Shadows,
    PrefTag::ShowGhost,
    PrefTag::RaceAgainst,
    PrefTag::CameraShake,
    PrefTag::AntiAliasing,
    PrefTag::Fov,
    PrefTag::HudScale,
    PrefTag::SpeedUnit,
    PrefTag::Camera,
    PrefTag::IdleCamera,
    PrefTag::Resolution,
    PrefTag::Borderless,
    PrefTag::Vsync,
    PrefTag::FpsCap,
    PrefTag::GraphicsCard,
    PrefTag::CarsShown,
    PrefTag::RetroTv,
    PrefTag::TvCurve,
    PrefTag::TvScanlines,
    PrefTag::TvLines,
    PrefTag::TvGrille,
    PrefTag::TvGlow,
    PrefTag::TvFringe,
    PrefTag::TvVignette,
    PrefTag::TvVignetteSize,
    PrefTag::TvBlack,
    PrefTag::TvRoll,
    PrefTag::MasterVolume,
    PrefTag::EngineVolume,
    PrefTag::MusicVolume,
    PrefTag::MusicFx,
    PrefTag::AmbienceVolume,
    PrefTag::VoiceVolume,
    PrefTag::MuteInBackground,
    PrefTag::SteerWindUp,
    PrefTag::SteerReturn,
    PrefTag::PedalRamp,
    PrefTag::SpeedSteer,
    PrefTag::HalfSteerSpeed,
    PrefTag::TopSpeedSteer,
    PrefTag::StickSteer,
    PrefTag::StickLinear,
    PrefTag::Deadzone,
    PrefTag::Vibration,
    PrefTag::WheelLock,
    PrefTag::WheelSpeedSteer,
    PrefTag::WheelDeadzone,
    PrefTag::PedalDeadzone,
    PrefTag::AutoClutch,
    PrefTag::HandbrakeStrength,
    PrefTag::HalfHandbrake,
    PrefTag::CarBodyColor,
    PrefTag::CarBodyColor2,
    PrefTag::CarBodyColor3,
    PrefTag::CarBodyColor4,
    PrefTag::CarPaintAngle,
    PrefTag::CarPaintSpacing,
    PrefTag::CarPaintBlend,
    PrefTag::CarPaintFinish,
    PrefTag::CarShiftColor,
    PrefTag::CarPattern,
    PrefTag::CarPatternColor,
    PrefTag::CarPatternScale,
    PrefTag::CarLowerBand,
    PrefTag::CarLowerBandColor,
    PrefTag::CarSpoilerColor,
    PrefTag::CarSpoilerMountColor,
    PrefTag::CarIntakeRingColor,
    PrefTag::CarIntakeInnerColor,
    PrefTag::CarFenderColor,
    PrefTag::CarFrontFenderReach,
    PrefTag::CarRearFenderReach,
    PrefTag::CarFenderFade,
    PrefTag::CarFenderFinish,
    PrefTag::CarSpoilerFinish,
    PrefTag::CarTachLow,
    PrefTag::CarTachMid,
    PrefTag::CarTachRedline,
    PrefTag::CarUpperBand,
    PrefTag::CarUpperBandColor,
    PrefTag::CarPinstripe,
    PrefTag::CarPinstripeWidth,
    PrefTag::CarRaceNumber,
    PrefTag::CarUnderglow,
    PrefTag::CarUnderglowStyle,
    PrefTag::CarUnderglowTubes,
    PrefTag::CarFlag,
    PrefTag::CarFlagSide,
    PrefTag::CarFlagRight,
    PrefTag::CarFlagLeft,
    PrefTag::CarFlagMast,
    PrefTag::CarHelmet,
    PrefTag::CarVisor,
    PrefTag::CarSpring,
    PrefTag::CarSpringGradient,
    PrefTag::CarStruts,
    PrefTag::CarLinks,
    PrefTag::CarRims,
    PrefTag::CarRimFinish,
    PrefTag::CarRimStyle,
    PrefTag::CarNuts,
    PrefTag::CarTyres,
    PrefTag::CarTread,
    PrefTag::CarTyreWall,
    PrefTag::CarTyreWallColor,
    PrefTag::CarTyreBrand,
    PrefTag::CarDigits,
};

}  // namespace

std::vector<Pref> Pref::all() {
    return std::vector<Pref>(MENU_ORDER.begin(), MENU_ORDER.end());
}

const common::OwnText& Pref::name(Pref pref) {
    if (pref.tag == PrefTag::CarDecal) return DECAL_ROW_TEXTS[static_cast<std::size_t>(pref.decal_row)].name;
    return ROW_TEXTS[static_cast<std::size_t>(pref.tag)].name;
}

const common::OwnText& Pref::help(Pref pref) {
    if (pref.tag == PrefTag::CarDecal) return DECAL_ROW_TEXTS[static_cast<std::size_t>(pref.decal_row)].help;
    return ROW_TEXTS[static_cast<std::size_t>(pref.tag)].help;
}

}  // namespace client::settings
