#pragma once
// The mirror box rig: a chrome ball hung beside the parked car in a closed
// room whose six faces glow in six pure colours, a camera taken through a
// fixed choreography, and the frames it wants measured point by point. The
// ball shows the capture the car paint uses, so a capture that is turned or
// flipped shows as wrong colours at points whose reflected rays are known.
//
// Everything here is arithmetic on the room, the poses and an RGBA frame: it
// never touches the GPU. The client hands it the frame it rendered, the car's
// pose and its body's bounding planes; what it measures goes into
// `MirrorFacts`, which the `MirrorBall` verdict judges.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "common/error.hpp"

namespace client::scenario::mirror_ball {

// The six colours the check tells apart, in their order.
enum class Hue : std::uint8_t { Red, Yellow, Green, Cyan, Blue, Magenta };
inline constexpr std::size_t HUES = 6;

// "RED", "YELLOW", "GREEN", "CYAN", "BLUE", "MAGENTA".
std::string_view hue_name(Hue hue);
// By the channels above 0.5; all three or none is none of the six.
std::optional<Hue> classify(glm::vec3 colour);
// The pure colour of a hue, each channel 0 or 1.
glm::vec3 pure_colour(Hue hue);
// The marking colour, each channel 0 or 255.
std::array<std::uint8_t, 3> marking_colour(Hue hue);

// The nine ways round a capture may show the world; way 0 is the right one.
inline constexpr std::size_t WAYS = 9;
std::string_view way_name(std::size_t way);
// The capture face a direction falls on: 0 X, 1 Y, 2 Z.
std::size_t capture_axis(glm::vec3 d);
// "+X", "-X", "+Y", "-Y", "+Z", "-Z".
std::string capture_face_name(glm::vec3 d);
// The direction a capture turned `way` round shows in place of `d`.
glm::vec3 turned(glm::vec3 d, std::size_t way);

// One face of the room with its lettering grid.
struct Face {
    std::string word;
    glm::vec3 colour{};
    Hue hue = Hue::Red;
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    std::vector<bool> cells;  // row r (from the bottom) × cols + column c (from the left)
    glm::vec3 origin{};       // where the bottom-left cell starts
    glm::vec3 across{};       // along the columns
    glm::vec3 up{};           // along the rows
    glm::vec3 normal{};       // into the room, along one axis
};

// Where a ray meets the room.
struct Hit {
    std::size_t face = 0;
    bool lettered = false;
    float distance = 0.0f;  // m along the ray
};

struct Room {
    std::vector<Face> faces;  // six
    float cell = 0.0f;        // m, the edge of one grid cell
    glm::vec3 start{};        // where the car stands

    // The checked room of a "mirror_box.json" text; `path` names the file in
    // the error sentences.
    static common::Result<Room> parse(std::string_view text, const std::string& path);
    // "mirror_box.json" in the folder of the map file; any fault stops the
    // program with its sentence.
    static Room load(const std::filesystem::path& map_file);

    // "{word} (game ±A, HUE)"; a face whose normal is not along an axis stops
    // the program.
    std::string describe(std::size_t face) const;
    // The inside of the room as a box (least corner, greatest corner): a face
    // whose normal points up an axis is that axis's low wall.
    std::pair<glm::vec3, glm::vec3> box() const;
    // The nearest face a ray from inside meets; rays along or behind a face
    // never meet it.
    std::optional<Hit> cast(glm::vec3 origin, glm::vec3 direction) const;
};

// The places derived from where the car stands.
glm::vec3 ball_centre(const Room& room);  // start + (4, 3, 0)
glm::vec3 look_point(const Room& room);   // start + (2, 1, 0)

// A frame as the rig reads it: RGBA8, rows top first.
struct FrameView {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct HueRead {
    std::optional<Hue> hue;
    std::array<std::uint8_t, 3> rgb{};  // of the pixel itself
};
// The hue most of the 29 pixels round (x, y) vote for (ties to the later
// hue), when a third of them do; dark and grey pixels do not vote. The
// caller keeps (x, y) at least 4 pixels inside the frame.
HueRead read_hue(const FrameView& frame, std::uint32_t x, std::uint32_t y);
// A ring marker round (x, y): the inner ring in the hue's colour, the outer
// one white or black; the disc read stays as it was.
void mark(std::span<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, std::int64_t x,
          std::int64_t y, Hue hue, bool white);

// A camera pose of the choreography.
struct Pose {
    std::string description;
    glm::vec3 eye{};
    glm::vec3 target{};
    float fov = 50.0f;  // degrees, vertical
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    std::optional<float> side;  // +1 the car's left flank, -1 its right; flank poses only
};

// The pose's camera over a frame of that size.
struct View {
    glm::vec3 eye{};
    glm::vec3 forward{};
    glm::vec3 right{};
    glm::vec3 up{};
    float tan_half = 0.0f;
    float aspect = 1.0f;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
View view_of(const Pose& pose, std::uint32_t width, std::uint32_t height);
// The pixel a world point falls on, when it lies in front of the eye, at
// least 4 pixels inside the frame and has finite coordinates.
std::optional<std::pair<std::uint32_t, std::uint32_t>> project(const View& view, glm::vec3 point);
// Whether the segment from `from` to `to` passes through the car's box.
bool blocked_by_car(const Room& room, glm::vec3 from, glm::vec3 to);

// One plane of the car body: inside is normal · p <= offset (car-local).
struct BodyPlane {
    std::array<double, 3> normal{};
    double offset = 0.0;
};
// The three points on the body's left flank the paint is sampled at, 1 m
// behind, 0.3 m behind and 0.3 m ahead of the middle.
std::vector<glm::vec3> paint_points(std::span<const BodyPlane> planes);

// One measured point.
struct MirrorSample {
    std::string pose;
    std::string point;
    std::string should_show;
    bool direct = false;
    std::uint32_t pixel_x = 0;
    std::uint32_t pixel_y = 0;
    Hue expected = Hue::Red;
    std::optional<Hue> found;
    std::array<std::uint8_t, 3> rgb{};
    std::string cube_face;                                                // ball points only
    std::vector<std::pair<std::size_t, std::optional<Hue>>> predictions;  // ball points: nine ways
};

// One spot of the car's paint.
struct PaintSample {
    std::string name;
    std::string wall;
    std::int32_t pixel_x = 0;
    std::int32_t pixel_y = 0;
    float side = 0.0f;
    glm::vec3 wall_colour{};
    std::array<std::uint8_t, 3> rgb{};
};

struct MirrorFacts {
    std::vector<MirrorSample> samples;
    std::vector<PaintSample> paint;
    std::uint32_t poses_read = 0;

    // "{name} at pixel ({x}, {y}) rgb {r} {g} {b}", joined with ", ".
    static std::string paint_check(std::span<const PaintSample> paint);
};

// The `MirrorBall` verdict over the facts: the lines printed before its own
// (one per sample and the paint's), whether it passed, and its message.
struct MirrorVerdict {
    std::vector<std::string> lines;
    bool passed = false;
    std::string message;
};
MirrorVerdict judge(const MirrorFacts& facts);

// One frame the timeline wants: a photo by its name, or a view by its pose
// index.
struct WantedFrame {
    std::string photo;  // empty for a view
    std::optional<std::uint32_t> view;
    float at = 0.0f;  // s after the ball was hung
    bool taken = false;
};

// A main-camera override of the choreography.
struct CameraOverride {
    glm::vec3 eye{};
    glm::vec3 target{};
    float fov = 50.0f;
    glm::vec3 up{0.0f, 1.0f, 0.0f};
};

// What measuring one view gave, and its marked copy.
struct Measured {
    std::vector<MirrorSample> samples;
    std::vector<PaintSample> paint;
    std::vector<std::uint8_t> marked;  // RGBA8, the frame's size
};

// The rig: its timeline, the room and the car's pose once the ball hangs.
struct MirrorBox {
    std::vector<glm::vec3> paint_points;
    std::vector<WantedFrame> timeline;
    std::optional<Room> room;
    std::optional<float> hung_at;   // s of the client clock
    std::optional<float> drawn_at;  // s after the hanging, of the last frame drawn with the rig's camera
    float held = 0.0f;              // s the rig's clock stood still for a wanted frame
    glm::quat car_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 car_position{};

    MirrorBox();

    // View `index` (0 to 7); the room must be read.
    Pose pose(std::uint32_t index) const;
    // The camera the choreography wants `a` s after the hanging; none from
    // 38 s on, when the camera is the client's own again.
    std::optional<CameraOverride> camera(float a) const;
    // The rig's clock `since_hung` s after the hanging: that time less what
    // the clock stood still. It stands at the first wanted frame not taken
    // once it would pass that frame's window, until the frame is taken, so a
    // frame slower than the window (Mesa on a busy machine draws some for
    // seconds) delays a view, never skips it.
    float clock(float since_hung);
    // The first frame not taken whose second-long window holds `a`, marked
    // taken; none when none is due. `drawn_at` is when the frame on screen
    // was drawn (s after the hanging): a view is on screen from 1.5 s before
    // it is wanted, and a frame drawn earlier, which a slow frame leaves
    // there, shows another pose, as does one drawn past the window before
    // the rig's clock stood; the wanted frame then waits for a fresh one
    // inside its window.
    std::optional<WantedFrame> take_due(float a, std::optional<float> drawn_at);
    // The check is over: 38 s have passed since the hanging.
    static bool done(float a) { return a >= 38.0f; }
    // The samples of view `index` in `frame` and its marked copy.
    Measured measure(std::uint32_t index, const FrameView& frame) const;
};

// "mirror_pose_{index + 1}.png".
std::string view_picture_name(std::uint32_t index);

}  // namespace client::scenario::mirror_ball
